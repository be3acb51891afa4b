// The device information and status tasks against the register emulator in
// a fixed state: whole answers compared byte for byte, then the cases that
// change one part of the state.
#include "japitest.h"

#include "tarnek/codepages.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace japitest;

// The texts here are written in UTF-8 while the register holds CP866, where a Cyrillic letter
// takes one byte instead of two. "Кухня" shrinks from 10 bytes to 5, and the length in its TLV
// block is 5.
Bytes cp866Bytes(const std::string &utf8)
{
    return bytesOf(tarnek::utf8ToCp866(utf8));
}

// The registration report of the fixed state (registration 1).
void registrationReport(kktemu::State &s)
{
    // Keyed by registration number and tag. The stored value is the whole block with its header,
    // so the tag appears both in the key and in the block: 1048 is 0x0418 and starts the block as
    // 18 04.
    auto &tags = s.fn.registrationTags;
    tags[{1, 1048}] = tlvBlock(1048, cp866Bytes("ООО Ромашка"));
    // The two padding spaces are kept on purpose: the expected answer shows them unchanged.
    tags[{1, 1018}] = tlvBlock(1018, bytesOf("7712345678  "));
    tags[{1, 1117}] = tlvBlock(1117, bytesOf("kitchen@example.test"));
    tags[{1, 1009}] = tlvBlock(1009, cp866Bytes("г. Москва, ул. Тестовая, д. 1"));
    // Bits 0 and 4, answered as "osn" and "esn".
    tags[{1, 1062}] = tlvBlock(1062, {0x11});
    tags[{1, 1002}] = tlvBlock(1002, {0});
    tags[{1, 1056}] = tlvBlock(1056, {1});
    tags[{1, 1001}] = tlvBlock(1001, {1});
    tags[{1, 1290}] = tlvBlock(1290, {0x00, 0x81, 0x00, 0x00}); // bits 8 and 15
    tags[{1, 1187}] = tlvBlock(1187, cp866Bytes("Кухня"));
    tags[{1, 1060}] = tlvBlock(1060, cp866Bytes("www.nalog.gov.ru"));
    tags[{1, 1209}] = tlvBlock(1209, {4});
    tags[{1, 1037}] = tlvBlock(1037, bytesOf("0000000001012345"));
    tags[{1, 1036}] = tlvBlock(1036, bytesOf("KITCHEN-01"));
    tags[{1, 1046}] = tlvBlock(1046, cp866Bytes("ОФД Тест"));
    tags[{1, 1017}] = tlvBlock(1017, cp866Bytes("7704211201"));
    // The codes 4 and 2 appear in the getFnInfo answer as the versions "1.2" and "1.05".
    tags[{1, 1189}] = tlvBlock(1189, {4});
    tags[{1, 1190}] = tlvBlock(1190, {2});
}

class JapiInfo : public EmulatorTest
{
protected:
    // A fresh emulator in the fixed state, changed by `change`, configured.
    void start(const std::function<void(kktemu::State &)> &change = {})
    {
        // The report is written before `change` runs, so a case can overwrite or erase single tags
        // of it. An empty function must not be called, hence the check.
        startConfigured([&](kktemu::State &s) {
            registrationReport(s);
            if (change)
                change(s);
        });
    }

    // Returns the raw text for comparisons of the whole answer; taskJson() parses it for checks of
    // single keys.
    std::string task(const std::string &type)
    {
        return kkt_driver::entry(R"({"type":")" + type + R"(","password":30,"authkey":""})");
    }

    Json taskJson(const std::string &type) { return Json::parse(task(type)); }

};

