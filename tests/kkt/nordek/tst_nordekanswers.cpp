/*
 * Checks how Nordek answer text becomes values, with no device or link involved: attribute and tag
 * extraction, error numbers to texts, sorting raw bytes into success or error, and building fiscal
 * data from a sale's answer. The methods ending in _data fill tables that Qt Test runs row by row
 * through the method of the same name without the suffix. Expected values are written out
 * literally, so a change in parsing shows up as a named row.
 */
#include <QDateTime>
#include <QJsonObject>
#include <QTest>

#include "kkt/device/kktfamilies.h"
#include "kkt/nordek/nordekanswerparser.h"
#include "kkt/nordek/nordekdriver.h"
#include "kkt/nordek/nordekexception.h"
#include "kkt/nordek/nordekparserhelper.h"

using Nordek::NordekParserHelper;

class TstNordekAnswers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void attributes_data();
    void attributes();
    void tags();
    void errorTexts();
    void answerClassification_data();
    void answerClassification();
    void saleAnswer();
    void saleAnswerDates();
    void familyParser();
};

void TstNordekAnswers::attributes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("isNull");
    QTest::newRow("apostrophes") << "CHECK" << "<OK CHECK='12' FD='3'/>" << "12" << false;
    QTest::newRow("double quotes") << "CHECK" << "<OK CHECK=\"12\"/>" << "12" << false;
    // Either quote sign ends the value, even when the other one opened it.
    QTest::newRow("mixed quotes") << "FD" << "<OK FD='7\"/>" << "7" << false;
    QTest::newRow("no quotes") << "CHECK" << "<OK CHECK=12/>" << QString() << true;
    // A match needs only the end of the attribute's name, so asking for ST reads the 5 that
    // belongs to FIRST.
    QTest::newRow("end of a longer name") << "ST" << "<OK FIRST='5'/>" << "5" << false;
    QTest::newRow("empty value") << "FP" << "<OK FP=''/>" << "" << false;
    QTest::newRow("missing") << "FP" << "<OK CHECK='1'/>" << QString() << true;
}

void TstNordekAnswers::attributes()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(bool, isNull);
    const QString got = NordekParserHelper::extractAttribute(name, text);
    // Null and empty are compared apart because QString treats them as equal: the second
    // comparison alone could not tell a missing attribute from one present with an empty value,
    // such as FP='' in the table.
    QCOMPARE(got.isNull(), isNull);
    QCOMPARE(got, value);
}

void TstNordekAnswers::tags()
{
    QCOMPARE(NordekParserHelper::extractTag("T1048", "<OK><T1048>A&quot;B</T1048></OK>"), QStringLiteral("A\"B"));
    // An opening tag that carries an attribute is not matched, and the result is null rather than
    // empty.
    QVERIFY(NordekParserHelper::extractTag("T1048", "<OK><T1048 X='1'>A</T1048></OK>").isNull());
    QVERIFY(NordekParserHelper::extractTag("T1009", "<OK><T1009><X/></T1009></OK>").isNull());
    QVERIFY(NordekParserHelper::extractTag("T1046", "<OK/>").isNull());
}

void TstNordekAnswers::errorTexts()
{
    QCOMPARE(Nordek::Exception::parseError(0), QStringLiteral("Нет ошибок"));
    QCOMPARE(Nordek::Exception::parseError(9), QStringLiteral("Неизвестная ошибка"));
    QCOMPARE(Nordek::Exception::parseError(-1), QStringLiteral("Неизвестная ошибка"));
    QCOMPARE(Nordek::Exception::parseError(95), QStringLiteral("Устройство печати занято…"));
    QCOMPARE(Nordek::Exception::parseError(12),
             QStringLiteral("Ошибка ФН при выдаче команды \"Начать отчет о регистрации\""));
    QCOMPARE(Nordek::Exception::parseError(462), QStringLiteral("В реквизите 2007 содержится КМ, который ранее не проверялся в ФН"));
    QCOMPARE(Nordek::Exception::parseError(608), QStringLiteral("Общая ошибка работы с ОКП"));
    // The table's rows: 197 numbers between 0 and 608, none above.
    int rows = 0;
    // The scan runs past both ends of the table, so a row added above 608 or below 0 changes the
    // count too.
    for (int code = -5; code <= 1000; ++code) {
        if (Nordek::Exception::parseError(code) != QStringLiteral("Неизвестная ошибка"))
            ++rows;
    }
    QCOMPARE(rows, 197);
    // Numbers missing between existing rows, plus 609, the first one past the last row.
    for (const int gap : {85, 93, 146, 199, 211, 400, 406, 415, 449, 507, 603, 609})
        QCOMPARE(Nordek::Exception::parseError(gap), QStringLiteral("Неизвестная ошибка"));
}

void TstNordekAnswers::answerClassification_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("answer");
    QTest::newRow("ok keeps doubled apostrophes") << QByteArray("<OK NAME='a''b'/>") << 0 << QString() << "<OK NAME='a''b'/>";
    QTest::newRow("error number") << QByteArray("<ERROR No='12'/>") << 12 << "error" << "<ERROR No='12'/>";
    QTest::newRow("error without number") << QByteArray("<ERROR/>") << 1 << "error" << "<ERROR/>";
    // Never 0: an answer that is not "<OK" never reads as success.
    QTest::newRow("number not decimal") << QByteArray("<ERROR No='x'/>") << 1 << "error" << "<ERROR No='x'/>";
    QTest::newRow("number zero") << QByteArray("<ERROR No='0'/>") << 1 << "error" << "<ERROR No='0'/>";
    QTest::newRow("short") << QByteArray("<O") << 1 << "error" << "<O";
    QTest::newRow("neither") << QByteArray("<BUSY/>") << 1 << "error" << "<BUSY/>";
    // A refusal's text has its apostrophes undoubled, a''b to a'b, while the success in the first
    // row keeps a''b as received.
    QTest::newRow("refusal apostrophes undoubled") << QByteArray("<ERROR No='5' T='a''b'/>") << 5 << "error" << "<ERROR No='5' T='a'b'/>";
    // The raw bytes are Windows-1251, so this row fails if the answer is decoded in another
    // encoding.
    QTest::newRow("cyrillic") << Nordek::IDriver::toWindows1251(QStringLiteral("<OK NAME='Ромашка'/>")) << 0 << QString()
                              << "<OK NAME='Ромашка'/>";
}

