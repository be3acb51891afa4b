// Marking codes: the fiscal storage's check of a code, with the optional
// online check against the marking system, the decision to keep or drop the
// checked code, and the binding of a code to the item being registered.

#include "classic_interface/impl.h"

#include "dapi/dapi_internal.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <fmt/format.h>

#include <array>
#include <cmath>

namespace kkt_driver {

namespace {

constexpr std::uint16_t kMarkingTagMeasureUnit = 2108;
constexpr std::uint16_t kMarkingTagQuantity = 1023;
constexpr std::uint16_t kMarkingTagFraction = 1291;
constexpr std::uint16_t kMarkingTagNumerator = 1293;
constexpr std::uint16_t kMarkingTagDenominator = 1294;
constexpr std::uint8_t kMarkingQuantityPlaces = 6;
constexpr std::size_t kMarkingCodeMax = 255;
// Field 4 of the fiscal-storage table, read with the system administrator's
// password.
constexpr std::uint8_t kMarkingFsSerialField = 4;
constexpr std::uint8_t kMarkingAdminPasswordType = 30;
constexpr const char *kMarkingCheckTarget = "/api/v4/true-api/codes/check";
constexpr std::size_t kMarkingAnswerMax = 4096;
constexpr std::uint64_t kMarkingExchangeTimeoutMs = 1500;

bool markingItemStatusValid(int status)
{
    return (status >= 1 && status <= 4) || status == 255;
}

// The marking client's exchange result as a result code of this interface.
int markingExchangeFailureCode(int result)
{
    switch (result) {
    case DAPI_INVALID_ARGUMENT:
        return -9;
    case DAPI_IO_ERROR:
        return -16;
    default:
        return -8;
    }
}

// The result code of a prohibition reason of the online answer.
int markingProhibitionCode(std::int64_t reason)
{
    if (reason == 0)
        return 0;
    if (reason >= 1 && reason <= 7)
        return static_cast<int>(-100 - reason);
    return -8;
}

} // namespace

void classic_interface::Impl::applyMarkingServerTail(const tarnek::MarkingTail &tail)
{
    KMServerErrorCode.set(-1);
    KMServerCheckingStatus.set(-1);
    TLVData.set({});
    if (tail.count >= 1)
        KMServerErrorCode.set(tail.serverErrorCode);
    if (tail.count >= 2 && (tail.serverErrorCode == 0 || tail.serverErrorCode == 0x20))
        KMServerCheckingStatus.set(tail.serverCheckingStatus);
    if (tail.count >= 3 && tail.serverErrorCode == 0)
        TLVData.set(tail.tlvData);
}

void classic_interface::Impl::FNCheckItemBarcode2()
{
    using namespace tarnek::tlv;

    // The item's quantity tags go with the code, one after another.
    std::vector<std::unique_ptr<AbstractTLV>> itemTags;
    if (MeasureUnit.get() != 0) {
        const auto unit = checkedCast<std::uint8_t>(MeasureUnit, "MeasureUnit");
        itemTags.push_back(std::make_unique<UintTLV<std::uint8_t>>(kMarkingTagMeasureUnit, unit));
        std::uint64_t mantissa = 1000000;
        if (!DivisionalQuantity.get()) {
            const double quantity = Quantity.get();
            if (std::isnan(quantity))
                throwInvalidProperty("Quantity");
            checkRange<double>(quantity, 0.0, 999999.999999, "Quantity");
            mantissa = static_cast<std::uint64_t>(std::llround(quantity * 1000000.0));
        }
        itemTags.push_back(std::make_unique<FvlnTLV>(kMarkingTagQuantity, mantissa, kMarkingQuantityPlaces));
    }
    if (DivisionalQuantity.get()) {
        auto fraction = std::make_unique<Stlv>(kMarkingTagFraction);
        fraction->add(std::make_unique<VlnTlv>(kMarkingTagNumerator, static_cast<std::uint64_t>(Numerator.get())));
        fraction->add(
            std::make_unique<VlnTlv>(kMarkingTagDenominator, static_cast<std::uint64_t>(Denominator.get())));
        itemTags.push_back(std::move(fraction));
    }
    std::vector<std::uint8_t> itemTlv;
    for (const auto &tag : itemTags) {
        const auto bytes = serialize(*tag);
        itemTlv.insert(itemTlv.end(), bytes.begin(), bytes.end());
    }
    TLVData.set(itemTlv);

    const std::string code = BarCode.get();
    if (code.size() > kMarkingCodeMax)
        throwInvalidProperty("BarCode");
    const int status = ItemStatus.get();
    if (!markingItemStatusValid(status))
        throwInvalidProperty("ItemStatus");
    if (CheckItemMode.get() != 0)
        throwInvalidProperty("CheckItemMode");

    const auto answer = device->nativePrinter()->checkMarkingItem(
        static_cast<std::uint8_t>(status), 0, std::vector<std::uint8_t>(code.begin(), code.end()), TLVData.get());
    checkAnswer(answer);

    CheckItemLocalResult.set(answer.localResult);
    CheckItemLocalError.set(answer.localError);
    MarkingType2.set(answer.markingType);
    applyMarkingServerTail(answer.tail);

    if (!CrptCheck.get())
        return;
    const std::string serial =
        device->tables()->readFieldsAsString(kMarkingFsSerialField, kMarkingAdminPasswordType);
    boost::json::object request;
    request["codes"] = boost::json::array{boost::json::string(code)};
    request["fiscalDriveNumber"] = serial;
    InputStrJson.set(boost::json::serialize(request));
    checkMarkingCodeOnline();
}

void classic_interface::Impl::checkMarkingCodeOnline()
{
    if (CrptToken.get().empty())
        throwInvalidProperty("CrptToken");
    if (InputStrJson.get().empty())
        throwInvalidProperty("InputStrJson");
    if (CrptCdnListUrl.get().empty())
        throwInvalidProperty("CrptCdnListUrl");

    const std::string body = InputStrJson.get();
    boost::system::error_code parseError;
    const boost::json::value request = boost::json::parse(body, parseError);
    if (parseError) {
        logger->error("InputStrJson invalid: {}", parseError.message());
        throwInvalidProperty("InputStrJson");
    }
    if (!request.is_object()) {
        logger->error("InputStrJson is not an object");
        throwInvalidProperty("InputStrJson");
    }

    if (!dapiExchange) {
        // The token lives only in this text and in the marking client's
        // context; neither is logged here.
        boost::json::object config;
        config["token"] = CrptToken.get();
        config["cdn_list_uri"] = CrptCdnListUrl.get();
        config["ca_cert_path"] = CrptExchangeCaCertPath.get();
        const std::string text = boost::json::serialize(config);
        dapiExchange.reset(dapi_crpt_ctx_make(dapiRoot.get(), text.data(), text.size()));
        if (!dapiExchange)
            throw tarnek::BadCommandResultException(-8, "unable to create crpt exchange context");
    }

    std::array<char, kMarkingAnswerMax> buffer{};
    std::size_t answerLength = 0;
    int httpStatus = 0;
    const std::uint64_t timeout = kMarkingExchangeTimeoutMs;
    const int result = dapi_crpt_exchange(dapiExchange.get(), kMarkingCheckTarget, body.data(), body.size(),
                                          buffer.data(), buffer.size(), &answerLength, &httpStatus, &timeout);
    if (result != DAPI_OK)
        throw tarnek::BadCommandResultException(markingExchangeFailureCode(result));
    if (httpStatus != 200)
        throw tarnek::BadCommandResultException(
            -16, fmt::format("bad http status: exptected {}, got {}.", 200, httpStatus));
    OutputStrJson.set(std::string(buffer.data(), std::min(answerLength, buffer.size())));

    // What follows only keeps the answer for the codes; a bad answer fails
    // nothing.
    const auto *codes = request.get_object().if_contains("codes");
    if (!codes || !codes->is_array()) {
        logger->warn("missing/invalid codes value in InputStrJson");
        return;
    }
    const std::string answerText = OutputStrJson.get();
    boost::system::error_code answerError;
    const boost::json::value answer = boost::json::parse(answerText, answerError);
    if (answerError) {
        logger->warn("invalid json returned by CRPT: {}", answerError.message());
        return;
    }
    if (!answer.is_object()) {
        logger->warn("invalid json returned by CRPT: {}", "OutputStrJson must be an object");
        return;
    }
    std::shared_ptr<dapi_crpt_interpreter_context> interpreter(
        dapi_crpt_interpreter_ctx_make(dapiRoot.get(), answerText.data(), answerText.size()),
        dapi_crpt_interpreter_context_deleter());
    if (!interpreter) {
        logger->warn("unable to make CRPT interpreter context");
        return;
    }
    for (const auto &element : codes->get_array()) {
        if (!element.is_string()) {
            logger->warn("code is not string");
            continue;
        }
        markingCodes[std::string(element.get_string())] = interpreter;
    }
}

void classic_interface::Impl::FNAcceptMarkingCode()
{
    checkAnswer(device->nativePrinter()->acceptOrDeclineMarkingCode(1));
}

void classic_interface::Impl::FNDeclineMarkingCode()
{
    checkAnswer(device->nativePrinter()->acceptOrDeclineMarkingCode(0));
}

void classic_interface::Impl::FNSendItemBarcode()
{
    const std::string code = BarCode.get();
    if (CrptCheck.get()) {
        const auto found = markingCodes.find(code);
        if (found != markingCodes.end()) {
            std::int64_t reason = 0;
            const int result =
                dapi_crpt_interpreter_check_code(found->second.get(), code.data(), code.size(), Price.get(), &reason);
            if (result == 0 && reason > 0)
                throw tarnek::BadCommandResultException(
                    markingProhibitionCode(reason),
                    fmt::format("BarCode item can't be sold: {}",
                                dapi_crpt_interpreter_context::case_of_prohibition_category::reason_text(
                                    static_cast<int>(reason))));
        }
    }

    const auto answer = device->nativePrinter()->assignMark(code, MCOSUSign.get() ? 1 : 0);
    checkAnswer(answer);
    MarkingType.set(answer.markingType);
    MarkingTypeEx.set(answer.markingTypeEx);
    if (answer.extended)
        applyMarkingServerTail(answer.tail);
}

} // namespace kkt_driver
