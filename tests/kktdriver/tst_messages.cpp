#include "logcapture.h"
#include "subprocess.h"
#include "ng_tools/logging.h"
#include "tarnek/classiclog.h"
#include "tarnek/messages.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <unistd.h>
#include <fstream>

using namespace tarnek;

namespace {

TEST(MessageTables, RowCounts)
{
    EXPECT_EQ(englishConfigMessages().size(), 15u);
    EXPECT_EQ(russianConfigMessages().size(), 15u);
    EXPECT_EQ(englishModeNames().size(), 30u);
    EXPECT_EQ(russianModeNames().size(), 30u);
    EXPECT_EQ(englishSubmodeNames().size(), 6u);
    EXPECT_EQ(russianSubmodeNames().size(), 6u);
    EXPECT_EQ(englishFnErrors().size(), 42u);
    EXPECT_EQ(russianFnErrors().size(), 27u);
    EXPECT_EQ(russianDeviceErrors().size(), 120u);
    EXPECT_EQ(englishErrors().size(), 233u);
    EXPECT_EQ(russianErrors().size(), 233u);
    EXPECT_EQ(englishCommandNames().size(), 210u);
    EXPECT_EQ(russianCommandNames().size(), 210u);
    EXPECT_EQ(englishCashRegisterNames().size(), 256u);
    EXPECT_EQ(russianCashRegisterNames().size(), 256u);
    for (const auto *table : {&englishErrors(), &russianErrors()}) {
        for (const auto &[code, text] : *table) {
            EXPECT_GE(code, -107);
            EXPECT_LE(code, 228);
            EXPECT_NE(text, nullptr);
        }
    }
    EXPECT_EQ(englishCommandNames(), russianCommandNames());
}

struct DescriptionCase
{
    int code;
    int language;
    std::string text;
};

TEST(ErrorDescription, LooksUpTheTablesInTheirOrder)
{
    const std::vector<DescriptionCase> cases{
        {0, 1, "Ошибок нет"},
        {0, 0, "No errors"},
        {3, 1, "Ошибка ФН"},
        {3, 0, "FN failure"},
        {8, 1, "Нет запрошенных данных"},
        {8, 0, "FS no requested data"},
        {10, 1, "Некорректная команда"},
        {10, 0, "Incorrect command"},
        {47, 1, "Таймаут обмена с ФН"},
        {47, 0, "EKLZ not answered"},
        {61, 1, "Смена не открыта – операция невозможна"},
        {61, 0, "Shift is closed. Command is invalid"},
        {160, 1, "Запрещена работа с маркированным товарами"},
        {160, 0, "Marking items processing disallowed"},
        {-8, 1, "Неопознанная ошибка"},
        {-8, 0, "Unknown error"},
        {-103, 1, "Товар с этим КМ уже продан"},
        {-103, 0, "Already sold"},
        {91, 0, "Charges range overflow"},
        {91, 1, "Переполнение диапазона надбавок"},
        {229, 1, "Неопознанная ошибка"},
        {229, 0, "Unknown error"},
        {300, 0, "Unknown error"},
        {-200, 1, "Неопознанная ошибка"},
        {-30, 0, "Unknown error"},
        {3, 2, "FN failure"},
        {-103, 2, "Already sold"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorDescription(c.code, c.language), c.text) << c.code << " in " << c.language;
    const std::string one = errorDescription(1, 1);
    EXPECT_EQ(one, std::string(russianErrors().at(1)) + " ");
    EXPECT_EQ(errorDescription(1, 0), std::string("Unknown command or unknown parameters"));
    // The same static text every time.
    EXPECT_EQ(errorDescription(47, 0), errorDescription(47, 0));
}

TEST(Names, CommandsModesAndSubmodes)
{
    for (int language : {0, 1}) {
        EXPECT_STREQ(commandName(0x10, language), "Короткий запрос состояния");
        EXPECT_STREQ(commandName(0xFF01, language), "Запрос статуса ФН");
    }
    EXPECT_STREQ(commandName(0x04, 0), "Unknown command");
    EXPECT_STREQ(commandName(0x04, 1), "Неизвестная команда");
    EXPECT_STREQ(commandName(0x04, 2), "Unknown command");

    EXPECT_STREQ(deviceModeName(0x18, 0), "Opened document: buy");
    EXPECT_STREQ(deviceModeName(0x18, 1), "Открытый документ: покупка");
    EXPECT_STREQ(deviceModeName(0x19, 0), "Unknown device mode");
    EXPECT_STREQ(deviceModeName(0x19, 1), "Неизвестный режим");
    EXPECT_STREQ(deviceModeName(2, 0), "Day opened, day not exeed 24 hours");
    EXPECT_STREQ(deviceSubmodeName(1, 0), "Passive parer absence");
    EXPECT_STREQ(deviceSubmodeName(1, 1), "Пассивное отсутствие бумаги");
    EXPECT_STREQ(deviceSubmodeName(6, 1), "'Неизвестный подрежим устройства");
    EXPECT_STREQ(deviceSubmodeName(6, 0), "Unknown device advanced mode");
}

struct CashCase
{
    int number;
    int language;
    std::string text;
};

TEST(Names, CashRegisters)
{
    const std::vector<CashCase> cases{
        {0, 0, "Sales accumulation in 1 department in receipt"},
        {0, 1, "Накопление продаж в 1 отдел в чеке"},
        {63, 0, "Buys refund accumulation in 16 department in receipt"},
        {64, 0, "Discounts accumulation from sales in receipt"},
        {64, 1, "Накопление скидок с продаж в чеке"},
        {69, 0, "Charges accumulation on buys in receipt"},
        {69, 1, "Накопление надбавок на покупок в чеке"},
        {68, 1, "Накопление надбавок на продажи в чеке"},
        {74, 0, "Cash payment accumulation of sale refunds in receipt"},
        {74, 1, "Накопление оплат возврата продаж наличными в чеке"},
        {87, 0, "Payment type 4 accumulation of buy refunds in receipt"},
        {87, 1, "Накопление оплат возврата покупок видом оплаты 4 в чеке"},
        {103, 0, "Tax D turnover of buy refunds in receipt in receipt"},
        {103, 1, "Оборот по налогу Г с возврата покупок в чеке"},
        {119, 0, "Tax D accumulations of buy refunds in receipt"},
        {119, 1, "Накопления по налогу Г с возврата покупок в чеке"},
        {120, 0, "Cash total in ECR at receipt closing moment"},
        {121, 1, "Накопление продаж в 1 отдел в смене"},
        {185, 0, "Discounts accumulation on sales in day"},
        {195, 0, "Cash payment accumulation of sale refunds day"},
        {195, 1, "Накопление оплат возврата продаж наличными в смене"},
        {209, 0, "Tax A turnover of sales in day"},
        {209, 1, "Оборот по налогу А с продаж в смене"},
        {248, 0, "buy refunds total in day from EJ"},
        {255, 1, "Описание недоступно"},
        {256, 0, "Unknown error"},
        {256, 1, "Неопознанная ошибка"},
        {-1, 0, "Unknown error"},
        {-1, 1, "Неопознанная ошибка"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cashRegisterName(c.number, c.language), c.text) << c.number << " in " << c.language;
}

TEST(ConfigMessages, FormatsTheOneArgument)
{
    EXPECT_EQ(formatConfigMessage(10, 1, "TagID"), "Неверное значение свойства TagID");
    EXPECT_EQ(formatConfigMessage(10, 0, "TagID"), "Invalid property TagID");
    EXPECT_EQ(formatConfigMessage(10, 2, "TagID"), "Invalid property TagID");
    EXPECT_EQ(formatConfigMessage(6, 1, "???"), "Осутствует/некорректный таймаут `???`");
    EXPECT_EQ(formatConfigMessage(99, 1, "x"), "Неопознанная ошибка");
    EXPECT_EQ(formatConfigMessage(99, 0, "x"), "Unknown error");
    EXPECT_EQ(formatConfigMessage(7, 1, "x"), "Не реализовано ");
    const char counted[] = {'T', 'a', 'g', 'I', 'D', 'X'};
    EXPECT_EQ(formatConfigMessage(10, 0, counted, 5), "Invalid property TagID");
    // A braces text in the argument is data, not format.
    EXPECT_EQ(formatConfigMessage(9, 0, "{}"), "Unknown tag {}");
    EXPECT_THROW(formatConfigMessage(14, 0, "1"), fmt::format_error);
    EXPECT_EQ(fmt::format(fmt::runtime(russianConfigMessages().at(14)), 1, 5), "1,05");
}

TEST(Language, DecisionOfTheVariableAndOfTheLocaleName)
{
    EXPECT_EQ(languageFromEnvironment("ru_RU.UTF-8"), 1);
    EXPECT_EQ(languageFromEnvironment("en_US"), 0);
    EXPECT_EQ(languageFromEnvironment("en-ru"), 1);
    EXPECT_EQ(languageFromEnvironment("EN"), std::nullopt);
    EXPECT_EQ(languageFromEnvironment("r"), std::nullopt);
    EXPECT_EQ(languageFromEnvironment(""), std::nullopt);
    EXPECT_EQ(languageFromEnvironment(nullptr), std::nullopt);
    EXPECT_EQ(languageFromLocaleName("Russian_Russia.1251"), 1);
    EXPECT_EQ(languageFromLocaleName("ru-RU"), 1);
    EXPECT_EQ(languageFromLocaleName("English_United States.1252"), 0);
    EXPECT_EQ(languageFromLocaleName("C"), 0);
}

// The language of a fresh process with exactly this environment.
std::string languageOf(const std::vector<std::string> &env, const std::vector<std::string> &steps = {"lang"})
{
    const auto result = kkttest::runProcess(kkttest::probeProgram(), steps, env, ".");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

TEST(Language, ChosenOncePerProcess)
{
    const std::vector<std::string> quiet{"TARNEK_LOG_PATH=/dev/null"};
    auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), quiet.begin(), quiet.end());
        return extra;
    };
    EXPECT_EQ(languageOf(with({"TARNEK_LANG=en-ru", "LANG=C"})), "1\n");
    EXPECT_EQ(languageOf(with({"TARNEK_LANG=ru_RU.UTF-8", "LANG=C"})), "1\n");
    EXPECT_EQ(languageOf(with({"TARNEK_LANG=en_US", "LANG=ru_RU.UTF-8"})), "0\n");
    EXPECT_EQ(languageOf(with({"LANG=C"})), "0\n");
    EXPECT_EQ(languageOf(with({"LANG=POSIX"})), "0\n");
    EXPECT_EQ(languageOf(with({})), "0\n");
    // Undecided values fall to the locale.
    EXPECT_EQ(languageOf(with({"TARNEK_LANG=EN", "LANG=C"})), "0\n");
    EXPECT_EQ(languageOf(with({"TARNEK_LANG=r", "LANG=C"})), "0\n");
    // A locale that cannot be made gives Russian.
    EXPECT_EQ(languageOf(with({"LANG=xx_NOWHERE.UTF-8"})), "1\n");
    EXPECT_EQ(languageOf(with({"TARNEK_LANG=EN", "LANG=xx_NOWHERE.UTF-8"})), "1\n");
    // A later change of the variable changes nothing.
    EXPECT_EQ(languageOf(with({"TARNEK_LANG=en", "LANG=C"}), {"lang", "setlang", "ru", "lang"}), "0\n0\n");
}

TEST(ClassicLog, StartLinesAtInfo)
{
    kkttest::LogCapture capture;
    EXPECT_TRUE(startClassicLog());
    const auto texts = capture.textsOf("classic_tarnek");
    ASSERT_EQ(texts.size(), 3u) << capture.dump();
    EXPECT_EQ(texts[0], "classic_tarnek log start!");
    EXPECT_EQ(texts[1], "classic_tarnek version: 1.6.0.447");
    EXPECT_EQ(texts[2], "build date: 2026-04-07T15:57:02");
    for (const auto &record : capture.records())
        EXPECT_EQ(record.level, spdlog::level::info);
}

TEST(ClassicLog, StartLinesReachTheLogFile)
{
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("tarnek_classic_{}", ::getpid());
    std::filesystem::create_directories(dir);
    const auto path = (dir / "tarnek.log").string();
    const auto result =
        kkttest::runProcess(kkttest::probeProgram(), {"classiclog"}, {"TARNEK_LOG_PATH=" + path}, dir.string());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[classic_tarnek                  ] [I] classic_tarnek log start!"), std::string::npos)
        << text;
    EXPECT_NE(text.find("build date: 2026-04-07T15:57:02"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(DapiLogBridge, ChoosesTheLoggerByTheUserData)
{
    kkttest::LogCapture capture;
    const std::string text = "line {} with braces";
    dapiLogBridge(nullptr, 2, text.c_str(), text.size());
    spdlog::logger *none = nullptr;
    dapiLogBridge(&none, 3, "nobody's line", 7);
    auto own = ng_tools::getLogger("ci_0x1234");
    own->set_level(spdlog::level::trace);
    spdlog::logger *ownPointer = own.get();
    dapiLogBridge(&ownPointer, 1, "debug line", 10);
    dapiLogBridge(&ownPointer, 99, "clamped", 7);
    // Below the logger's level: dropped.
    dapiLogBridge(nullptr, 1, "dropped", 7);

    const auto declarative = capture.textsOf("declarative");
    ASSERT_EQ(declarative.size(), 1u) << capture.dump();
    EXPECT_EQ(declarative[0], "line {} with braces");
    const auto fallback = capture.textsOf("g_dapi_logger");
    ASSERT_EQ(fallback.size(), 1u) << capture.dump();
    EXPECT_EQ(fallback[0], "dapi: nobody'");
    const auto mine = capture.textsOf("ci_0x1234");
    ASSERT_EQ(mine.size(), 1u) << capture.dump();
    EXPECT_EQ(mine[0], "dapi: debug line");
    EXPECT_EQ(capture.count("clamped"), 0u);
    EXPECT_EQ(capture.count("dropped"), 0u);
    EXPECT_EQ(capture.find("debug line")->level, spdlog::level::debug);
}

} // namespace
