#include "tarnek/velkorfiscalprinter.h"

#include "tarnek/codepages.h"
#include "tarnek/exceptions.h"
#include "tarnek/factorypasswords.h"
#include "tarnek/messages.h"
#include "tarnek/protocol.h"
#include "tarnek/protocolsettings.h"

#include <chrono>
#include <thread>

namespace tarnek {

namespace {

constexpr int kCommandNotSupported = 55;
constexpr std::uint8_t kPrintingSubMode = 5;
constexpr std::uint8_t kModeRefusingShiftOpen = 4;

std::string builtInErrorText(int code)
{
    return errorDescription(code, currentLanguage());
}

} // namespace

// ---- VelkorFiscalPrinter

VelkorFiscalPrinter::VelkorFiscalPrinter(std::unique_ptr<NativeFiscalPrinter> native)
    : DeviceContext(kSysAdminPasswordType, false, 1000, 3, 1, factoryPasswords().operatorPassword,
                    factoryPasswords().sysAdminPassword, 0)
    , m_native(native ? std::shared_ptr<NativeFiscalPrinter>(std::move(native)) : nullptr)
    , m_tablesOwner(std::make_unique<DeviceTables>(this))
    , m_tables(m_tablesOwner.get())
{
    m_errorTexts.max_load_factor(1.0f);
    m_errorTexts.reserve(8);
    FdoSenderConfig config;
    config.host = "localhost";
    config.port = 8080;
    config.timeoutMs = 100;
    config.valid = false;
    config.password = factoryPasswords().sysAdminPassword;
    m_fdoSender = std::make_unique<FDOSenderService>(this, config, 15);
    if (m_native && m_native->protocol())
        m_native->protocol()->setDevice(this);
}

VelkorFiscalPrinter::VelkorFiscalPrinter()
    : VelkorFiscalPrinter(std::make_unique<NativeFiscalPrinter>())
{
}

VelkorFiscalPrinter::~VelkorFiscalPrinter()
{
    // The sender's thread uses this object: it ends first.
    m_fdoSender.reset();
    if (m_native && m_native->protocol() && m_native->protocol()->info().device == this)
        m_native->protocol()->setDevice(nullptr);
}

std::shared_ptr<NativeFiscalPrinter> &VelkorFiscalPrinter::nativePrinter()
{
    if (m_native && reconnectAllowed()) {
        auto *protocol = m_native->protocol();
        if (protocol) {
            protocol->updateConnected();
            if (!protocol->isConnected())
                m_native->connect();
        }
    }
    return m_native;
}

std::int64_t VelkorFiscalPrinter::protocolTimeout()
{
    return nativePrinter()->protocol()->timeout();
}

std::uint64_t VelkorFiscalPrinter::readTable8Field1()
{
    return m_tables->readFieldAsNumber(8, 1, 1, kSysAdminPasswordType);
}

std::string VelkorFiscalPrinter::operatorName()
{
    return m_tables->readFieldAsString(2, 1, 2, kSysAdminPasswordType);
}

void VelkorFiscalPrinter::setOperatorName(const std::string &text)
{
    m_tables->writeField(2, 1, 2, text, kSysAdminPasswordType);
}

std::string VelkorFiscalPrinter::sysAdminName()
{
    return m_tables->readFieldAsString(2, 30, 2, kSysAdminPasswordType);
}

void VelkorFiscalPrinter::setSysAdminName(const std::string &text)
{
    m_tables->writeField(2, 30, 2, text, kSysAdminPasswordType);
}

std::string VelkorFiscalPrinter::paymentTypeName(std::uint8_t n)
{
    return m_tables->readFieldAsString(5, n, 1, kSysAdminPasswordType);
}

void VelkorFiscalPrinter::setPaymentTypeName(std::uint8_t n, const std::string &text)
{
    m_tables->writeField(5, n, 1, text, kSysAdminPasswordType);
}

std::string VelkorFiscalPrinter::taxName(std::uint8_t n)
{
    return m_tables->readFieldAsString(6, n, 2, kSysAdminPasswordType);
}

void VelkorFiscalPrinter::setTaxName(std::uint8_t n, const std::string &text)
{
    m_tables->writeField(6, n, 2, text, kSysAdminPasswordType);
}

std::uint64_t VelkorFiscalPrinter::taxRate(std::uint8_t n)
{
    return m_tables->readFieldAsNumber(6, n, 1, kSysAdminPasswordType);
}

void VelkorFiscalPrinter::setTaxRate(std::uint8_t n, std::uint16_t rate)
{
    m_tables->writeFieldNumber(6, n, 1, rate, kSysAdminPasswordType);
}

int VelkorFiscalPrinter::waitForPrint()
{
    // A register that never leaves printing does not keep the caller for
    // longer than one protocol time-out.
    const Deadline deadline(protocolTimeout());
    int result = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto status = nativePrinter()->readShortStatus();
        result = status.result;
        if (result != 0 || status.subMode != kPrintingSubMode || deadline.expired())
            return result;
    }
}

