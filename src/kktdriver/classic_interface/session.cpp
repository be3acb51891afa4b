// Shifts, reports, waiting for printing and the shift opening before a
// receipt.

#include "classic_interface/impl.h"

#include "tarnek/messages.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <ctime>
#include <thread>

namespace kkt_driver {

namespace {

constexpr const char *kSessionDriverVersion = "1.6.0.447";
constexpr std::uint8_t kSessionAdminPasswordType = 30;
constexpr int kSessionNotSupported = 55;

void sleepBetweenPolls(int delayMs)
{
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
}

} // namespace

void classic_interface::Impl::checkOperatorAnswer(const tarnek::BaseOperatorNumberResponse &answer)
{
    checkAnswer(answer);
    OperatorNumber.set(answer.operatorNumber);
}

void classic_interface::Impl::writeDriverInfo()
{
    try {
        if (device->deviceProperties().modelKind() == 1)
            return;
        const std::time_t now = std::time(nullptr);
        const std::tm utc = tarnek::toUtcTm(now);
        std::array<char, 21> stamp{};
        const auto length = std::strftime(stamp.data(), stamp.size(), "%FT%TZ", &utc);
        const std::string note =
            fmt::format("tarnek {} {}", kSessionDriverVersion, std::string(stamp.data(), length));
        device->tables()->writeField(25, 1, 1, note, kSessionAdminPasswordType);
    } catch (const std::exception &error) {
        logger->warn("unable to write driver info to tables: {}", error.what());
    } catch (...) {
        logger->warn("unable to write driver info to tables: {}", "unknown reason");
    }
}

void classic_interface::Impl::openSession()
{
    writeDriverInfo();
    checkOperatorAnswer(device->nativePrinter()->openSession());
}

void classic_interface::Impl::autoOpenSession()
{
    if (!AutoOpenSession.get())
        return;
    const auto status = device->nativePrinter()->readShortStatus();
    checkOperatorAnswer(status);
    if ((status.mode & 0x0F) != 4)
        return;
    logger->info("OpenSession because of AutoOpenSession is true");
    try {
        openSession();
    } catch (const tarnek::Exception &error) {
        if (error.code() != kSessionNotSupported) {
            logger->error("auto OpenSession failed");
            throw;
        }
        logger->warn("OpenSession is not supported");
    }
    WaitForPrinting();
}

void classic_interface::Impl::FNBeginOpenSession()
{
    checkAnswer(device->nativePrinter()->fsBeginOpenSession());
}

void classic_interface::Impl::FNOpenSession()
{
    openSession();
}

void classic_interface::Impl::FNBeginCloseSession()
{
    checkAnswer(device->nativePrinter()->fsBeginCloseSession());
}

void classic_interface::Impl::FNCloseSession()
{
    checkOperatorAnswer(device->nativePrinter()->printReportWithCleaning());
}

void classic_interface::Impl::PrintReportWithoutCleaning()
{
    checkOperatorAnswer(device->nativePrinter()->printReportWithoutCleaning());
}

void classic_interface::Impl::ContinuePrint()
{
    checkOperatorAnswer(device->nativePrinter()->continuePrint());
}

// Only the status request (10) and the continuation (B0) are ever sent
// again here; both change nothing fiscal.
void classic_interface::Impl::WaitForPrinting()
{
    const std::int64_t connectionTimeoutNs = static_cast<std::int64_t>(ConnectionTimeout.get()) * 1000000;
    const int delayMs = WaitForPrintingDelay.get();
    const std::int64_t timeoutNs = WaitForPrintingTimeout.get() * 1000000;
    const int kind = device->deviceProperties().modelKind();
    const std::int64_t start = tarnek::steadyNowNs();
    for (;;) {
        const auto status = device->nativePrinter()->readShortStatus();
        bool checkMode = false;
        if (status.result < 0) {
            if (tarnek::elapsedNs(start) > connectionTimeoutNs)
                checkAnswer(status);
            sleepBetweenPolls(delayMs);
        } else if (status.result > 0) {
            checkAnswer(status);
        } else {
            switch (status.subMode) {
            case 0:
                if (kind == 1 || !device->isPrinting())
                    return;
                sleepBetweenPolls(delayMs);
                checkMode = true;
                break;
            case 1:
            case 2:
                throw tarnek::BadCommandResultException(-34);
            case 3:
                checkOperatorAnswer(device->nativePrinter()->continuePrint());
                checkMode = true;
                break;
            case 4:
            case 5:
                sleepBetweenPolls(delayMs);
                break;
            default:
                checkMode = true;
                break;
            }
        }
        if (checkMode) {
            if (status.mode != 11 && status.mode != 12 && status.mode != 14)
                return;
            sleepBetweenPolls(delayMs);
        }
        if (tarnek::elapsedNs(start) >= timeoutNs) {
            logger->warn(
                "WaitForPrinting returned because of logical timeout, try to increase WaitForPrintingTimeout property");
            throw tarnek::BadCommandResultException(-50);
        }
    }
}

void classic_interface::Impl::print2DBarcode()
{
    std::uint8_t type = checkedCast<std::uint8_t>(BarcodeType, "BarcodeType");
    if (DelayedPrint.get())
        type |= 0x40;
    const int alignment = BarcodeAlignment.get();
    const std::uint8_t option = alignment == 1 ? 0 : alignment == 2 ? 2 : 1;
    const auto length = checkedCast<std::uint16_t>(BarcodeDataLength, "BarcodeDataLength");
    const auto startBlock = checkedCast<std::uint8_t>(BarcodeStartBlockNumber, "BarcodeStartBlockNumber");
    const auto p1 = checkedCast<std::uint8_t>(BarcodeParameter1, "BarcodeParameter1");
    const auto p2 = checkedCast<std::uint8_t>(BarcodeParameter2, "BarcodeParameter2");
    const auto p3 = checkedCast<std::uint8_t>(BarcodeParameter3, "BarcodeParameter3");
    const auto p4 = checkedCast<std::uint8_t>(BarcodeParameter4, "BarcodeParameter4");
    const auto p5 = checkedCast<std::uint8_t>(BarcodeParameter5, "BarcodeParameter5");
    checkOperatorAnswer(
        device->nativePrinter()->print2DBarcode(type, length, startBlock, p1, p2, p3, p4, p5, option));
}

} // namespace kkt_driver
