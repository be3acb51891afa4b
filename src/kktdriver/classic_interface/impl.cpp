/*
 * Holds the common ground under the method bodies: setup and teardown of the object's state, the
 * path from a register's answer to a result code, value checks and log text. checkAnswer lets code
 * 0 pass and throws for any other; the handle functions turn an exception into ResultCode and
 * ResultCodeDescription, refresh Connected and return the code. The value checks throw as well, so
 * a bad property ends a call before its value is used. The logger and `self` must exist before the
 * marking client's root context and outlive it.
 */
#include "classic_interface/impl.h"

#include "classic_interface/calllogger.h"

#include "dapi/dapi_internal.h"
#include "tarnek/codepages.h"
#include "tarnek/messages.h"

#include <fmt/format.h>

namespace kkt_driver {

const char *defaultCrptCdnListUrl()
{
    return dapi::defaultCdnListUri();
}

// ---- notificator

void classic_interface::Impl::classic_notificator::propertyChanged(std::string_view name)
{
    if (m_impl->changeCallback)
        m_impl->changeCallback(name);
}

void classic_interface::Impl::classic_notificator::propertyWritten(std::string_view name)
{
    // The callback runs before the name is recorded, so during a tracked property's first write
    // isPropertyWritten still answers false. Names written while tracking is off are not recorded
    // and count as unwritten once it is switched on.
    if (m_impl->writeCallback)
        m_impl->writeCallback(name);
    if (m_impl->tracking)
        m_written.emplace(name);
}

bool classic_interface::Impl::classic_notificator::isPropertyWritten(std::string_view name)
{
    return !m_impl->tracking || m_written.count(std::string(name)) > 0;
}

// ---- construction and teardown

classic_interface::Impl::Impl(classic_interface *owner)
    : Impl(fmt::format("{}", fmt::ptr(this)), owner)
{
}

classic_interface::Impl::Impl(const std::string &id, classic_interface *owner)
    : owner(owner)
    , notificator(this)
    , logger(ng_tools::getLogger(fmt::format("ci_{}", id)))
    , device(std::make_unique<tarnek::VelkorFiscalPrinter>())
{
    // Every level passes from the start, so that the marking client's
    // creation line below reaches this object's log.
    logger->set_level(spdlog::level::trace);
    self = logger.get();
    dapiRoot.reset(dapi_fr_init(nullptr, &tarnek::dapiLogBridge, &self));
    // A function-local static is initialised once per process, so the first object starts the
    // classic log and later ones skip the call.
    static const bool classicLogStarted = tarnek::startClassicLog();
    (void)classicLogStarted;
    logger->info("classic_interface()");
}

classic_interface::Impl::~Impl()
{
    logger->info("~classic_interface()");
    // The exchange context is freed before the root context, the same order that the reverse of
    // the member declarations would give.
    dapiExchange.reset();
    // Its last line still reaches this object's log through `self`.
    dapiRoot.reset();
}

// ---- call frame

void classic_interface::Impl::checkAnswer(const tarnek::BaseResponse &answer)
{
    const int code = answer.result;
    if (code == 0) {
        ResultCode.set(0);
        return;
    }
    if (errorDescriptionSwitch && code > 0) {
        // Asked directly and not through checkAnswer, so a failed request cannot recurse or
        // replace the original code, which is thrown below in either case. Negative codes are the
        // library's own, and the register is not asked about them.
        const auto description = device->nativePrinter()->getErrorDescription();
        ErrorDescription.set(description.result == 0 ? tarnek::cp1251ToUtf8(description.description) : std::string());
        descriptionFetched = description.result == 0;
        // This answer stops further description requests, so later errors cost no extra command.
        // Other failures leave the switch on.
        if (description.result == 55)
            errorDescriptionSwitch = false;
    }
    throw tarnek::BadCommandResultException(code);
}

void classic_interface::Impl::updateConnected()
{
    bool connected = false;
    try {
        // Each link of the chain is tested before it is used; a missing printer or protocol counts
        // as not connected.
        auto &native = device->nativePrinter();
        connected = native && native->protocol() && native->protocol()->isConnected();
    } catch (...) {
        // A link that cannot even be asked does not stand.
        connected = false;
    }
    Connected.set(connected);
}

std::int32_t classic_interface::Impl::handleDeviceError(const tarnek::BadCommandResultException &error,
                                                        const char *method)
{
    logger->debug("{}() fail", method);
    logger->error("{}", error.what());
    const std::string description = ErrorDescription.get();
    if (!description.empty() && descriptionFetched)
        logger->error("{}", description);
    ResultCode.set(error.code());
    ResultCodeDescription.set(error.what());
    updateConnected();
    return ResultCode.get();
}

// The exception's own text goes only to the log; the caller sees -8 and the general text for that
// code.
std::int32_t classic_interface::Impl::handleException(const std::exception &error, const char *method)
{
    logger->debug("{}() fail", method);
    logger->error("{}", error.what());
    ResultCode.set(-8);
    ResultCodeDescription.set(tarnek::errorDescription(-8, tarnek::currentLanguage()));
    updateConnected();
    return ResultCode.get();
}

std::int32_t classic_interface::Impl::handleUnknownException(const char *method)
{
    logger->debug("{}() fail", method);
    ResultCode.set(-8);
    ResultCodeDescription.set(tarnek::errorDescription(-8, tarnek::currentLanguage()));
    // There is no exception text here, so the line logs the description just set and has to follow
    // that assignment.
    logger->error("{}", ResultCodeDescription.get());
    updateConnected();
    return ResultCode.get();
}

// ---- checked readers

void throwInvalidProperty(std::string_view name)
{
    throw tarnek::OutOfRangeException(
        tarnek::formatConfigMessage(10, tarnek::currentLanguage(), name.data(), name.size()));
}

int checkTagType(int value, std::string_view name)
{
    // The cast turns a negative value into a large one, so one comparison covers both ends: -1
    // becomes 4294967295 and is refused.
    if (static_cast<unsigned>(value) > 9u)
        throwInvalidProperty(name);
    return value;
}

std::uint64_t checkAmount(std::int64_t value, std::string_view name)
{
    const auto amount = static_cast<std::uint64_t>(value);
    // The limit is 1099511627775. A negative amount wraps to a value far above it and is refused
    // too.
    if (amount > 0xFFFFFFFFFFull)
        throwInvalidProperty(name);
    return amount;
}

std::unique_ptr<tarnek::tlv::Stlv> makeStlv(const Property<int> &property)
{
    return std::make_unique<tarnek::tlv::Stlv>(static_cast<std::uint16_t>(property.get()));
}

// ---- call log lines

CallLogger::~CallLogger()
{
    if (!m_logger.should_log(m_level))
        return;
    try {
        // Comparing with the saved count, not with zero, keeps a call made during another
        // exception's unwinding from being logged as failed.
        if (std::uncaught_exceptions() > m_uncaught) {
            if (!m_quietOnFailure)
                m_logger.log(m_level, "{}() fail", m_name);
        } else if (m_hasResult) {
            m_logger.log(m_level, "{}() -> {}", m_name, m_result);
        } else {
            m_logger.log(m_level, "{}() ok", m_name);
        }
    } catch (...) {
        // A line that cannot be written is not worth ending the call.
    }
}

const char *enumeratorName(BarcodeAlignment value)
{
    switch (value) {
    case BarcodeAlignment::baCenter:
        return "baCenter";
    case BarcodeAlignment::baLeft:
        return "baLeft";
    case BarcodeAlignment::baRight:
        return "baRight";
    }
    // Reached only by a value outside the enumerators, which a cast from an integer can produce.
    return "";
}

const char *enumeratorName(FinishDocumentMode value)
{
    switch (value) {
    case FinishDocumentMode::fdmTrailerDisabled:
        return "fdmTrailerDisabled";
    case FinishDocumentMode::fdmTrailerEnabled:
        return "fdmTrailerEnabled";
    }
    return "";
}

std::string toHexString(const std::string &bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Two digits per byte and a blank between bytes: 1F A0 takes 2 * 3 - 1 = 5 characters. For an
    // empty input the subtraction would wrap to a huge size and reserve would throw.
    text.reserve(bytes.empty() ? 0 : bytes.size() * 3 - 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // char may be signed; without the cast a byte from 0x80 up could give a negative index
        // into the digits.
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (i > 0)
            text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string toHexString(const std::vector<std::uint8_t> &bytes)
{
    return toHexString(std::string(bytes.begin(), bytes.end()));
}

} // namespace kkt_driver
