#pragma once

#include "classic_interface/classic_interface.h"
#include "classic_interface/property.h"

#include "dapi/dapi.h"
#include "ng_tools/logging.h"
#include "tarnek/classiclog.h"
#include "tarnek/exceptions.h"
#include "tarnek/factorypasswords.h"
#include "tarnek/responses.h"
#include "tarnek/tlv.h"
#include "tarnek/velkorfiscalprinter.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kkt_driver {

using CiText = std::string;
using CiInt = int;
using CiInt64 = std::int64_t;
using CiBool = bool;
using CiDouble = double;
using CiBytes = std::vector<std::uint8_t>;

// Defaults of the connection and marking properties.
inline constexpr const char *kDefaultRegisterAddress = "192.168.1.100";
inline constexpr const char *kDefaultOfdServerAddress = "192.168.1.1";
inline constexpr const char *kDefaultCaCertPath = "/etc/ssl/certs/ca-certificates.crt";
// The marking system's CDN-list address set at build time (may be empty).
const char *defaultCrptCdnListUrl();
// Baud rates by the index that BaudRate holds.
inline constexpr int kBaudTable[7] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The state of one classic-interface object: its logger, its device, the
// property table and the marking client's contexts.
class classic_interface::Impl
{
public:
    // Answers every isPropertyWritten with true unless tracking is switched
    // on; the callbacks are empty unless installed.
    class classic_notificator : public tarnek::PropertyNotificator
    {
    public:
        explicit classic_notificator(Impl *impl)
            : m_impl(impl)
        {
        }
        void propertyChanged(std::string_view name) override;
        void propertyWritten(std::string_view name) override;
        bool isPropertyWritten(std::string_view name) override;
        void clearWritten() { m_written.clear(); }

    private:
        Impl *m_impl;
        std::unordered_set<std::string> m_written;
    };

    struct dapi_crpt_interpreter_context_deleter
    {
        void operator()(dapi_crpt_interpreter_context *context) const { dapi_crpt_interpreter_ctx_free(context); }
    };
    struct RootContextDeleter
    {
        void operator()(dapi_fr_context *context) const { dapi_fr_deinit(context); }
    };
    struct ExchangeContextDeleter
    {
        void operator()(dapi_crpt_exchange_context *context) const { dapi_crpt_ctx_free(context); }
    };

    explicit Impl(classic_interface *owner);
    Impl(const std::string &id, classic_interface *owner);
    ~Impl();
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    // ---- call frame
    // Nothing for code 0; otherwise (after asking the register for its text
    // of a positive code while the description switch is on) throws
    // BadCommandResultException with the code.
    void checkAnswer(const tarnek::BaseResponse &answer);
    // Connected from the link's state (reconnecting first when allowed).
    void updateConnected();
    std::int32_t handleDeviceError(const tarnek::BadCommandResultException &error, const char *method);
    std::int32_t handleException(const std::exception &error, const char *method);
    std::int32_t handleUnknownException(const char *method);

    // ---- connection
    void updateConnectionURIRelatedProperties();
    void buildConnectionURI();

    // The shift opening before a receipt when AutoOpenSession asks for it.
    void autoOpenSession();
    // The driver note in table 25 (never fails), then the shift opening (E0).
    void openSession();
    void writeDriverInfo();
    // The answer check, then OperatorNumber from the answer.
    void checkOperatorAnswer(const tarnek::BaseOperatorNumberResponse &answer);
    // The print-destination byte of the print commands.
    std::uint8_t printFlags();
    void doPrintStringWithWrap(std::uint8_t font);
    // The print step of LoadAndPrint2DBarcode (DE).
    void print2DBarcode();
    // The tag that TagNumber, TagType and the value properties describe;
    // nothing for a structure (type 8).
    std::unique_ptr<tarnek::tlv::AbstractTLV> makeTagFromProperties();
    // The receipt openings: 8D with `type`, after the optional table write.
    void openReceipt(bool nds20, bool correction);
    // The quantity tags of an item (2108, 1293, 1294).
    void sendQuantityTags();
    // Sends a structure (TLVData) to the document or to the operation.
    void sendStructure(bool operation);
    // The marked-item flag from the first bytes of an operation's TLV.
    void updateMarkedItem(const std::vector<std::uint8_t> &tlv);
    void writeTableBody();

