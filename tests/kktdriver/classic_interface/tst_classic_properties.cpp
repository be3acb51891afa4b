// The classic interface's property table, its checked readers and its
// accessors (values, log lines, the connection properties of a URI), in
// Russian.

#include "logcapture.h"

#include "classic_interface/classic_interface.h"
#include "classic_interface/calllogger.h"
#include "classic_interface/impl.h"

#include "tarnek/exceptions.h"
#include "tarnek/factorypasswords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

using kkt_driver::classic_interface;

namespace {

// Initialised at namespace scope, so the variable is set before main() runs a test and creates an
// object. The last argument overwrites a language already present in the environment. The message
// text compared further down depends on it.
const bool kRussian = ::setenv("TARNEK_LANG", "ru", 1) == 0;

// One property with its value turned into text, so that properties of different C++ types fit into
// one list and can be compared by the same code.
struct PropertyRow
{
    std::string name;
    std::string type;
    std::string value; // current value as text
    bool empty = false; // 0, false, empty text or bytes
    // Tells whether the name the property object carries equals its member name in the list.
    bool nameMatches = false;
};

// Overloads instead of one template: std::to_string takes neither text nor bytes, and it would
// turn a bool into 1 or 0. For these types the plain functions win over the template, which is
// left with the numbers.
std::string valueText(const std::string &value)
{
    return value;
}
std::string valueText(const std::vector<std::uint8_t> &value)
{
    return kkt_driver::toHexString(value);
}
std::string valueText(bool value)
{
    return value ? "true" : "false";
}
template<class T>
std::string valueText(T value)
{
    return std::to_string(value);
}

// Emptiness is judged against T{}, which is 0, false, or an empty text or byte list depending on
// the type, so no case per type is needed.
template<class T>
PropertyRow describe(const char *name, const char *type, const kkt_driver::Property<T> &property)
{
    const T value = property.get();
    return PropertyRow{name, type, valueText(value), value == T{}, property.name() == name};
}

std::vector<PropertyRow> propertyRows(classic_interface::Impl &impl)
{
    using namespace kkt_driver;
    std::vector<PropertyRow> rows;
// The list header expands this macro once per entry, so the rows come out in the order of the
// list. The stringised Type keeps the alias, such as CiInt or CiInt64, as the name to count by.
// Default is ignored on purpose: values are read from the live object and compared with an
// independent table.
#define CI_PROPERTY(Type, Name, Default) rows.push_back(describe(#Name, #Type, impl.Name));
#include "classic_interface/propertylist.h"
#undef CI_PROPERTY
    return rows;
}

// The values that are not 0, false or empty in a fresh object.
std::map<std::string, std::string> nonZeroDefaults()
{
    const auto &passwords = tarnek::factoryPasswords();
    // The values are written the way valueText() prints them, so a bool is "true" and a number has
    // no decoration. A property that gets a new default other than 0, false or empty needs an
    // entry here, otherwise the table test reports it.
    std::map<std::string, std::string> expected{
        {"ComPath", "COM0"},
        {"ConnectionURI", "serial://COM0?baudrate=4800&timeout=15000"},
        {"ComputerName", "192.168.1.100"},
        {"IPAddress", "192.168.1.100"},
        {"OFDServer", "192.168.1.1"},
        {"DriverVersion", "1.6.0.447"},
        {"CrptExchangeCaCertPath", "/etc/ssl/certs/ca-certificates.crt"},
        {"BaudRate", "1"},
        {"Timeout", "15000"},
        {"FontType", "1"},
        {"TCPPort", "7778"},
        {"PayDepartment", "15"},
        {"RealPayDepartment", "1"},
        {"FeedLineCount", "3"},
        {"ModelParamCount", "84"},
        {"WaitForPrintingDelay", "1000"},
        {"CommandRetryCount", "3"},
        {"ConnectionTimeout", "15000"},
        {"SearchTimeout", "200"},
        {"TCPConnectionTimeout", "2000"},
        {"OFDPollPeriod", "30"},
        {"OFDPort", "19082"},
        {"ICSPollPeriod", "60"},
        {"OFDReadTimeout", "10000"},
        {"SysAdminPassword", std::to_string(passwords.sysAdminPassword)},
        {"Password", std::to_string(passwords.operatorPassword)},
        {"Numerator", "1"},
        {"Denominator", "1"},
        {"WaitForPrintingTimeout", "300000"},
        {"UseReceiptRibbon", "true"},
        {"LineSwapBytes", "true"},
        {"RequestErrorDescription", "true"},
        {"CheckFMConnection", "true"},
        {"AutoSensorValues", "true"},
        {"EnableCashcoreMarkCompatibility", "true"},
    };
    // A deployment setting: empty unless the build gave one.
    if (*kkt_driver::defaultCrptCdnListUrl())
        expected["CrptCdnListUrl"] = kkt_driver::defaultCrptCdnListUrl();
    return expected;
}

// The lines the object wrote to its own log.
std::vector<std::string> objectLines(const kkttest::LogCapture &capture)
{
    // The object's loggers have names that begin with ci_. Lines of other loggers are left out, so
    // exact comparisons do not depend on what other parts write.
    return capture.textsOf("ci_");
}

// ---- property table

TEST(ClassicProperties, TheTableHasItsNamesTypesAndDefaults)
{
    ASSERT_TRUE(kRussian);
    classic_interface ci;
    const auto rows = propertyRows(ci.impl());
    // The total is the sum of the type counts below: 117 + 459 + 73 + 115 + 5 + 4 = 773. A
    // property added to the list changes this number and the one of its type.
    ASSERT_EQ(rows.size(), 773u);

    std::map<std::string, int> counts;
    std::set<std::string> names;
    std::map<std::string, std::vector<std::string>> byType;
    for (const auto &row : rows) {
        EXPECT_TRUE(row.nameMatches) << row.name << " carries another name";
        // insert() reports false in its second member when the name was already there, which is
        // how a duplicate shows up.
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
        ++counts[row.type];
        byType[row.type].push_back(row.name);
    }
    EXPECT_EQ(counts["CiText"], 117);
    EXPECT_EQ(counts["CiInt"], 459);
    EXPECT_EQ(counts["CiInt64"], 73);
    EXPECT_EQ(counts["CiBool"], 115);
    EXPECT_EQ(counts["CiDouble"], 5);
    EXPECT_EQ(counts["CiBytes"], 4);

    // Each group in its construction order.
    const std::vector<std::pair<std::string, std::vector<std::string>>> ends{
        {"CiText", {"BarCode", "ComPath", "DataBlock", "CrptExchangeCaCertPath", "DataBlockHex"}},
        {"CiInt", {"BaudRate", "CheckType", "ComNumber", "FN30DayResource", "WorkModeEx"}},
        {"CiInt64", {"Date", "ECRSoftDate", "FirstSessionDate", "NotificationNumber", "WaitForPrintingTimeout"}},
        {"CiBool", {"BatteryCondition", "CutType", "EKLZIsPresent", "MCOSUSign", "CrptCheck"}},
        {"CiDouble", {"BatteryVoltage", "DiscountOnCheck", "Quantity", "PowerSourceVoltage", "TagValueFVLN"}},
        {"CiBytes", {"TLVData", "BlockData", "RandomSequence", "RandomSequence", "AuthData"}},
    };
    for (const auto &[type, expected] : ends) {
        const auto &list = byType[type];
        // Indexing list[2] and list[size - 2] needs enough elements; the ASSERT ends the test
        // before a short list is read out of bounds.
        ASSERT_GE(list.size(), 4u) << type;
        EXPECT_EQ((std::vector<std::string>{list[0], list[1], list[2], list[list.size() - 2], list.back()}),
                  expected)
            << type;
    }
    for (const char *name : {"Summ20", "TaxValue10", "ccWareNameLineNumber", "Connected", "ErrorDescription"})
        EXPECT_TRUE(names.count(name)) << name;

    const auto expected = nonZeroDefaults();
    // Every row is checked one way or the other: against the table of defaults if it is named
    // there, and for being empty if it is not.
    for (const auto &row : rows) {
        const auto it = expected.find(row.name);
        if (it == expected.end())
            EXPECT_TRUE(row.empty) << row.name << " starts at " << row.value;
        else
            EXPECT_EQ(row.value, it->second) << row.name;
    }
}

TEST(ClassicProperties, WritesAreReportedAndTrackingServesDefaultsUntilWritten)
{
    classic_interface ci;
    auto &impl = ci.impl();
    std::vector<std::string> written, changed;
    impl.writeCallback = [&](std::string_view name) { written.emplace_back(name); };
    impl.changeCallback = [&](std::string_view name) { changed.emplace_back(name); };

    // set() and setNotify() both report a write, even of an equal value, which gives three entries
    // in written. Only setNotify(100) lands in changed, because it is the one call that alters the
    // 15000.
    impl.Timeout.set(15000);
    impl.Timeout.setNotify(15000);
    impl.Timeout.setNotify(100);
    EXPECT_EQ(impl.Timeout.get(), 100);
    EXPECT_EQ(written, (std::vector<std::string>{"Timeout", "Timeout", "Timeout"}));
    EXPECT_EQ(changed, (std::vector<std::string>{"Timeout"}));

    // A NaN always counts as changed.
    impl.Quantity.setNotify(std::nan(""));
    // NaN is unequal to itself, so the second identical write counts as a change as well: one from
    // Timeout and two from Quantity make 3.
    impl.Quantity.setNotify(std::nan(""));
    EXPECT_EQ(changed.size(), 3u);

    // Switching tracking on hides values written earlier. The 100 from above is no longer served,
    // and Timeout answers its default of 15000 until it is written again.
    impl.tracking = true;
    EXPECT_EQ(impl.Timeout.get(), 15000) << "not written while tracking: the default";
    impl.Timeout.set(100);
    EXPECT_EQ(impl.Timeout.get(), 100);
}

TEST(ClassicProperties, TwoObjectsShareNoState)
{
    classic_interface first;
    first.Set_Summ1(500);
    first.Set_ConnectionURI("tcp://10.0.0.5:7000");
    // Created after the first object was changed, so a default kept in shared storage would show
    // up here as 500, as the tcp URI or as connection type 6.
    classic_interface second;
    EXPECT_EQ(second.Get_Summ1(), 0);
    EXPECT_EQ(second.Get_ConnectionURI(), "serial://COM0?baudrate=4800&timeout=15000");
    EXPECT_EQ(second.impl().ConnectionType.get(), 0);
}

// ---- checked readers

TEST(ClassicProperties, CheckedReadersAcceptTheirRangeAndNameTheProperty)
{
    using kkt_driver::checkAmount;
    using kkt_driver::checkedCast;
    using kkt_driver::checkRange;
    using kkt_driver::checkTagType;
    classic_interface ci;
    auto &impl = ci.impl();

    // One value with the verdict expected for each width: a byte takes 0 to 255, a word 0 to
    // 65535. The value -1 must be refused by both, not wrapped round to 255 or 65535.
    struct ByteCase
    {
        int value;
        bool byteOk;
        bool wordOk;
    };
    for (const ByteCase c : {ByteCase{0, true, true}, {255, true, true}, {-1, false, false}, {256, false, true},
                             {65535, false, true}, {65536, false, false}}) {
        impl.TaxType.set(c.value);
        if (c.byteOk)
            EXPECT_EQ(checkedCast<std::uint8_t>(impl.TaxType, "TaxType"), c.value);
        else
            EXPECT_THROW(checkedCast<std::uint8_t>(impl.TaxType, "TaxType"), tarnek::OutOfRangeException) << c.value;
        if (c.wordOk)
            EXPECT_EQ(checkedCast<std::uint16_t>(impl.TaxType, "TaxType"), c.value);
        else
            EXPECT_THROW(checkedCast<std::uint16_t>(impl.TaxType, "TaxType"), tarnek::OutOfRangeException) << c.value;
    }

    impl.TaxType.set(256);
    // Caught by hand because the text of the exception matters here: it has to name the property
    // passed in. ADD_FAILURE covers the case that nothing is thrown.
    try {
        checkedCast<std::uint8_t>(impl.TaxType, "TaxType");
        ADD_FAILURE() << "256 is no byte";
    } catch (const tarnek::OutOfRangeException &error) {
        EXPECT_STREQ(error.what(), "Неверное значение свойства TaxType");
    }

    // The largest amount is 2^40 - 1, the most that five bytes hold. The next value, 2^40, is
    // refused, and so are negative ones.
    EXPECT_EQ(checkAmount(1099511627775, "Summ1"), 1099511627775u);
    for (std::int64_t bad : {std::int64_t(1099511627776), std::int64_t(-1), std::numeric_limits<std::int64_t>::min()})
        EXPECT_THROW(checkAmount(bad, "Summ1"), tarnek::OutOfRangeException) << bad;

    for (int type = 0; type <= 9; ++type)
        EXPECT_EQ(checkTagType(type, "TagType"), type);
    EXPECT_THROW(checkTagType(10, "TagType"), tarnek::OutOfRangeException);
    EXPECT_THROW(checkTagType(-1, "TagType"), tarnek::OutOfRangeException);

    // Both bounds belong to the range, so the upper limit itself is returned and one millionth
    // below 0 is refused.
    EXPECT_EQ(checkRange(999999.999999, 0.0, 999999.999999, "TagValueFVLN"), 999999.999999);
    EXPECT_THROW(checkRange(1000000.0, 0.0, 999999.999999, "TagValueFVLN"), tarnek::OutOfRangeException);
    EXPECT_THROW(checkRange(-0.000001, 0.0, 999999.999999, "TagValueFVLN"), tarnek::OutOfRangeException);
    // Comparisons with NaN are false, so it is neither below the minimum nor above the maximum and
    // comes back unchanged. A caller cannot rely on checkRange() to keep NaN out.
    EXPECT_TRUE(std::isnan(checkRange(std::nan(""), 0.0, 999999.999999, "TagValueFVLN")));

    // The tag is narrowed to 16 bits without a range check, unlike checkedCast(): 65537 is
    // 0x10001, of which 1 remains.
    impl.TagNumber.set(65537);
    EXPECT_EQ(kkt_driver::makeStlv(impl.TagNumber)->tag, 1);
}

// ---- accessors

TEST(ClassicAccessors, FreshObjectAnswersTheDefaults)
{
    classic_interface ci;
    EXPECT_EQ(ci.Get_ConnectionURI(), "serial://COM0?baudrate=4800&timeout=15000");
    EXPECT_EQ(ci.impl().Timeout.get(), 15000);
    EXPECT_EQ(ci.impl().TCPPort.get(), 7778);
    EXPECT_EQ(ci.impl().OFDPort.get(), 19082);
    EXPECT_EQ(ci.impl().WaitForPrintingTimeout.get(), 300000);
    EXPECT_TRUE(ci.impl().UseReceiptRibbon.get());
    EXPECT_FALSE(ci.impl().Connected.get());
}

TEST(ClassicAccessors, LinesShowTheValuesBetweenBackquotes)
{
    classic_interface ci;
    // Created after the object, so lines written during construction are not part of the expected
    // list.
    kkttest::LogCapture capture;

    ci.Set_DelayedPrint(true);
    // Writing through impl() leaves no log line, which is why the list below has Get_TLVData but
    // no matching Set line.
    ci.impl().TLVData.set({1, 10, 255});
    EXPECT_EQ(ci.Get_TLVData(), (std::vector<std::uint8_t>{1, 10, 255}));
    ci.Set_BarcodeAlignment(kkt_driver::BarcodeAlignment::baLeft);
    // A number without an enumerator is logged as an empty value but still stored; the property is
    // read back as 7 at the end.
    ci.Set_BarcodeAlignment(static_cast<kkt_driver::BarcodeAlignment>(7));
    ci.Set_FinishDocumentMode(kkt_driver::FinishDocumentMode::fdmTrailerEnabled);
    // Doubles are logged with six significant digits, so 1234.5678 appears as 1234.57 and a
    // million as 1e+06. The log is therefore no exact record of the stored value.
    ci.Set_Quantity(1234.5678);
    ci.Set_Quantity(1e6);
    ci.Set_Quantity(0.5);
    // A backquote inside the text is not escaped, so a reader of the log cannot take the first
    // closing backquote for the end of the value.
    ci.Set_StringForPrinting("a b`c");
    EXPECT_FALSE(ci.Get_IsDrawerOpen());
    // The property holds a signed number while the getter returns an unsigned 32 bit one, so -1
    // reads as 2^32 - 1 = 4294967295.
    ci.impl().DocumentNumber.set(-1);
    EXPECT_EQ(ci.Get_DocumentNumber(), 4294967295u);

    // Each call writes two lines, one on entry with its arguments and one on return. A writer ends
    // with "ok", a getter with its value.
    const std::vector<std::string> expected{
        "Set_DelayedPrint(`true`)",          "Set_DelayedPrint() ok",
        "Get_TLVData()",                     "Get_TLVData() -> `01 0A FF`",
        "Set_BarcodeAlignment(`baLeft`)",    "Set_BarcodeAlignment() ok",
        "Set_BarcodeAlignment(``)",          "Set_BarcodeAlignment() ok",
        "Set_FinishDocumentMode(`fdmTrailerEnabled`)", "Set_FinishDocumentMode() ok",
        "Set_Quantity(`1234.57`)",           "Set_Quantity() ok",
        "Set_Quantity(`1e+06`)",             "Set_Quantity() ok",
        "Set_Quantity(`0.5`)",               "Set_Quantity() ok",
        "Set_StringForPrinting(`a b`c`)",    "Set_StringForPrinting() ok",
        "Get_IsDrawerOpen()",                "Get_IsDrawerOpen() -> `false`",
        "Get_DocumentNumber()",              "Get_DocumentNumber() -> `4294967295`",
    };
    EXPECT_EQ(objectLines(capture), expected) << capture.dump();
    for (const auto &record : capture.records()) {
        if (record.logger.rfind("ci_", 0) == 0)
            EXPECT_EQ(record.level, spdlog::level::trace) << record.text;
    }

    EXPECT_TRUE(ci.impl().DelayedPrint.get());
    EXPECT_EQ(ci.impl().BarcodeAlignment.get(), 7);
    EXPECT_EQ(ci.impl().FinishDocumentMode.get(), 1);
}

TEST(ClassicAccessors, WidthsAndSignsAreKeptAsStored)
{
    classic_interface ci;
    // The 64 bits are kept and only their reading changes: the largest unsigned value is -1 in the
    // signed property.
    ci.Set_Numerator(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(ci.impl().Numerator.get(), -1);
    // This is 2^40, one more than checkAmount() accepts. The writer stores it all the same, so a
    // range error shows up when a checked reader looks at the property, not when it is set.
    ci.Set_Summ1(1099511627776);
    EXPECT_EQ(ci.Get_Summ1(), 1099511627776) << "writers check no range";
    // 4000000000 is above the signed 32 bit maximum of 2147483647, so the stored value is cast
    // back to unsigned before it is compared.
    ci.Set_Password(4000000000u);
    EXPECT_EQ(static_cast<std::uint32_t>(ci.impl().Password.get()), 4000000000u);
    EXPECT_EQ(ci.impl().device->operatorPassword(), 4000000000u) << "handed to the device at once";
}

TEST(ClassicAccessors, ThePasswordNeverReachesTheLog)
{
    classic_interface ci;
    kkttest::LogCapture capture;
    ci.Set_Password(987654);
    EXPECT_EQ(objectLines(capture), (std::vector<std::string>{"Set_Password(`***`)", "Set_Password() ok"}));
    // The search covers the lines of every captured logger, not just the object's own, because the
    // password is also handed on to the device.
    EXPECT_FALSE(capture.contains("987654")) << capture.dump();
    EXPECT_EQ(ci.impl().Password.get(), 987654);
}

TEST(ClassicAccessors, BarCodeAndLineDataHexFillTheirCompanions)
{
    classic_interface ci;
    struct HexCase
    {
        std::string barCode;
        std::string hex;
    };
    // BarcodeHex follows each write of BarCode: upper case pairs with one space between them and
    // none at the end. An empty code clears it, so no hex from the previous case is left behind.
    for (const auto &c : {HexCase{"AB", "41 42"}, {"123", "31 32 33"}, {"\n", "0A"}, {"", ""},
                          {"\xFF", "FF"}}) {
        ci.Set_BarCode(c.barCode);
        EXPECT_EQ(ci.impl().BarCode.get(), c.barCode);
        EXPECT_EQ(ci.impl().BarcodeHex.get(), c.hex) << c.barCode;
    }
    struct DecodeCase
    {
        std::string hex;
        std::string data;
    };
    // Characters that are no hex digit are skipped, not treated as separators: "4g1" joins 4 and 1
    // into 0x41, which is A. A digit left without a partner is dropped, so "41 42 4" gives AB.
    // LineDataHex itself keeps the text exactly as given.
    for (const auto &c : {DecodeCase{"41 42 4", "AB"}, {"31 32 3", "12"}, {"4g1", "A"}, {"zz", ""}, {"0a0B", "\n\v"}}) {
        ci.Set_LineDataHex(c.hex);
        EXPECT_EQ(ci.impl().LineDataHex.get(), c.hex);
        EXPECT_EQ(ci.impl().LineData.get(), c.data) << c.hex;
    }
}

// ---- connection properties

TEST(ClassicConnectionUri, AUriSetsTheConnectionProperties)
{
    classic_interface ci;
    auto &impl = ci.impl();

    // A tcp URI gives connection type 6 and writes its host into both IPAddress and ComputerName.
    // The serial properties ComPath and BaudRate keep their values.
    ci.Set_ConnectionURI("tcp://h:7000?timeout=5000&protocol=v2");
    EXPECT_EQ(impl.ConnectionType.get(), 6);
    EXPECT_EQ(impl.IPAddress.get(), "h");
    EXPECT_EQ(impl.ComputerName.get(), "h");
    EXPECT_EQ(impl.TCPPort.get(), 7000);
    EXPECT_EQ(impl.Timeout.get(), 5000);
    EXPECT_EQ(impl.ProtocolType.get(), 1);
    EXPECT_EQ(impl.ComPath.get(), "COM0");
    EXPECT_EQ(impl.BaudRate.get(), 1);

    ci.Set_ConnectionURI("serial://COM3");
    EXPECT_EQ(impl.ConnectionType.get(), 0);
    EXPECT_EQ(impl.ComPath.get(), "COM3");
    EXPECT_EQ(impl.BaudRate.get(), 1);
    // A missing protocol key resets ProtocolType to 0, whereas a missing timeout key leaves
    // Timeout at the 5000 of the previous URI.
    EXPECT_EQ(impl.ProtocolType.get(), 0);
    EXPECT_EQ(impl.Timeout.get(), 5000) << "no timeout key: unchanged";
    EXPECT_EQ(impl.TCPPort.get(), 7000);

    ci.Set_ConnectionURI("serial://COM3?baudrate=115200&protocol=V2&timeout=700");
    // BaudRate holds an index into the rate table, not the rate: 115200 is entry 6.
    EXPECT_EQ(impl.BaudRate.get(), 6);
    EXPECT_EQ(impl.ProtocolType.get(), 0) << "only v2 in small letters";
    EXPECT_EQ(impl.Timeout.get(), 700);

    kkttest::LogCapture capture;
    ci.Set_ConnectionURI("serial://COM4?baudrate=14400");
    EXPECT_EQ(impl.BaudRate.get(), 6) << "a rate outside the table changes nothing";
    EXPECT_EQ(impl.ComPath.get(), "COM4");
    // 14400 is a proper number that is simply not in the table, so no warning is written. The rest
    // of the URI still takes effect, as COM4 shows.
    EXPECT_FALSE(capture.contains("invalid baudate value"));

    // Text that is no number produces the warnings checked below, yet both properties keep what
    // they had, 6 and 700. The default named in the message does not reach them.
    ci.Set_ConnectionURI("serial://COM5?baudrate=fast&timeout=soon");
    EXPECT_EQ(impl.BaudRate.get(), 6);
    EXPECT_EQ(impl.Timeout.get(), 700);
    EXPECT_EQ(impl.ComPath.get(), "COM5");
    EXPECT_TRUE(capture.contains("invalid baudate value: fast, using default: 4800")) << capture.dump();
    EXPECT_TRUE(capture.contains("invalid timeout value: soon, using default: 15000")) << capture.dump();

    // Setting the stored URI again derives the properties anew.
    impl.ComPath.set("elsewhere");
    ci.Set_ConnectionURI(ci.Get_ConnectionURI());
    EXPECT_EQ(impl.ComPath.get(), "COM5");
}

TEST(ClassicConnectionUri, ATextThatIsNoUriChangesNothing)
{
    classic_interface ci;
    auto &impl = ci.impl();
    ci.Set_ConnectionURI("tcp://h:7000?timeout=5000");
    kkttest::LogCapture capture;
    ci.Set_ConnectionURI("no uri at all");
    // The lines are copied before Get_ConnectionURI() is called, because that getter logs two
    // lines of its own and would otherwise supply lines.back().
    const auto lines = objectLines(capture);
    EXPECT_EQ(ci.Get_ConnectionURI(), "tcp://h:7000?timeout=5000");
    EXPECT_EQ(impl.ConnectionType.get(), 6);
    EXPECT_EQ(impl.Timeout.get(), 5000);
    EXPECT_EQ(impl.IPAddress.get(), "h");
    // Other lines may stand between the first and the last, so only the two ends are compared. The
    // call ends with "ok" although the text was refused, so a caller has to look at the URI to
    // notice.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Set_ConnectionURI(`no uri at all`)");
    EXPECT_EQ(lines.back(), "Set_ConnectionURI() ok");
}

TEST(ClassicConnectionUri, BuildingTheUriFromTheProperties)
{
    classic_interface ci;
    auto &impl = ci.impl();
    // The properties that decide the shape of the URI, with the text expected from them. Port 7778
    // and timeout 15000 are the defaults of a fresh object.
    struct BuildCase
    {
        int type;
        bool useIp;
        int baud;
        int protocol;
        std::string uri;
    };
    impl.ComputerName.set("pos");
    impl.IPAddress.set("10.1.1.1");
    impl.ComPath.set("COM2");
    // UseIPAddress chooses between the IP address and the computer name as host. The baud rate
    // appears for serial connections only, looked up by index: 0 is 2400 and 6 is 115200. A type
    // that is neither 0 nor 6, here 3, gives a placeholder scheme and host instead of an error.
    for (const auto &c : {BuildCase{6, false, 1, 0, "tcp://pos:7778?timeout=15000&protocol=v1"},
                          BuildCase{6, true, 1, 1, "tcp://10.1.1.1:7778?timeout=15000&protocol=v2"},
                          BuildCase{0, false, 6, 0, "serial://COM2?timeout=15000&protocol=v1&baudrate=115200"},
                          BuildCase{0, false, 0, 0, "serial://COM2?timeout=15000&protocol=v1&baudrate=2400"},
                          // An index outside the table: the default rate.
                          BuildCase{0, false, 9, 0, "serial://COM2?timeout=15000&protocol=v1&baudrate=4800"},
                          BuildCase{0, false, -1, 0, "serial://COM2?timeout=15000&protocol=v1&baudrate=4800"},
                          BuildCase{3, false, 1, 0, "invalid://invalid?timeout=15000&protocol=v1"}}) {
        impl.ConnectionType.set(c.type);
        impl.UseIPAddress.set(c.useIp);
        impl.BaudRate.set(c.baud);
        impl.ProtocolType.set(c.protocol);
        // The properties are set directly on impl, so the URI is built explicitly here before the
        // getter reads it.
        impl.buildConnectionURI();
        EXPECT_EQ(ci.Get_ConnectionURI(), c.uri);
    }
}

} // namespace
