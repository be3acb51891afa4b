// Text from data turned into a register field's text: cleaned, kept whole
// with "?" for what the code page lacks, cut to a limit at a character
// boundary, and the shortened fields of a task named for its answer.
#include <QJsonArray>
#include <QTest>

#include "kkt/device/registertext.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/receiptitems.h"
#include "kkt/tasks/tasks.h"

using Kkt::RegisterText::CodePage;

namespace {

// Adds nothing to the base sale, so the texts in it are those the test sets itself.
class RegisterTextSale : public Kkt::BaseSellTask
{
public:
    RegisterTextSale() = default;
};

} // namespace

class TstRegisterText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void field_data();
    void field();
    void printedLinesKeepTheirBreaks();
    void shortenedFieldsOfATask();
    void warningsJoinTheAnswer();
};

void TstRegisterText::field_data()
{
    // Each row goes through both code pages. A limit of 0 means no limit: those rows expect the
    // whole text back and no cut reported.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("windows1251");
    QTest::addColumn<QString>("unicode");
    QTest::addColumn<bool>("shortened");
    // The emoji takes two UTF-16 units but becomes one "?", since replacement works on whole
    // characters.
    QTest::newRow("emoji") << QStringLiteral("Пицца 🍕 ok") << 0 << QStringLiteral("Пицца ? ok")
                           << QStringLiteral("Пицца 🍕 ok") << false;
    QTest::newRow("outside Windows-1251") << QStringLiteral("Crème ā 中 ş ok") << 0 << QStringLiteral("Cr?me ? ? ? ok")
                                          << QStringLiteral("Crème ā 中 ş ok") << false;
    QTest::newRow("Windows-1251 signs") << QStringLiteral("№ € «ё» — ok") << 0 << QStringLiteral("№ € «ё» — ok")
                                        << QStringLiteral("№ € «ё» — ok") << false;
    // NUL, 0x17, the tab and 0x7F each become one space, and so does "\r\n" as a pair. The space
    // at the end stays: the result isn't trimmed.
    QTest::newRow("control bytes") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0x17)
                                          + QStringLiteral("c\r\nd\te") + QChar(0x7F)
                                   << 0 << QStringLiteral("a b c d e ") << QStringLiteral("a b c d e ") << false;
    // Half of a surrogate pair is no character in either code page, so even Unicode gets "?".
    QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << 0
                                    << QStringLiteral("a?b") << QStringLiteral("a?b") << false;
    // Quotes, brackets and ampersands pass unchanged: field() neither escapes nor removes markup.
    QTest::newRow("command-like text") << QStringLiteral("X'/><DO CHECK='CANCEL'/> \"q\" <b> & <i>") << 64
                                       << QStringLiteral("X'/><DO CHECK='CANCEL'/> \"q\" <b> & <i>")
                                       << QStringLiteral("X'/><DO CHECK='CANCEL'/> \"q\" <b> & <i>") << false;
    QTest::newRow("300 characters") << QString(300, QChar(0x0416)) << 64 << QString(64, QChar(0x0416))
                                    << QString(64, QChar(0x0416)) << true;
    // A text that just fits isn't reported; the flag needs at least one character over the limit.
    QTest::newRow("exactly the limit") << QString(128, QLatin1Char('x')) << 128 << QString(128, QLatin1Char('x'))
                                       << QString(128, QLatin1Char('x')) << false;
    // The limit counts characters: "ab🍕" is three of them but four UTF-16 units. A cut after three
    // units would split the emoji.
    QTest::newRow("emoji at the limit") << QStringLiteral("ab🍕🍕") << 3 << QStringLiteral("ab?")
                                        << QStringLiteral("ab🍕") << true;
}

void TstRegisterText::field()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, windows1251);
    QFETCH(QString, unicode);
    QFETCH(bool, shortened);
    // Starting from the opposite value proves that field() writes the flag in both cases, not just
    // when it cuts.
    bool cut = !shortened;
    QCOMPARE(Kkt::RegisterText::field(text, limit, CodePage::Windows1251, &cut), windows1251);
    QCOMPARE(cut, shortened);
    cut = !shortened;
    QCOMPARE(Kkt::RegisterText::field(text, limit, CodePage::Unicode, &cut), unicode);
    QCOMPARE(cut, shortened);
}