TEST_F(JapiInfo, StoredAnswersOfTheFixedState)
{
    start();
    struct Case
    {
        const char *type;
        const char *answer;
    };
    // Keys stand in alphabetical order because the serializer sorts them. A new key in an answer
    // therefore has to be inserted at its sorted place here.
    const Case cases[] = {
        {"getDeviceInfo",
         R"({"deviceInfo":{"configurationVersion":24122,"ffdVersion":"1.2","firmwareVersion":"A.2","fnFfdVersion":"1.2","model":22,"modelName":"ЭМУЛЯТОР ВЕЛКОР-Ф","receiptLineLength":32,"receiptLineLengthPix":576,"serial":"0012008800420051"}})"},
        {"getDeviceStatus",
         R"({"deviceStatus":{"blocked":false,"cashDrawerOpened":false,"coverOpened":false,"currentDateTime":"2026-12-14T10:00:00Z","fiscal":true,"fnPresent":true,"paperPresent":true,"shift":"closed"}})"},
        {"getFnStatus",
         R"({"fnStatus":{"fiscalDocumentNumber":10,"fiscalReceiptNumber":0},"warnings":{"memoryOverflow":false,"needReplacement":false,"ofdTimeout":false,"resourceExhausted":false}})"},
        {"getFnInfo",
         R"({"execution":"ФН-1.2 эмулятор","ffdVersion":"1.2","fnFfdVersion":"1.05","livePhase":"fiscalMode","numberOfRegistrations":1,"registrationsRemaining":29,"serial":"9999078900012345","validityDate":"2028-06-30T00:00:00Z","version":"fn v 2.0.2 emul ","warnings":{"criticalError":false,"memoryOverflow":false,"needReplacement":false,"ofdTimeout":false,"resourceExhausted":false}})"},
        {"getRegistrationInfo",
         R"({"device":{"autoMode":true,"bso":false,"catering":true,"defaultTaxationType":"osn","encryption":true,"excise":false,"ffdVersion":"1.2","fnsUrl":"www.nalog.gov.ru","gambling":false,"insurance":false,"internet":false,"lottery":false,"machineInstallation":false,"machineNumber":"KITCHEN-01","marking":true,"ofdChannel":"ethernet","offlineMode":false,"pawnShop":false,"paymentsPlace":"Кухня","registrationNumber":"0000000001012345","service":false,"vending":false,"wholesale":false},"ism":{"host":"ism.example.test","port":31101},"ofd":{"dns":"77.88.8.8","host":"ofd.example.test","name":"ОФД Тест","port":21101,"vatin":"7704211201"},"organization":{"agents":[],"email":"kitchen@example.test","name":"ООО Ромашка","paymentsAddress":"г. Москва, ул. Тестовая, д. 1","taxationTypes":["osn","esn"],"vatin":"7712345678  "}})"},
        {"ofdExchangeStatus",
         R"({"errors":{"fn":{"code":0,"description":"Нет ошибок"},"network":{"code":0,"description":"description"},"ofd":{"code":0,"description":"Нет ошибок"}},"logs":["Канал обмена ethernet","Соединение с ОФД установлено"],"status":{"notSentCount":2,"notSentFirstDocDateTime":"14.12.26 09:58","notSentFirstDocNumber":11}})"},
    };
    // One emulator serves the whole table, so a task that changed its state would show up in the
    // answers after it.
    for (const auto &c : cases)
        EXPECT_EQ(task(c.type), c.answer) << c.type;
}

TEST_F(JapiInfo, DeviceStatusFromTheModes)
{
    struct Case
    {
        const char *name;
        std::function<void(kktemu::State &)> change;
        const char *key;
        Json value;
    };
    // Both modes of an open shift are told apart: past 24 hours it is "expired", not "opened". For
    // the life state, 0x13 still counts as fiscal and 1 does not.
    const Case cases[] = {
        {"shift over 24 h", [](kktemu::State &s) { s.mode = kktemu::ModeShiftOver24h; }, "shift", "expired"},
        {"shift open", [](kktemu::State &s) { s.mode = kktemu::ModeShiftOpen; }, "shift", "opened"},
        {"life state 0x13", [](kktemu::State &s) { s.fn.lifeState = 0x13; }, "fiscal", true},
        {"life state 1", [](kktemu::State &s) { s.fn.lifeState = 1; }, "fiscal", false},
        {"no paper", [](kktemu::State &s) { s.subMode = 1; }, "paperPresent", false},
    };
    for (const auto &c : cases) {
        // A new emulator per case, so that one change does not mix with the next.
        start(c.change);
        const Json answer = taskJson("getDeviceStatus");
        EXPECT_EQ(answer["deviceStatus"][c.key], c.value) << c.name << ": " << answer.dump();
    }

    start();
    // The connection reads the status first; the task's own reading fails.
    ASSERT_EQ(kkt_driver::entry(R"({"type":"test"})"), "{}");
    // "test" does nothing but connect, so the count is the number of status reads the connection
    // needs. That many code 0 answers are queued first and the error after them: with one such
    // read the queue is 0, 2, and the 2 meets the task's own read.
    std::vector<kktemu::Scripted> answers(emu->commandCount(0x11), kktemu::Scripted::code(0));
    answers.push_back(kktemu::Scripted::code(2));
    emu->script(0x11, answers);
    EXPECT_EQ(task("getDeviceStatus"), R"({"code":2,"message":"GetECRStatus is failed","status":"failed"})");
}

