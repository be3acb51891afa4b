/*
 * Feeds answer texts to the interpreter context and checks the verdict it gives for a code at a
 * price. Creation refuses an answer that is not a JSON object with an integer code of 0, while
 * defects deeper inside surface later as a verdict plus a level-3 line. The small builders
 * assemble an answer from entries and field fragments, and the fixture's verdict() makes a
 * context, asks once and returns the reason. A final test covers the reason texts and the error
 * category that carries them.
 */
#include "dapi/dapi_internal.h"
#include "dapihandles.h"
#include "dapilog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kkttest::DapiLog;

namespace {

using Root = kkttest::DapiRoot;
using Interpreter = kkttest::DapiInterpreter;

class DapiInterpreter : public ::testing::Test
{
protected:
    DapiInterpreter()
        : root(dapi_fr_init(nullptr, &DapiLog::callback, &log))
    {
        // Removes the line from dapi_fr_init, so tests start with an empty log.
        log.clear();
    }

    // Passes the size explicitly, so an empty text or one containing a NUL arrives as it is.
    Interpreter make(const std::string &text)
    {
        return Interpreter(dapi_crpt_interpreter_ctx_make(root.get(), text.data(), text.size()));
    }

    // Asks a fresh interpreter for one code. The value -100 lies outside the verdicts in use, so
    // it marks a context that was not created or a reason that was not written.
    std::int64_t verdict(const std::string &answer, const std::string &code, std::int64_t price = 0)
    {
        auto interpreter = make(answer);
        EXPECT_NE(interpreter, nullptr) << log.dump();
        if (!interpreter)
            return -100;
        std::int64_t reason = -100;
        // The return value of 0 says that the call worked; a prohibited or unknown code is
        // reported through reason alone.
        EXPECT_EQ(dapi_crpt_interpreter_check_code(interpreter.get(), code.data(), code.size(), price, &reason), 0);
        return reason;
    }

    DapiLog log;
    Root root;
};

// A 29-character code whose positions 21..24 hold `price`.
std::string codeWithPrice(const std::string &price)
{
    // The prefix has 21 characters, so price starts at index 21. It must be exactly four
    // characters long for the total of 29 to hold.
    return "010460043993125621JgX" + price + "xxxx";
}

std::string answerWith(const std::string &entries)
{
    return R"({"code":0,"codes":[)" + entries + "]}";
}

// Joins cis and fields with a comma, which is left out when fields is empty. Both are pasted in
// unescaped: cis must not need JSON escapes, and fields must already be valid members.
std::string entry(const std::string &cis, const std::string &fields)
{
    return R"({"cis":")" + cis + "\"" + (fields.empty() ? "" : "," + fields) + "}";
}

const std::string kChecked = R"("found":true,"utilised":true,"verified":true,"sold":false,"isBlocked":false)";
// Initialised from kChecked, so it has to stay below it; constants in one file are initialised in
// order of definition.
const std::string kSellable = kChecked + R"(,"realizable":true)";