int VelkorFiscalPrinter::openShiftAndWait()
{
    const auto opened = nativePrinter()->openSession();
    if (opened.result != 0)
        return opened.result;
    return waitForPrint();
}

bool VelkorFiscalPrinter::checkState(int kind)
{
    if (kind == 2) {
        const auto status = nativePrinter()->getFsStatus();
        if (status.result != 0 || status.sessionState != 0)
            return false;
        return openShiftAndWait() == 0;
    }
    if (kind == 22) {
        const auto status = nativePrinter()->readShortStatus();
        if (status.result != 0 || status.mode == kModeRefusingShiftOpen)
            return false;
        return openShiftAndWait() == 0;
    }
    return false;
}

bool VelkorFiscalPrinter::isPrinting()
{
    try {
        if (deviceProperties().modelKind() == 1)
            return nativePrinter()->readShortStatus().subMode > 1;
        const auto status = nativePrinter()->readShortIBMPrinterStatus();
        checkResult(status);
        return (status.extra & 1) == 0;
    } catch (const BadCommandResultException &error) {
        if (error.code() == kCommandNotSupported)
            return false;
        throw;
    }
}

DeviceProperties &VelkorFiscalPrinter::deviceProperties()
{
    m_properties.update(*this);
    return m_properties;
}

bool VelkorFiscalPrinter::startFdoSender(int intervalSeconds)
{
    m_fdoSender->setStartArgument(intervalSeconds);
    return m_fdoSender->start();
}

void VelkorFiscalPrinter::stopFdoSender()
{
    m_fdoSender->stop();
}

void VelkorFiscalPrinter::setFdoSenderConfig(const FdoSenderConfig &config)
{
    m_fdoSender->setConfig(config);
}

FdoSenderConfig VelkorFiscalPrinter::fdoSenderConfig() const
{
    return m_fdoSender->config();
}

std::string VelkorFiscalPrinter::errorDescription(int code)
{
    if (code <= 0)
        return builtInErrorText(code);
    try {
        // Never loads the properties: the answer may be asked for while the
        // device lock is held.
        const auto &properties = m_properties;
        if ((properties.partsLoaded() & DeviceProperties::kModelParameters) && !properties.flag36())
            return builtInErrorText(code);
        if (const auto it = m_errorTexts.find(code); it != m_errorTexts.end())
            return it->second;
        const auto answer = nativePrinter()->getErrorDescription(static_cast<std::uint8_t>(code & 0xFF));
        if (answer.result != 0)
            return builtInErrorText(code);
        std::string text = fromDeviceText(answer.description);
        m_errorTexts.emplace(code, text);
        return text;
    } catch (...) {
        return builtInErrorText(code);
    }
}

void VelkorFiscalPrinter::applyPassword()
{
    setPasswordType(sysAdminPassword() == operatorPassword() ? kSysAdminPasswordType : kOperatorPasswordType);
    const std::uint8_t type = passwordType();
    std::uint32_t password = 0;
    if (type == 0)
        password = type0Password();
    else if (type == kOperatorPasswordType)
        password = operatorPassword();
    else if (type == kSysAdminPasswordType)
        password = sysAdminPassword();
    else
        return;
    if (m_native)
        m_native->setPassword(password);
}

std::unique_ptr<DeviceContext> createFiscalPrinter(const std::string &uri)
{
    auto io = ng_tools::IoLayer::createFromURI(uri);
    if (!io)
        throw Exception(51, "can't parse url");
    auto protocol = getProtocolFromString(uri, std::move(io));
    auto native = std::make_unique<NativeFiscalPrinter>(std::move(protocol), false);
    return std::make_unique<VelkorFiscalPrinter>(std::move(native));
}

} // namespace tarnek