TEST_F(JapiInfo, RegistrationDataVariants)
{
    struct Case
    {
        const char *name;
        std::function<void(kktemu::State &)> change;
        const char *object;
        const char *key;
        std::optional<Json> value; // nothing: the key is absent
    };
    // Returns a function for the table. The inner lambda takes `bits` by value, because it runs
    // after the outer call has returned.
    const auto taxation = [](std::uint8_t bits) {
        return [bits](kktemu::State &s) { s.fn.registrationTags[{1, 1062}] = tlvBlock(1062, {bits}); };
    };
    // Just the pointer is captured, which is enough for the string literals passed here.
    const auto channel = [](const char *text) {
        return [text](kktemu::State &s) { s.setText(kktemu::kOfdExchangeTable, 1, 8, text); };
    };
    // Taxation 0x08 has no name and yields an empty string, in the list as well as for the
    // default. The channel is the text after the last space: "канал связи gsm" gives "gsm", "wifi
    // " gives an empty string, and a text with no space leaves the key out. The unusable block
    // announces 9 bytes of value but holds one, so its key is dropped and the task still answers.
    const Case cases[] = {
        {"taxation 0x11", taxation(0x11), "organization", "taxationTypes", Json{"osn", "esn"}},
        {"taxation 0x08", taxation(0x08), "organization", "taxationTypes", Json::array({""})},
        {"default of 0x08", taxation(0x08), "device", "defaultTaxationType", ""},
        {"three words", channel("канал связи gsm"), "device", "ofdChannel", "gsm"},
        {"no space", channel("ethernet"), "device", "ofdChannel", std::nullopt},
        {"trailing space", channel("wifi "), "device", "ofdChannel", ""},
        {"not in automatic mode",
         [](kktemu::State &s) { s.fn.registrationTags[{1, 1001}] = tlvBlock(1001, {0}); }, "device", "machineNumber", ""},
        {"usage flags unread", [](kktemu::State &s) { s.fn.registrationTags.erase({1, 1290}); }, "device", "catering",
         std::nullopt},
        {"unusable block", [](kktemu::State &s) { s.fn.registrationTags[{1, 1048}] = {0x18, 0x04, 9, 0, 'x'}; },
         "organization", "name", std::nullopt},
    };
    for (const auto &c : cases) {
        start(c.change);
        const Json answer = taskJson("getRegistrationInfo");
        const Json &object = answer[c.object];
        // A missing key reads as null through value(), so the comparison fails with a message
        // instead of throwing.
        if (c.value)
            EXPECT_EQ(object.value(c.key, Json()), *c.value) << c.name << ": " << answer.dump();
        else
            EXPECT_FALSE(object.contains(c.key)) << c.name << ": " << answer.dump();
    }
}

TEST_F(JapiInfo, FailingExpirationTime)
{
    start();
    // The refusal does not fail the task. "device" becomes null, "organization" and the provider's
    // name and number are missing, and what is read from other places is still answered.
    emu->script(0xFF03, {kktemu::Scripted::code(2)});
    EXPECT_EQ(task("getRegistrationInfo"),
              R"({"device":null,"ism":{"host":"ism.example.test","port":31101},)"
              R"("ofd":{"dns":"77.88.8.8","host":"ofd.example.test","port":21101}})");
    // Scripted again, because the first refusal was used up by the task before.
    emu->script(0xFF03, {kktemu::Scripted::code(2)});
    const Json info = taskJson("getFnInfo");
    // In this task the failure shows as "criticalError", and the values that depend on the refused
    // command are left out rather than filled with defaults.
    EXPECT_EQ(info["warnings"]["criticalError"], true);
    for (const char *key : {"registrationsRemaining", "numberOfRegistrations", "validityDate", "ffdVersion", "fnFfdVersion"})
        EXPECT_FALSE(info.contains(key)) << key;
    // The life phase and the other warnings do not depend on the refused command and stay valid.
    EXPECT_EQ(info["livePhase"], "fiscalMode");
    EXPECT_EQ(info["warnings"]["needReplacement"], false);
}

TEST_F(JapiInfo, FnInfoWithoutRegistrationReadsNoVersionTags)
{
    start([](kktemu::State &s) { s.fn.registrationCount = 0; });
    const Json info = taskJson("getFnInfo");
    // Having no registration is a normal state and must not be reported as an error.
    EXPECT_EQ(info["warnings"]["criticalError"], false) << info.dump();
    EXPECT_FALSE(info.contains("ffdVersion"));
    for (const auto &e : commandsOf(*emu))
        EXPECT_NE(e.code, 0xFF0A) << "no registration tag is asked for";
}