void TstNordekAnswers::answerClassification()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, code);
    QFETCH(QString, error);
    QFETCH(QString, answer);
    const Nordek::IDriver::NordekAnswer got = Nordek::IDriver::classify(raw);
    QCOMPARE(got.errorCode, code);
    QCOMPARE(got.error, error);
    QCOMPARE(got.answer, answer);
}

void TstNordekAnswers::saleAnswer()
{
    Nordek::AnswerParser parser;
    const QString text = QStringLiteral("<OK CHECK='99'/>") + QChar(0x03) + QChar(0x1F)
                         + QStringLiteral("  <OK CHECK='7' TOTAL='15000' FD='301' FP='''1234567890''' DATE='2026-03-01' "
                                          "TIME='12:30:15'/>\x05");
    const SellAnswerData data = parser.sellAnswereParser(QJsonObject{{"xml", text}});
    // The first part that holds the receipt's answer decides.
    QCOMPARE(data.receiptNumber, 99);

    // The part before the 0x03 character is a plain success with no receipt data, so it is passed
    // over and the part after it is read.
    const QString second = QStringLiteral("<OK/> ") + QChar(0x03)
                           + QStringLiteral("<OK CHECK='7' TOTAL='15000' FD='301' FP='1234567890' DATE='2026-03-01' TIME='12:30:15'/>");
    const SellAnswerData read = parser.sellAnswereParser(QJsonObject{{"xml", second}});
    QCOMPARE(read.receiptNumber, 7);
    QCOMPARE(read.total, 15000.0);
    QCOMPARE(read.documentNumber, 301);
    QCOMPARE(read.fiscalSign, QStringLiteral("1234567890"));
    // Built from a date and time without a zone, hence local time, so the expected value follows
    // the time zone of the machine that runs the test.
    QCOMPARE(read.dateTime, QDateTime(QDate(2026, 3, 1), QTime(12, 30, 15)).toSecsSinceEpoch());
    QCOMPARE(read.shiftNumber, 0);

    // The receipt's own answer after earlier ones in the same part.
    const SellAnswerData joined = parser.sellAnswereParser(
        QJsonObject{{"xml", QStringLiteral("<OK TOTAL='1'/> <OK CHECK='8' TOTAL='2500'/> <OK/> ")}});
    QCOMPARE(joined.receiptNumber, 8);
    QCOMPARE(joined.total, 2500.0);

    // Without a date in the answer the parser takes the present time. The bound is read before the
    // call, so it holds even when the second changes in between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const SellAnswerData none = parser.sellAnswereParser(QJsonObject{{"xml", "<OK/>"}});
    QVERIFY(none.dateTime >= before);
    QCOMPARE(none.receiptNumber, 0);
    QCOMPARE(none.documentNumber, 0);
    QVERIFY(none.fiscalSign.isEmpty());
    // A JSON number where the answer text belongs counts as no answer and leaves the receipt
    // number 0.
    QCOMPARE(parser.sellAnswereParser(QJsonObject{{"xml", 5}}).receiptNumber, 0);
}

void TstNordekAnswers::saleAnswerDates()
{
    Nordek::AnswerParser parser;
    const SellAnswerData minutes =
        parser.sellAnswereParser(QJsonObject{{"xml", "<OK CHECK='1' DATE='2026-03-01' TIME='12:30'/>"}});
    QCOMPARE(minutes.dateTime, QDateTime(QDate(2026, 3, 1), QTime(12, 30)).toSecsSinceEpoch());
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // A date without a time is not half used: the present time is taken instead of that day's
    // midnight.
    const SellAnswerData noTime = parser.sellAnswereParser(QJsonObject{{"xml", "<OK CHECK='1' DATE='2026-03-01'/>"}});
    QVERIFY(noTime.dateTime >= before);
    // Numbers are all or nothing: 99999999999 does not fit a 32-bit int, and 12a gives 0, not 12.
    const SellAnswerData badNumber =
        parser.sellAnswereParser(QJsonObject{{"xml", "<OK CHECK='99999999999' TOTAL='x' FD='12a'/>"}});
    QCOMPARE(badNumber.receiptNumber, 0);
    QCOMPARE(badNumber.total, 0.0);
    QCOMPARE(badNumber.documentNumber, 0);
}

void TstNordekAnswers::familyParser()
{
    // Taken from the family list by device type and used through the common interface, which
    // proves that the type is tied to a parser that reads Nordek answers.
    const std::unique_ptr<IKktAnswereParser> parser = Kkt::DeviceFamilies::parser(Kkt::IDevice::Nordek);
    QVERIFY(parser);
    QCOMPARE(parser->sellAnswereParser(QJsonObject{{"xml", "<OK CHECK='4'/>"}}).receiptNumber, 4);
}

// Runs under QCoreApplication, so no display is needed. The moc include must follow because a
// class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TstNordekAnswers)
#include "tst_nordekanswers.moc"