    // ---- method bodies
    void Connect();
    void Disconnect();
    void GetDeviceMetrics();
    void GetECRStatus();
    void PrintBarcodeGraph();

    // Receipts and cash.
    void OpenCheck();
    void OpenCheckNDS20();
    void FNOpenCheckCorrection();
    void FNOpenCheckCorrectionNDS20();
    void FNOperation();
    void CheckSubTotal();
    void FNCloseCheckEx();
    void CancelCheck();
    void CashIncome();
    void CashOutcome();

    // Shifts, reports and status.
    void FNBeginOpenSession();
    void FNOpenSession();
    void FNBeginCloseSession();
    void FNCloseSession();
    void PrintReportWithoutCleaning();
    void ContinuePrint();
    void GetCashReg();
    void FNGetStatus();
    void FNGetVersion();
    void FNGetImplementation();
    void FNGetExpirationTime();
    void FNGetFiscalizationResult();
    void FNGetCurrentSessionParams();
    void WaitForPrinting();

    // Tags.
    void FNSendTag();
    void FNSendTagOperation();
    void FNBeginSTLVTag();
    void FNAddTag();
    void FNSendSTLVTag();
    void FNSendSTLVTagOperation();
    void FNRequestRegistrationTLV();

    // Printing.
    void PrintStringWithFont();
    void FeedDocument();
    void FinishDocument();
    void PrintBarCode();
    void LoadGraphics512();
    void PrintGraphics512();
    void LoadAndPrint2DBarcode();
    void GetFontMetrics();

    // Tables, model parameters and device search.
    void ReadTable();
    void WriteTable();
    void ReadModelParamValue();
    void FindDevice();

    classic_interface *owner;
    classic_notificator notificator;
    ng_tools::Logger logger;
    std::unique_ptr<tarnek::VelkorFiscalPrinter> device;

#define CI_PROPERTY(Type, Name, Default) Property<Type> Name{#Name, &notificator, Default};
#include "classic_interface/propertylist.h"
#undef CI_PROPERTY

    std::function<void(std::string_view)> changeCallback;
    std::function<void(std::string_view)> writeCallback;
    std::unique_ptr<tarnek::tlv::Stlv> stlvRoot;
    std::vector<tarnek::tlv::Stlv *> stlvList;
    bool markedItem = false;
    bool errorDescriptionSwitch = true;
    bool descriptionFetched = false;
    bool tracking = false;
    // Set by FindDevice: whether the last search found a register (the
    // search itself succeeds also when it finds none).
    bool deviceFound = false;
    std::unordered_map<std::string, std::shared_ptr<dapi_crpt_interpreter_context>> markingCodes;
    // The marking client's log callback reads the logger through this
    // member's address: set before the root context exists, kept until it
    // is freed.
    spdlog::logger *self = nullptr;
    std::unique_ptr<dapi_fr_context, RootContextDeleter> dapiRoot;
    std::unique_ptr<dapi_crpt_exchange_context, ExchangeContextDeleter> dapiExchange;
};

// ---- checked readers: the invalid-property error (OutOfRangeException with
// "Invalid property NAME" in the message language) for a value a command
// cannot carry.
[[noreturn]] void throwInvalidProperty(std::string_view name);

template<class R>
R checkedCast(const Property<int> &property, std::string_view name)
{
    static_assert(std::is_same_v<R, std::uint8_t> || std::is_same_v<R, std::uint16_t>);
    const int value = property.get();
    if (value < 0 || value > static_cast<int>(std::numeric_limits<R>::max()))
        throwInvalidProperty(name);
    return static_cast<R>(value);
}
// 0 to 9.
int checkTagType(int value, std::string_view name);
// 0 to 2^40 - 1 (five bytes).
std::uint64_t checkAmount(std::int64_t value, std::string_view name);
// min to max, both included; a NaN passes.
template<class T>
T checkRange(T value, T min, T max, std::string_view name)
{
    if (value < min || value > max)
        throwInvalidProperty(name);
    return value;
}
// An empty STLV tagged with the low 16 bits of the property.
std::unique_ptr<tarnek::tlv::Stlv> makeStlv(const Property<int> &property);

} // namespace kkt_driver