TEST_F(JapiInfo, WarningFlagsAndFailures)
{
    // 0x0A has bits 1 and 3 set, which turn on two of the four warnings: "ofdTimeout" and
    // "resourceExhausted".
    start([](kktemu::State &s) { s.fn.warningFlags = 0x0A; });
    EXPECT_EQ(task("getFnStatus"), R"({"fnStatus":{"fiscalDocumentNumber":10,"fiscalReceiptNumber":0},)"
                                   R"("warnings":{"memoryOverflow":false,"needReplacement":false,"ofdTimeout":true,"resourceExhausted":true}})");
    const Json info = taskJson("getFnInfo");
    EXPECT_EQ(info["warnings"]["ofdTimeout"], true);
    EXPECT_EQ(info["warnings"]["resourceExhausted"], true);
    EXPECT_EQ(info["warnings"]["memoryOverflow"], false);

    // Unlike the refused expiration time in getFnInfo, a refusal of either command here fails the
    // whole task, with the register's code and a message naming the step.
    emu->script(0xFF40, {kktemu::Scripted::code(2)});
    EXPECT_EQ(task("getFnStatus"), R"({"code":2,"message":"cant get current session params","status":"failed"})");
    emu->script(0xFF01, {kktemu::Scripted::code(3)});
    EXPECT_EQ(task("getFnStatus"), R"({"code":3,"message":"FNGetStatus is failed","status":"failed"})");
}

TEST_F(JapiInfo, OfdExchangeErrors)
{
    start([](kktemu::State &s) {
        // Field 6 holds the code answered under "fn" and field 7 the one under "ofd". 32 has a
        // text of its own, 9 has none and gets the one for unknown errors.
        s.setNumber(kktemu::kOfdExchangeTable, 1, 6, 32);
        s.setNumber(kktemu::kOfdExchangeTable, 1, 7, 9);
        // Fields 8 to 17 are the log lines. Odd ones are emptied here, and the answer must skip
        // them and keep the order of the rest: 8, 10, 12, 14, 16.
        for (std::uint8_t field = 8; field <= 17; ++field)
            s.setText(kktemu::kOfdExchangeTable, 1, field, field % 2 ? "" : "line " + std::to_string(field));
    });
    EXPECT_EQ(task("ofdExchangeStatus"),
              R"({"errors":{"fn":{"code":32,"description":"Сообщение от Сервера ОФД не может быть принято"},)"
              R"("network":{"code":0,"description":"description"},"ofd":{"code":9,"description":"Неизвестная ошибка"}},)"
              R"("logs":["line 8","line 10","line 12","line 14","line 16"],)"
              R"("status":{"notSentCount":2,"notSentFirstDocDateTime":"14.12.26 09:58","notSentFirstDocNumber":11}})");
}

TEST_F(JapiInfo, NoPasswordEndsBeforeAnyCommandOfTheTask)
{
    start();
    ASSERT_EQ(kkt_driver::entry(R"({"type":"test"})"), "{}");
    // The commands of a bare connection, taken as the measure: a task refused for its password
    // must log exactly this list, with nothing of its own added.
    const auto connectionOnly = codesOf(*emu);
    for (const char *type :
         {"getDeviceInfo", "getDeviceStatus", "getFnStatus", "getFnInfo", "getRegistrationInfo", "ofdExchangeStatus"}) {
        // No password, a negative one and one that is not a number must be treated alike.
        for (const char *password : {"", R"(,"password":-1)", R"(,"password":"abc")"}) {
            emu->clearLog();
            EXPECT_EQ(kkt_driver::entry(R"({"type":")" + std::string(type) + "\"" + password + "}"),
                      R"({"code":32769,"message":"no password found","status":"failed"})")
                << type << password;
            EXPECT_EQ(codesOf(*emu), connectionOnly) << type << password;
        }
    }
}

TEST_F(JapiInfo, DeviceTextThatIsNotUtf8)
{
    // The byte 0xFF cannot occur in UTF-8. The value reaches the answer unconverted, and
    // serializing it throws, which turns the whole answer into the system error.
    start([](kktemu::State &s) { s.fn.registrationTags[{1, 1018}] = tlvBlock(1018, {'7', 0xFF, '1'}); });
    EXPECT_EQ(task("getRegistrationInfo"), R"({"code":32775,"message":"system error","status":"failed"})");
    // The failure comes after the reading, and the link must be closed even so.
    EXPECT_TRUE(linkClosedAfterLastCommand(*emu));
}

} // namespace