void TstRegisterText::printedLinesKeepTheirBreaks()
{
    QCOMPARE(Kkt::RegisterText::printedLines(QStringLiteral("a\r\nb\rc\nd") + QChar(0x1B) + QStringLiteral("🍕"),
                                             CodePage::Windows1251),
             (QStringList{"a", "b", "c", "d ?"}));
    // Empty text is one empty line, not an empty list.
    QCOMPARE(Kkt::RegisterText::printedLines(QString(), CodePage::Unicode), QStringList{QString()});
}

void TstRegisterText::shortenedFieldsOfATask()
{
    RegisterTextSale sale;
    sale.cashierName = QString(65, QLatin1Char('c'));
    auto *shortLine = new Kkt::ReceiptItem;
    shortLine->name = QString(128, QLatin1Char('n'));
    auto *longLine = new Kkt::ReceiptItem;
    // 129 characters, one of them an emoji of two UTF-16 units.
    longLine->name = QString(128, QLatin1Char('n')) + QStringLiteral("🍕");
    // The index in a reported name is the position in this list, whatever the item's kind.
    // items[0] isn't reported, as its 128 characters just fit.
    sale.items << shortLine << new Kkt::AttributeItem(QString(17, QLatin1Char('a'))) << longLine;
    sale.clientEmail = QString(65, QLatin1Char('e'));
    // Names come in a fixed order: cashier, items, then the client's contact.
    QCOMPARE(Kkt::RegisterText::shortenedFields(sale),
             (QStringList{"cashierName", "items[1].value", "items[2].name", "clientContact"}));
    // A family that sends no cashier with the task, and one that sends the
    // phone first.
    sale.clientPhone = QStringLiteral("+79001234567");
    // The 65-character e-mail is still set, but the 12-character phone is now the contact and
    // fits, so clientContact drops out.
    QCOMPARE(Kkt::RegisterText::shortenedFields(sale, false, true), (QStringList{"items[1].value", "items[2].name"}));

    Kkt::OpenShiftTask shift;
    // The control byte becomes a space and still counts, which makes 65 characters against a limit
    // of 64.
    shift.cashierName = QString(64, QLatin1Char('c')) + QChar(0x17);
    QCOMPARE(Kkt::RegisterText::shortenedFields(shift), QStringList{"cashierName"});
    // These 64 letters would be 128 bytes in UTF-8; the limit is in characters, so nothing is
    // shortened.
    shift.cashierName = QString(64, QChar(0x0416));
    QCOMPARE(Kkt::RegisterText::shortenedFields(shift), QStringList());
}

void TstRegisterText::warningsJoinTheAnswer()
{
    const QJsonObject warnings{{"textShortened", QJsonArray{"cashierName"}}};
    const QJsonDocument answer(QJsonObject{{"fiscalParams", QJsonObject{{"total", 1}}},
                                           {"warnings", QJsonObject{{"signUnknown", true}}}});
    // The two "warnings" objects are merged key by key: signUnknown survives next to
    // textShortened, and the rest of the answer is untouched.
    QCOMPARE(Kkt::RegisterText::withWarnings(answer, warnings).object(),
             (QJsonObject{{"fiscalParams", QJsonObject{{"total", 1}}},
                          {"warnings", QJsonObject{{"signUnknown", true}, {"textShortened", QJsonArray{"cashierName"}}}}}));
    // An empty document becomes an object, so warnings aren't lost when the register sent no
    // answer.
    QCOMPARE(Kkt::RegisterText::withWarnings(QJsonDocument(), warnings).object(), (QJsonObject{{"warnings", warnings}}));
    QCOMPARE(Kkt::RegisterText::withWarnings(answer, QJsonObject()), answer);
    const QJsonDocument list(QJsonArray{1});
    // An array has no place for a "warnings" key and comes back as it was, without them.
    QCOMPARE(Kkt::RegisterText::withWarnings(list, warnings), list);
}

QTEST_GUILESS_MAIN(TstRegisterText)
#include "tst_registertext.moc"