TEST_F(DapiInterpreter, RefusedAnswersGiveNoContext)
{
    struct Case
    {
        std::string text;
        std::string line;
    };
    const std::vector<Case> cases{
        {R"({"code":5,"description":"Неверный токен"})", "dapi_crpt_interpreter_ctx_make json is not valid: Неверный токен"},
        {R"({"code":5})", "dapi_crpt_interpreter_ctx_make answer code bad"},
        {R"({"codes":[]})", "dapi_crpt_interpreter_ctx_make answer code bad"},
        {R"({"code":"0"})", "dapi_crpt_interpreter_ctx_make answer code bad"},
        {"[1,2]", "dapi_crpt_interpreter_ctx_make json is not an object"},
        {R"({"code":0,})", "dapi_crpt_interpreter_ctx_make invalid json: "},
        {"", "dapi_crpt_interpreter_ctx_make invalid json: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Several cases expect the same line, so one left from the previous round would hide a
        // missing one.
        log.clear();
        EXPECT_EQ(make(c.text), nullptr);
        EXPECT_EQ(log.levelOf(c.line), 4) << log.dump();
    }
    // The text is a valid answer of exactly 10 bytes, which leaves the null parent as the reason
    // for the refusal.
    EXPECT_EQ(dapi_crpt_interpreter_ctx_make(nullptr, "{\"code\":0}", 10), nullptr);
}

struct VerdictCase
{
    const char *name;
    std::string answer;
    std::string code;
    std::int64_t price;
    std::int64_t verdict;
    std::string line; // a level-3 line expected, or empty
};

TEST_F(DapiInterpreter, Verdicts)
{
    const std::string c = "0104600439931256215MMd8tq";
    const std::string g3 = R"("groupIds":[3])";
    // The price is read as four base-80 digits with A as 0 and B as 1, so AAAB is 1: asking with 1
    // gives verdict 0, with 2 gives 7. The highest digit in use below is ? as 79, and b9!? comes
    // to 14219439.
    const std::string aaab = codeWithPrice("AAAB");
    // The checks run in a fixed order and the first one that prohibits decides: utilised 1,
    // verified 2, sold 3, isBlocked 4, then the group rules with 5 to 7. A missing key does not
    // have one common effect: without found the verdict is -1, without isBlocked the checks go on.
    // For groups [3,8] the price of 99 is ignored and the result is 0, while group 3 alone
    // compares it.
    const std::vector<VerdictCase> cases{
        {"no codes key", R"({"code":0})", c, 0, -1, "wrong codes key"},
        {"codes not an array", R"({"code":0,"codes":{}})", c, 0, -1, "wrong codes key"},
        {"code not listed", answerWith(entry("other", kSellable + R"(,"groupIds":[])")), c, 0, -1, ""},
        {"may be sold", answerWith(entry(c, kSellable + R"(,"groupIds":[1])")), c, 0, 0, ""},
        {"found false, no utilised", answerWith(entry(c, R"("found":false)")), c, 0, 1,
         "'utilised' key not valid for code: " + c},
        {"no found", answerWith(entry(c, R"("utilised":true)")), c, 0, -1, "'found' key not valid for code: " + c},
        {"not utilised", answerWith(entry(c, R"("found":true,"utilised":false)")), c, 0, 1, ""},
        {"not verified", answerWith(entry(c, R"("found":true,"utilised":true,"verified":false)")), c, 0, 2, ""},
        {"sold", answerWith(entry(c, R"("found":true,"utilised":true,"verified":true,"sold":true)")), c, 0, 3, ""},
        {"blocked", answerWith(entry(c, R"("found":true,"utilised":true,"verified":true,"sold":false,"isBlocked":true)")),
         c, 0, 4, ""},
        {"no isBlocked goes on",
         answerWith(entry(c, R"("found":true,"utilised":true,"verified":true,"sold":false,"realizable":true,"groupIds":[])")),
         c, 0, 0, "'isBlocked' key not valid for code: " + c},
        {"groupIds not an array", answerWith(entry(c, kSellable + R"(,"groupIds":3)")), c, 0, -1,
         "'groupIds' key not valid for code: " + c},
        {"group 3 not realizable", answerWith(entry(aaab, kChecked + R"(,"realizable":false,)" + g3)), aaab, 1, 5,
         "'grayZone' key not valid for code: " + aaab},
        {"group 3 gray zone goes on to the price",
         answerWith(entry(aaab, kChecked + R"(,"realizable":false,"grayZone":true,)" + g3)), aaab, 2, 7, ""},
        {"group 8 expired", answerWith(entry(c, kSellable + R"(,"groupIds":[8],"expireDate":"2020-01-01T00:00:00.000Z")")),
         c, 0, 6, ""},
        {"group 15 not expired",
         answerWith(entry(c, kSellable + R"(,"groupIds":[15],"expireDate":"2999-01-01T00:00:00.000Z")")), c, 0, 0, ""},
        {"group 8 without expireDate ignores the group-3 price",
         answerWith(entry(aaab, kSellable + R"(,"groupIds":[3,8],"grayZone":false)")), aaab, 99, 0,
         "'expireDate' key not valid for code, ignore expire date check: " + aaab},
        {"group 3 code of 25 characters", answerWith(entry(c, kSellable + "," + g3 + R"(,"grayZone":false)")), c, 0, -1,
         "is_allowed_for_sale: unable to get minimal retail price from barcode: " + c},
        {"price AAAB at 1", answerWith(entry(aaab, kSellable + "," + g3 + R"(,"grayZone":false)")), aaab, 1, 0, ""},
        {"price AAAB at 2", answerWith(entry(aaab, kSellable + "," + g3 + R"(,"grayZone":false)")), aaab, 2, 7, ""},
        {"price digits from the whole alphabet",
         answerWith(entry(codeWithPrice("b9!?"), kSellable + "," + g3 + R"(,"grayZone":false)")), codeWithPrice("b9!?"),
         ((27 * 80 + 61) * 80 + 62) * 80 + 79, 0, ""},
        {"price character outside the alphabet",
         answerWith(entry(codeWithPrice("AA#B"), kSellable + "," + g3 + R"(,"grayZone":false)")), codeWithPrice("AA#B"),
         1, -1, "unable to get minimal retail price from barcode"},
        {"first entry decides",
         answerWith(entry(c, R"("found":false,"utilised":false)") + "," + entry(c, kSellable + R"(,"groupIds":[])")), c,
         0, 1, ""},
        {"cis compared by length too", answerWith(entry(c + "X", kSellable + R"(,"groupIds":[])")), c, 0, -1, ""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        log.clear();
        EXPECT_EQ(verdict(k.answer, k.code, k.price), k.verdict) << log.dump();
        // An empty line means that nothing is asserted about the log, not that it has to be
        // silent.
        if (!k.line.empty())
            EXPECT_EQ(log.levelOf(k.line), 3) << log.dump();
    }
}

TEST_F(DapiInterpreter, ACodeWithAnEmbeddedNulIsComparedByItsLength)
{
    // The explicit length of 4 keeps the bytes behind the NUL; built from the pointer alone, the
    // string would be just "01".
    const std::string code("01\0x", 4);
    std::string answer = answerWith(R"({"cis":"01\u0000x",)" + kSellable + R"(,"groupIds":[]})");
    EXPECT_EQ(verdict(answer, code), 0) << log.dump();
    // Matches the listed code up to the NUL, so a comparison that stopped there would wrongly find
    // it.
    EXPECT_EQ(verdict(answer, "01"), -1);
}

TEST(DapiReasons, TextsAndCategory)
{
    using Category = dapi_crpt_interpreter_context::case_of_prohibition_category;
    EXPECT_STREQ(Category::reason_text(-1), "Нет такого кода");
    EXPECT_STREQ(Category::reason_text(0), "Кк");
    EXPECT_STREQ(Category::reason_text(6), "Продажа товара с истекшим сроком годности");
    // The value after the last known reason, 7, gets the fallback text.
    EXPECT_STREQ(Category::reason_text(8), "Неизвестная причина");
    // The leading space belongs to the stored text, and only the beginning is compared.
    EXPECT_EQ(std::string(Category::reason_text(4)).rfind(" Продажа товара, заблокированного", 0), 0u);
    const auto &category = dapi_crpt_interpreter_context::category();
    EXPECT_STREQ(category.name(), "case_of_prohibition_error_category");
    // message() returns a std::string, so this compares characters and not pointers.
    EXPECT_EQ(category.message(7), Category::reason_text(7));
    EXPECT_TRUE(boost::system::error_code(3, category).failed());
    EXPECT_FALSE(boost::system::error_code(0, category).failed());
}

} // namespace
