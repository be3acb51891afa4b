// The link to the register: Connect, Disconnect and the connection
// properties kept in step with ConnectionURI.

#include "classic_interface/impl.h"

#include "tarnek/protocolsettings.h"

#include <fmt/format.h>

#include <array>
#include <ctime>
#include <optional>

namespace kkt_driver {

namespace {

// A URI value as a signed decimal integer: leading blanks and a sign
// accepted, trailing characters ignored; nothing when it is no number or out
// of the integer range.
std::optional<int> connectionUriInteger(const std::string &text)
{
    try {
        // std::stoi reports both "not a number" and "out of range" by exceptions derived from
        // std::exception, so the one handler below turns either into an empty result.
        return std::stoi(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The argument counts seconds since the epoch: 0 gives "1970-01-01 00:00:00 UTC". strftime returns
// the length without the terminating zero, which is why the string is built from exactly that many
// characters.
std::string firmwareDateText(std::int64_t seconds)
{
    const std::tm utc = tarnek::toUtcTm(static_cast<std::time_t>(seconds));
    std::array<char, 64> text{};
    const auto length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S UTC", &utc);
    return std::string(text.data(), length);
}

} // namespace

// Writes the properties one by one and never throws: a failure midway is logged, and whatever was
// set before it stays set. A scheme other than serial or tcp leaves ConnectionType and the address
// properties as they were, while protocol and timeout are still taken over.
void classic_interface::Impl::updateConnectionURIRelatedProperties()
{
    static const ng_tools::Logger uriLog =
        ng_tools::getLogger("kkt_driver::classic_interface::Impl::updateConnectionURIRelatedProperties");
    ng_tools::setParserLevel(uriLog);
    try {
        const std::string uri = ConnectionURI.get();
        const std::string scheme = tarnek::getUriScheme(uri);
        if (scheme == "serial")
            ConnectionType.set(0);
        else if (scheme == "tcp")
            ConnectionType.set(6);
        const std::string host = tarnek::getUriHostOrPath(uri);
        const std::string protocol = tarnek::getUriQueryParam(uri, "protocol");
        const std::string timeout = tarnek::getUriQueryParam(uri, "timeout");

        if (scheme == "serial") {
            std::string baudText = tarnek::getUriQueryParam(uri, "baudrate");
            if (baudText.empty())
                baudText = "4800";
            if (const auto baud = connectionUriInteger(baudText)) {
                // BaudRate holds an index into the table, not the rate: baudrate=115200 stores 6,
                // and a URI without the parameter stores 1 for 4800. A number that is not in the
                // table leaves BaudRate unchanged.
                for (int index = 0; index < static_cast<int>(std::size(kBaudTable)); ++index) {
                    if (kBaudTable[index] == *baud) {
                        BaudRate.set(index);
                        break;
                    }
                }
            } else {
                uriLog->error("invalid baudate value: {}, using default: {}", baudText, 4800);
            }
            ComPath.set(host);
        } else if (scheme == "tcp") {
            const auto [address, port] = tarnek::getUriHostPort(uri);
            TCPPort.set(port);
            IPAddress.set(address);
            ComputerName.set(IPAddress.get());
        }

        // Anything but the exact text "v2", an absent parameter included, selects 0.
        ProtocolType.set(protocol == "v2" ? 1 : 0);

        if (!timeout.empty()) {
            if (const auto ms = connectionUriInteger(timeout))
                Timeout.set(*ms);
            else
                uriLog->error("invalid timeout value: {}, using default: {}", timeout, 15000);
        }
    } catch (const std::exception &error) {
        uriLog->error("failed: {}", error.what());
    } catch (...) {
        uriLog->error("failed: {}", "unknown error");
    }
}

// The reverse of updateConnectionURIRelatedProperties. With ConnectionType 0, Timeout 1000,
// ProtocolType 0 and BaudRate 6 the query becomes timeout=1000&protocol=v1&baudrate=115200. A type
// other than 0 or 6 yields the scheme "invalid", not an error here.
void classic_interface::Impl::buildConnectionURI()
{
    const int type = ConnectionType.get();
    const char *scheme = type == 0 ? "serial" : type == 6 ? "tcp" : "invalid";
    std::string host;
    if (type == 0)
        host = ComPath.get();
    else if (type == 6)
        host = fmt::format("{}:{}", UseIPAddress.get() ? IPAddress.get() : ComputerName.get(), TCPPort.get());
    else
        host = "invalid";
    std::string uri = fmt::format("{}://{}?timeout={}&protocol={}", scheme, host, Timeout.get(),
                                  ProtocolType.get() == 1 ? "v2" : "v1");
    if (type == 0) {
        // An index outside the table takes the default rate, 4800.
        const int index = BaudRate.get();
        const bool known = index >= 0 && index < static_cast<int>(std::size(kBaudTable));
        uri += fmt::format("&baudrate={}", known ? kBaudTable[index] : 4800);
    }
    logger->debug("updated ConnectionURI:{}", uri);
    ConnectionURI.set(uri);
}

void classic_interface::Impl::Connect()
{
    auto created = tarnek::createFiscalPrinter(ConnectionURI.get());
    // `created` still owns the printer during the cast, so the throw below frees it and leaves the
    // current device in place. Ownership moves to `device` only once the type is known.
    auto *velkor = dynamic_cast<tarnek::VelkorFiscalPrinter *>(created.get());
    if (!velkor)
        throw tarnek::Exception(51, "can't parse url");
    created.release();
    device.reset(velkor);

    // The new device object knows nothing of the properties, so passwords and the reconnect
    // setting are handed over before the link is opened and the first commands run.
    device->setOperatorPassword(static_cast<std::uint32_t>(Password.get()));
    device->setSysAdminPassword(static_cast<std::uint32_t>(SysAdminPassword.get()));
    device->setReconnectAllowed(ReconnectPort.get());

    // checkAnswer throws on a nonzero code, so Connected becomes true only after a successful
    // connect. On failure the new device stays in `device`; the previous one is already gone.
    checkAnswer(device->nativePrinter()->connect());
    Connected.set(true);

    GetDeviceMetrics();
    GetECRStatus();
    logger->info("model: {}", UModel.get());
    logger->info("desciption: {}", UDescription.get());
    logger->info("fw_date: {}", firmwareDateText(ECRSoftDate.get()));

    if (AutoEoD.get())
        device->startFdoSender(OFDPollPeriod.get());

    // The && means that connecting can switch the description request off but not back on, for
    // instance after checkAnswer has cleared it.
    errorDescriptionSwitch = errorDescriptionSwitch && device->deviceProperties().flag36();
    dapiExchange.reset();
}

void classic_interface::Impl::Disconnect()
{
    // The answer is not checked: the device is replaced and ResultCode becomes 0 whatever code
    // comes back. The replacement keeps `device` non-null, which checkAnswer and a second
    // Disconnect rely on.
    device->nativePrinter()->disconnect();
    // The old device's end stops its fiscal-document sender.
    device = std::make_unique<tarnek::VelkorFiscalPrinter>();
    ResultCode.set(0);
    Connected.set(false);
}

} // namespace kkt_driver
