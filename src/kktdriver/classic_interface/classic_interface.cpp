// The facade: every method runs in the call frame below, every accessor
// logs its value and reads or writes one property.

#include "classic_interface/classic_interface.h"

#include "classic_interface/calllogger.h"
#include "classic_interface/impl.h"

#include "tarnek/codepages.h"
#include "tarnek/messages.h"
#include "tarnek/protocolsettings.h"

#include <fmt/format.h>

namespace kkt_driver {

namespace {

using ClassicMethodBody = void (classic_interface::Impl::*)();

// The result of a method whose body threw: the exception being handled,
// mapped to a code. Range errors of the library are no register results:
// they give -8 like every other failure that is not a command's result.
std::int32_t classicMethodFailure(classic_interface::Impl &impl, const char *name)
{
    try {
        throw;
    } catch (const tarnek::OutOfRangeException &error) {
        return impl.handleException(error, name);
    } catch (const tarnek::BadCommandResultException &error) {
        return impl.handleDeviceError(error, name);
    } catch (const std::exception &error) {
        return impl.handleException(error, name);
    } catch (...) {
        return impl.handleUnknownException(name);
    }
}

std::int32_t runClassicMethod(classic_interface::Impl &impl, const char *name, ClassicMethodBody body)
{
    impl.descriptionFetched = false;
    std::int32_t result = 0;
    try {
        CallLogger guard(*impl.logger, name, true, spdlog::level::trace);
        (impl.*body)();
        impl.ResultCode.set(0);
        impl.ResultCodeDescription.set(classic_interface::successDescription());
        result = impl.ResultCode.get();
    } catch (...) {
        if (impl.tracking)
            impl.notificator.clearWritten();
        try {
            return classicMethodFailure(impl, name);
        } catch (...) {
            // Only a failure to log or allocate gets here; the method still
            // answers with its code.
            return -8;
        }
    }
    if (impl.tracking)
        impl.notificator.clearWritten();
    return result;
}

template<class T>
std::string getterResultText(const T &value)
{
    return fmt::format("`{}`", value);
}
std::string getterResultText(const std::vector<std::uint8_t> &value)
{
    return "`" + toHexString(value) + "`";
}

} // namespace

classic_interface::classic_interface()
    : m_impl(std::make_unique<Impl>(this))
{
}

classic_interface::~classic_interface() = default;

const char *classic_interface::successDescription()
{
    static const char *const text = tarnek::errorDescription(0, tarnek::currentLanguage());
    return text;
}

// ---- methods

std::int32_t classic_interface::Connect()
{
    return runClassicMethod(*m_impl, "Connect", &Impl::Connect);
}

std::int32_t classic_interface::Disconnect()
{
    return runClassicMethod(*m_impl, "Disconnect", &Impl::Disconnect);
}

std::int32_t classic_interface::GetDeviceMetrics()
{
    return runClassicMethod(*m_impl, "GetDeviceMetrics", &Impl::GetDeviceMetrics);
}

std::int32_t classic_interface::GetECRStatus()
{
    return runClassicMethod(*m_impl, "GetECRStatus", &Impl::GetECRStatus);
}

std::int32_t classic_interface::PrintBarcodeGraph()
{
    return runClassicMethod(*m_impl, "PrintBarcodeGraph", &Impl::PrintBarcodeGraph);
}

#define CI_METHOD(Name) \
    std::int32_t classic_interface::Name() { return runClassicMethod(*m_impl, #Name, &Impl::Name); }
CI_METHOD(OpenCheck)
CI_METHOD(OpenCheckNDS20)
CI_METHOD(FNOpenCheckCorrection)
CI_METHOD(FNOpenCheckCorrectionNDS20)
CI_METHOD(FNOperation)
CI_METHOD(CheckSubTotal)
CI_METHOD(FNCloseCheckEx)
CI_METHOD(CancelCheck)
CI_METHOD(CashIncome)
CI_METHOD(CashOutcome)
CI_METHOD(FNBeginOpenSession)
CI_METHOD(FNOpenSession)
CI_METHOD(FNBeginCloseSession)
CI_METHOD(FNCloseSession)
CI_METHOD(PrintReportWithoutCleaning)
CI_METHOD(ContinuePrint)
CI_METHOD(GetCashReg)
CI_METHOD(FNGetStatus)
CI_METHOD(FNGetVersion)
CI_METHOD(FNGetImplementation)
CI_METHOD(FNGetExpirationTime)
CI_METHOD(FNGetFiscalizationResult)
CI_METHOD(FNGetCurrentSessionParams)
CI_METHOD(WaitForPrinting)
CI_METHOD(FNSendTag)
CI_METHOD(FNSendTagOperation)
CI_METHOD(FNBeginSTLVTag)
CI_METHOD(FNAddTag)
CI_METHOD(FNSendSTLVTag)
CI_METHOD(FNSendSTLVTagOperation)
CI_METHOD(FNRequestRegistrationTLV)
CI_METHOD(FNCheckItemBarcode2)
CI_METHOD(FNAcceptMarkingCode)
CI_METHOD(FNDeclineMarkingCode)
CI_METHOD(FNSendItemBarcode)
CI_METHOD(PrintStringWithFont)
CI_METHOD(FeedDocument)
CI_METHOD(FinishDocument)
CI_METHOD(PrintBarCode)
CI_METHOD(LoadGraphics512)
CI_METHOD(PrintGraphics512)
CI_METHOD(LoadAndPrint2DBarcode)
CI_METHOD(GetFontMetrics)
CI_METHOD(ReadTable)
CI_METHOD(WriteTable)
CI_METHOD(ReadModelParamValue)
CI_METHOD(FindDevice)
#undef CI_METHOD

std::int32_t classic_interface::FNAcceptMakringCode()
{
    return runClassicMethod(*m_impl, "FNAcceptMakringCode", &Impl::FNAcceptMarkingCode);
}

// ---- accessors

#define CI_GETTER(Type, Name)                                                                                         \
    Type classic_interface::Get_##Name()                                                                              \
    {                                                                                                                 \
        CallLogger guard(*m_impl->logger, "Get_" #Name, false, spdlog::level::trace);                                 \
        Type value = static_cast<Type>(m_impl->Name.get());                                                           \
        guard.setResult(getterResultText(value));                                                                     \
        return value;                                                                                                 \
    }
#define CI_SETTER(Type, Name)                                                                                         \
    void classic_interface::Set_##Name(Type value)                                                                    \
    {                                                                                                                 \
        CallLogger guard(*m_impl->logger, "Set_" #Name, false, spdlog::level::trace, value);                          \
        using Stored = decltype(m_impl->Name)::value_type;                                                            \
        m_impl->Name.set(static_cast<Stored>(value));                                                                 \
    }
#include "classic_interface/accessorlist.h"
#undef CI_GETTER
#undef CI_SETTER

void classic_interface::Set_BarCode(const std::string &value)
{
    CallLogger guard(*m_impl->logger, "Set_BarCode", false, spdlog::level::trace, value);
    m_impl->BarCode.set(value);
    m_impl->BarcodeHex.set(toHexString(m_impl->BarCode.get()));
}

void classic_interface::Set_ConnectionURI(const std::string &value)
{
    CallLogger guard(*m_impl->logger, "Set_ConnectionURI", false, spdlog::level::trace, value);
    if (!tarnek::isConnectUriValid(value))
        return;
    m_impl->ConnectionURI.set(value);
    m_impl->updateConnectionURIRelatedProperties();
}

void classic_interface::Set_LineDataHex(const std::string &value)
{
    CallLogger guard(*m_impl->logger, "Set_LineDataHex", false, spdlog::level::trace, value);
    m_impl->LineDataHex.set(value);
    const auto bytes = tarnek::hexToBytes(m_impl->LineDataHex.get());
    m_impl->LineData.set(std::string(bytes.begin(), bytes.end()));
}

void classic_interface::Set_Password(std::uint32_t value)
{
    // The value stays out of the log.
    CallLogger guard(*m_impl->logger, "Set_Password", false, spdlog::level::trace, SecretArgument{});
    m_impl->Password.set(static_cast<int>(value));
    m_impl->device->setOperatorPassword(value);
}

void classic_interface::Set_BarcodeAlignment(BarcodeAlignment value)
{
    CallLogger guard(*m_impl->logger, "Set_BarcodeAlignment", false, spdlog::level::trace, value);
    m_impl->BarcodeAlignment.set(static_cast<int>(value));
}

void classic_interface::Set_FinishDocumentMode(FinishDocumentMode value)
{
    CallLogger guard(*m_impl->logger, "Set_FinishDocumentMode", false, spdlog::level::trace, value);
    m_impl->FinishDocumentMode.set(static_cast<int>(value));
}

} // namespace kkt_driver
