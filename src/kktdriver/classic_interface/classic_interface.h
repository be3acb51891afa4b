#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The classic interface of the driver library: the register as typed
// properties and argument-less methods. A caller writes input properties
// through the Set_ accessors, runs a method and reads the outputs through the
// Get_ accessors. Every method returns a result code (0 success, the
// register's code when positive, the library's own when negative) and leaves
// it in ResultCode, its text in ResultCodeDescription; no method throws.
// Accessors do not touch the result code. Each object logs every call under
// its own logger "ci_<address>" at trace level.
//
// One object is used by one thread at a time.
namespace kkt_driver {

enum class BarcodeAlignment : std::int32_t { baCenter = 0, baLeft = 1, baRight = 2 };
enum class FinishDocumentMode : std::int32_t { fdmTrailerDisabled = 0, fdmTrailerEnabled = 1 };

class classic_interface
{
public:
    class Impl;

    classic_interface();
    ~classic_interface();
    classic_interface(const classic_interface &) = delete;
    classic_interface &operator=(const classic_interface &) = delete;

    // The text of result code 0 in the message language, computed once.
    static const char *successDescription();

    // Connection: opens the device named by ConnectionURI and reads its
    // model and status; Disconnect closes it and puts an unconnected device
    // in its place.
    std::int32_t Connect();
    std::int32_t Disconnect();
    // Device type, protocol version, model and name (FC).
    std::int32_t GetDeviceMetrics();
    // The register's long status (11).
    std::int32_t GetECRStatus();
    // Not supported by this driver: always -12.
    std::int32_t PrintBarcodeGraph();

    // Receipts and cash. The openings first open a closed shift when
    // AutoOpenSession is on; OpenCheck and OpenCheckNDS20 take the answer 55
    // as success. A command whose answer never came returns -1 and is not
    // sent again: read the register's state before anything else.
    std::int32_t OpenCheck();
    std::int32_t OpenCheckNDS20();
    std::int32_t FNOpenCheckCorrection();
    std::int32_t FNOpenCheckCorrectionNDS20();
    std::int32_t FNOperation();
    std::int32_t CheckSubTotal();
    std::int32_t FNCloseCheckEx();
    std::int32_t CancelCheck();
    std::int32_t CashIncome();
    std::int32_t CashOutcome();

    // Shifts, reports and the register's and fiscal storage's state.
    std::int32_t FNBeginOpenSession();
    std::int32_t FNOpenSession();
    std::int32_t FNBeginCloseSession();
    std::int32_t FNCloseSession();
    std::int32_t PrintReportWithoutCleaning();
    std::int32_t ContinuePrint();
    std::int32_t GetCashReg();
    std::int32_t FNGetStatus();
    std::int32_t FNGetVersion();
    std::int32_t FNGetImplementation();
    std::int32_t FNGetExpirationTime();
    std::int32_t FNGetFiscalizationResult();
    std::int32_t FNGetCurrentSessionParams();
    // Polls the short status until printing ended (-34 without paper, -50
    // after WaitForPrintingTimeout).
    std::int32_t WaitForPrinting();

    // Fiscal tags and structures of tags.
    std::int32_t FNSendTag();
    std::int32_t FNSendTagOperation();
    std::int32_t FNBeginSTLVTag();
    std::int32_t FNAddTag();
    std::int32_t FNSendSTLVTag();
    std::int32_t FNSendSTLVTagOperation();
    std::int32_t FNRequestRegistrationTLV();

    // Marking codes. FNCheckItemBarcode2 checks BarCode in the fiscal
    // storage and, with CrptCheck, online with the marking system, whose
    // answer is kept until FNCloseCheckEx; FNSendItemBarcode binds BarCode to
    // the item and refuses a code that the kept answer forbids (-101..-107).
    // FNAcceptMakringCode is the same call as FNAcceptMarkingCode.
    std::int32_t FNCheckItemBarcode2();
    std::int32_t FNAcceptMarkingCode();
    std::int32_t FNAcceptMakringCode();
    std::int32_t FNDeclineMarkingCode();
    std::int32_t FNSendItemBarcode();

    // Printing outside the fiscal documents.
    std::int32_t PrintStringWithFont();
    std::int32_t FeedDocument();
    std::int32_t FinishDocument();
    std::int32_t PrintBarCode();
    std::int32_t LoadGraphics512();
    std::int32_t PrintGraphics512();
    std::int32_t LoadAndPrint2DBarcode();
    std::int32_t GetFontMetrics();

    // Settings tables, model parameters and device search.
    std::int32_t ReadTable();
    std::int32_t WriteTable();
    std::int32_t ReadModelParamValue();
    std::int32_t FindDevice();

#define CI_GETTER(Type, Name) Type Get_##Name();
#define CI_SETTER(Type, Name) void Set_##Name(Type value);
#include "classic_interface/accessorlist.h"
#undef CI_GETTER
#undef CI_SETTER

    // Also sets BarcodeHex to the text's bytes in hexadecimal.
    void Set_BarCode(const std::string &value);
    // Stored only when it parses as a URI; then the connection properties
    // are derived from it. Anything else is ignored.
    void Set_ConnectionURI(const std::string &value);
    // Also sets LineData to the bytes the hexadecimal digits make.
    void Set_LineDataHex(const std::string &value);
    // Also hands the password to the current device at once. Never logged.
    void Set_Password(std::uint32_t value);
    void Set_BarcodeAlignment(BarcodeAlignment value);
    void Set_FinishDocumentMode(FinishDocumentMode value);

    // The object's state, for the library's own code and its tests.
    Impl &impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace kkt_driver
