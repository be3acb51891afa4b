/*
 * Checks how Nordek::TaskBuilder turns register tasks into the ordered list of XML commands sent
 * to a Nordek register. Most tests fill a task, pass it to fromITask() or _sell(), and compare the
 * resulting texts exactly, so spelling, letter case, attribute order and command order are all
 * held fixed. The builder works without a device; where the bytes on the wire matter, a command is
 * also put through ComDriver::makeMessage(). Commands leave the builder as UTF-8 with double
 * quotes around filled-in values, and the driver's framing converts both.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include "../printing/printingtestdocument.h"
#include "kkt/nordek/nordekcomdriver.h"
#include "kkt/nordek/nordektaskbuilder.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/tasks.h"

using Nordek::Commands;

namespace {

// A receipt the test fills itself.
class NordekTestSale : public Kkt::BaseSellTask
{
public:
    // The defaults describe a full sale, which the builder writes as TYPE="1" and TAX="1". Tests
    // override only the fields they are about.
    NordekTestSale()
    {
        cashierName = QStringLiteral("Иванова А.");
        cashierInn = QStringLiteral("500100732259");
        type = TYPE_FULL;
        taxation = QStringLiteral("usn_income");
    }

    // Appends a goods line and returns it, so that a test can go on to set its marking or catering
    // fields. The total is rounded to a whole number: 10000 at a quantity of 0.333333333 gives
    // 3333. The default rate and measurement come out as Tax="1" and Unit="0".
    Kkt::ReceiptItem *addLine(const QString &name, qint64 price, double quantity, const QString &vat = QStringLiteral("vat20"),
                              int measurement = 796)
    {
        auto *line = new Kkt::ReceiptItem();
        line->name = name;
        line->price_amount = price;
        line->total_amount = qRound64(price * quantity);
        line->quantity = quantity;
        line->vat = vat;
        line->measurement_code = measurement;
        items << line;
        return line;
    }
};

// Makes a task of any kind with the cashier already set, which the shift commands need for their
// first line.
template<typename T>
QSharedPointer<T> nordekTask()
{
    auto task = QSharedPointer<T>::create();
    task->cashierName = QStringLiteral("Иванова А.");
    task->cashierInn = QStringLiteral("500100732259");
    return task;
}

// Decodes the commands for comparison with string literals, so a mismatch is printed as readable
// Cyrillic and not as bytes.
QStringList nordekTexts(const Commands &commands)
{
    QStringList out;
    for (const QByteArray &command : commands)
        out << QString::fromUtf8(command);
    return out;
}

} // namespace

class TstNordekTaskBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shiftsReportCashDrawer();
    void cash();
    void clock();
    void printing();
    void markingCodes();
    void customBodies();
    void kindsWithoutCommands();
    void valuesAreEscaped();
    void saleWithPhone();
    void saleContactsAndValues();
    void markedLinesAndIndustry();
    void payments();
    void correction();
    void textsAreCleanAndWithinLimits_data();
    void textsAreCleanAndWithinLimits();
};

void TstNordekTaskBuilder::shiftsReportCashDrawer()
{
    const Nordek::TaskBuilder builder;
    QCOMPARE(nordekTexts(builder.fromITask(nordekTask<Kkt::OpenShiftTask>(), 576)),
             (QStringList{"<SET CASHIER=\"Иванова А.\" INN=\"500100732259\"/>", "<Do SHIFT=\"OPEN\"/>", "<PRINT/>"}));
    QCOMPARE(nordekTexts(builder.fromITask(nordekTask<Kkt::CloseShiftTask>(), 576)),
             (QStringList{"<SET CASHIER=\"Иванова А.\" INN=\"500100732259\"/>", "<Do SHIFT=\"CLOSE\"/>", "<PRINT/>"}));
    // The X report and the cash drawer send no cashier command, although their tasks carry a
    // cashier as well.
    QCOMPARE(nordekTexts(builder.fromITask(nordekTask<Kkt::XReportTask>(), 576)),
             (QStringList{"<MAKE REPORT='X'/>", "<PRINT/>"}));
    QCOMPARE(nordekTexts(builder.fromITask(nordekTask<Kkt::OpenCashDrawTask>(), 576)), QStringList{"<DEVICE JOB='4'/>"});
}

void TstNordekTaskBuilder::cash()
{
    const Nordek::TaskBuilder builder;
    auto in = nordekTask<Kkt::CashInTask>();
    // The task holds an unsigned-looking amount and the builder adds the sign: 150000 paid in
    // becomes "+150000", and 500 paid out becomes "-500". Both travel inside a text document that
    // is opened, closed and then printed.
    in->sum = 150000;
    QCOMPARE(nordekTexts(builder.fromITask(in, 576)),
             (QStringList{"<DO CHECK='TXT'/>", "<Add CASH=\"+150000\"/>", "<DO CHECK='CLOSE'/>", "<PRINT/>"}));
    auto out = nordekTask<Kkt::CashOutTask>();
    out->sum = 500;
    QCOMPARE(nordekTexts(builder.fromITask(out, 576)).at(1), QStringLiteral("<Add CASH=\"-500\"/>"));
}

void TstNordekTaskBuilder::clock()
{
    const Nordek::TaskBuilder builder;
    // One-digit minutes and seconds are chosen to show the zero padding: 21, 5, 9 is written as
    // 21:05:09.
    QCOMPARE(nordekTexts(builder._setDateTime(QDateTime(QDate(2026, 12, 15), QTime(21, 5, 9)))),
             QStringList{"<SET DATE=\"2026-12-15\" Time=\"21:05:09\"/>"});
    // No time is put into the task here, so the exact text can't be foreseen and only its form is
    // matched.
    const Commands commands = builder.fromITask(nordekTask<Kkt::SyncDataTimeTask>(), 576);
    QCOMPARE(commands.size(), 1);
    const QRegularExpression form(QStringLiteral("^<SET DATE=\"\\d{4}-\\d{2}-\\d{2}\" Time=\"\\d{2}:\\d{2}:\\d{2}\"/>$"));
    QVERIFY2(form.match(QString::fromUtf8(commands.first())).hasMatch(), commands.first().constData());
}

void TstNordekTaskBuilder::printing()
{
    const Nordek::TaskBuilder builder;
    auto doc = QSharedPointer<PrintingTestDocument>::create();
    // Alignment and the third argument are encoded in the digits of FORM: this text gives 021101,
    // while a text made with the default arguments gives 011100 further down.
    doc->add(new Printing::Text(QStringLiteral("Тест"), Qt::AlignCenter, true));
    auto task = nordekTask<Kkt::PrintTask>();
    task->document = doc;
    task->width = 576;
    task->asJson = true;
    QCOMPARE(nordekTexts(builder.fromITask(task, 576)),
             (QStringList{"<DO CHECK='TXT'/>", "<ADD FORM='021101'><TEXT>Тест</TEXT></ADD>", "<DO CHECK='CLOSE'/>", "<PRINT/>"}));
    // Printing as a picture is not the register's: no commands at all.
    task->asJson = false;
    QVERIFY(builder.fromITask(task, 576).isEmpty());
}

void TstNordekTaskBuilder::markingCodes()
{
    const Nordek::TaskBuilder builder;
    // The literal is split after \x1d because a hex escape takes in every hex digit that follows,
    // and "21abc" would become part of it. The code is handed over in base64, and the command
    // carries the same bytes in hex.
    const QByteArray code = QByteArray("010460\x1d" "21abc").toBase64();
    const QString hex = QString::fromLatin1(QByteArray("010460\x1d" "21abc").toHex());
    auto check = nordekTask<Kkt::BeginMarkingCodeValidationTask>();
    check->markingCode = code;
    check->status = Kkt::ITask::DryReturn;
    // A check always plans "piece goods sold" (1) and saves nothing.
    QCOMPARE(nordekTexts(builder.fromITask(check, 576)),
             (QStringList{QStringLiteral("<DO MARK=\"TRY\"><KM>%1</KM></DO>").arg(hex),
                          QStringLiteral("<DO MARK=\"GET\" ITEM=\"1\"><KM>%1</KM></DO>").arg(hex),
                          "<DO MARK=\"REQ\" ITEM=\"1\" ST=\"1\"/>"}));
    // The last argument set to true adds a fourth command that saves the result. StatusUnchanged
    // is written as ST="255", while DryReturn above gave "1".
    const QStringList accept = nordekTexts(builder.beginMarkingCodeValidation(code, Kkt::ITask::StatusUnchanged, true));
    QCOMPARE(accept.size(), 4);
    QCOMPARE(accept.at(2), QStringLiteral("<DO MARK=\"REQ\" ITEM=\"1\" ST=\"255\"/>"));
    QCOMPARE(accept.at(3), QStringLiteral("<DO Mark='SAVE'/>"));
    // 42 is a value with no planned status of its own, and it is written as 0.
    QCOMPARE(nordekTexts(builder.beginMarkingCodeValidation(code, Kkt::ITask::EstimatedKmStatus(42), false)).at(2),
             QStringLiteral("<DO MARK=\"REQ\" ITEM=\"1\" ST=\"0\"/>"));
    QCOMPARE(nordekTexts(builder.declineMarkingCode()), QStringList{"< Do Mark='RESET'/>"});
    QCOMPARE(nordekTexts(builder.saveResultMarkingCode()), QStringList{"< Do Mark='SAVE'/>"});
    // These two clearing commands differ only in the letter case of the attribute, so the exact
    // comparison keeps them apart.
    QCOMPARE(nordekTexts(builder._cancelMarkingCodeValidation()), QStringList{"<Do Mark='CLEAR'/>"});
    QCOMPARE(nordekTexts(builder._clearMarkingCodeValidationResult()), QStringList{"<Do MARK='CLEAR'/>"});
    QCOMPARE(QString::fromUtf8(Nordek::TaskBuilderHelper::markTest(code)), QStringLiteral("<DO MARK=\"TEST\" ITEM=\"1\"><KM>%1</KM></DO>").arg(hex));
    QCOMPARE(QString::fromUtf8(Nordek::TaskBuilderHelper::markSet(code, 3)), QStringLiteral("<DO MARK=\"SET\" ST=\"3\"><KM>%1</KM></DO>").arg(hex));
    // Several task statuses share one register status: 0 and 4 give 1, 2 and 6 give 3, 1 and 7
    // give 255.
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(0), 1);
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(4), 1);
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(2), 3);
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(6), 3);
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(1), 255);
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(7), 255);
}

void TstNordekTaskBuilder::customBodies()
{
    const Nordek::TaskBuilder builder;
    // An array gives one command per element, and an element without "xml", or one that is no
    // object, gives an empty command. Four elements therefore give four commands, and an answer
    // can be matched to its element by position.
    const QJsonArray three{QJsonObject{{"xml", "<A/>"}}, QJsonObject{{"other", 1}}, QJsonObject{{"xml", "<C/>"}}, 5};
    QCOMPARE(builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(three), 576),
             (Commands{"<A/>", QByteArray(), "<C/>", QByteArray()}));
    // A ready body is the caller's own: taken as it is.
    QCOMPARE(builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{"xml", "<X A='&'/>"}}), 576),
             Commands{"<X A='&'/>"});
    // The body has to be an object or an array. A bare string yields no commands even when its
    // text is a valid one.
    QVERIFY(builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(QJsonValue(QStringLiteral("<A/>"))), 576).isEmpty());
}

void TstNordekTaskBuilder::kindsWithoutCommands()
{
    const Nordek::TaskBuilder builder;
    QVERIFY(builder.fromITask(nordekTask<Kkt::AcceptMarkingCodesTask>(), 576).isEmpty());
    // A null task is accepted and gives an empty list, the same result as a kind that has no
    // commands.
    QVERIFY(builder.fromITask({}, 576).isEmpty());
    QCOMPARE(nordekTexts(builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{"xml", "<Do MARK='CLEAR'/>"}}), 576)),
             QStringList{"<Do MARK='CLEAR'/>"});
}

void TstNordekTaskBuilder::valuesAreEscaped()
{
    const Nordek::TaskBuilder builder;
    auto shift = nordekTask<Kkt::OpenShiftTask>();
    // The name holds all five characters that XML reserves. The expected text has each of them
    // escaped once: "<" is "&lt;" and not "&amp;lt;", which is what a late replacement of the
    // ampersand would give.
    shift->cashierName = QStringLiteral("O'Brien <&> \"Jr\"");
    const Commands commands = builder.fromITask(shift, 576);
    QCOMPARE(QString::fromUtf8(commands.first()),
             QStringLiteral("<SET CASHIER=\"O&apos;Brien &lt;&amp;&gt; &quot;Jr&quot;\" INN=\"500100732259\"/>"));
    // What the register receives: apostrophes around the values, the name's
    // own apostrophe an entity.
    const QByteArray frame = Nordek::ComDriver::makeMessage(
        Nordek::TaskBuilderHelper::setCashier(QStringLiteral("O'Brien"), QStringLiteral("1")));
    // A frame has three bytes before the payload (the start byte and a two-byte length) and two
    // after it (the end byte and the check byte), hence mid(3, size - 5). Framing swaps double
    // quotes for apostrophes, so a raw apostrophe in the name would end the attribute early.
    QCOMPARE(frame.mid(3, frame.size() - 5), QByteArray("<SET CASHIER='O&apos;Brien' INN='1'/>"));
}

void TstNordekTaskBuilder::saleWithPhone()
{
    const Nordek::TaskBuilder builder;
    auto sale = QSharedPointer<NordekTestSale>::create();
    // Blanks, brackets and hyphens are dropped from the number, and the leading plus stays.
    sale->clientPhone = QStringLiteral("+7 (900) 123-45-67");
    sale->addLine(QStringLiteral("Борщ"), 25000, 1);
    sale->payments << Kkt::PaymentItem{Kkt::PaymentItem::Cash, 25000};
    // The order is the register's receipt sequence: cashier, open, begin, contact, goods lines,
    // total, payment, end, close, print. Later tests address commands by index, so a step added
    // here moves their positions too.
    QCOMPARE(nordekTexts(builder.fromITask(sale, 576)),
             (QStringList{"<SET CASHIER=\"Иванова А.\" INN=\"500100732259\"/>",
                          "<DO CHECK=\"OPEN\" TYPE=\"1\" TAX=\"1\"/>",
                          "<DO CHECK='BEGIN'/>",
                          "<ADD DATA=\"\"><T1008>+79001234567</T1008></ADD>",
                          "<ADD Item=\"1\" Tax=\"1\" Price=\"25000\" Unit=\"0\" Type=\"1\"><Name>Борщ</Name></ADD>",
                          "<ADD LINE='0'/>",
                          "<DO CHECK='TOTAL'/>",
                          "<DO CHECK=\"PAY\" PA=\"25000\" PB=\"0\"/>",
                          "<DO CHECK='END'/>",
                          "<DO CHECK='CLOSE'/>",
                          "<PRINT/>"}));
    // Without a contact: ten commands, and no clearing of marking results.
    sale->clientPhone.clear();
    const QStringList plain = nordekTexts(builder.fromITask(sale, 576));
    // Only the T1008 contact command goes away, which takes the eleven commands above down to ten.
    // Goods then start at index 3 instead of 4.
    QCOMPARE(plain.size(), 10);
    QVERIFY(!plain.contains("<Do MARK='CLEAR'/>"));
}

void TstNordekTaskBuilder::saleContactsAndValues()
{
    const Nordek::TaskBuilder builder;
    // _sell() takes a plain pointer, so the sale can live on the stack. fromITask() needs a shared
    // pointer.
    NordekTestSale sale;
    sale.clientPhone = QStringLiteral("+7 900 1234567");
    sale.clientEmail = QStringLiteral("a@b.ru");
    // An unknown type falls back to a sale, TYPE="1", but an unknown taxation, VAT rate or
    // measurement is written as an empty attribute, as the TAX, Tax and Unit values below show.
    sale.type = QStringLiteral("gift");
    sale.taxation = QStringLiteral("unknown");
    sale.addLine(QStringLiteral("Чай \"Эрл Грей\" & <мёд>"), 10000, 0.333333333, QStringLiteral("vat99"), 42);
    sale.addLine(QStringLiteral("Соль"), 100, 1000000, QStringLiteral("no"), 166);
    sale.items << new Kkt::AttributeItem(QStringLiteral("ЗАКАЗ №12"));
    const QStringList commands = nordekTexts(builder._sell(&sale, 576));
    QCOMPARE(commands.at(1), QStringLiteral("<DO CHECK=\"OPEN\" TYPE=\"1\" TAX=\"\"/>"));
    // The phone wins when both contacts are set: the goods begin right after it at index 4, so no
    // second contact command is sent. The e-mail is used only when there is no phone, as in the
    // last check of this test.
    QCOMPARE(commands.at(3), QStringLiteral("<ADD DATA=\"\"><T1008>+79001234567</T1008></ADD>"));
    // The quantity is written with six significant digits, so 0.333333333 becomes 0.333333. The
    // price is that of one unit, not the line's total.
    QCOMPARE(commands.at(4), QStringLiteral("<ADD Item=\"0.333333\" Tax=\"\" Price=\"10000\" Unit=\"\" Type=\"1\">"
                                            "<Name>Чай &quot;Эрл Грей&quot; &amp; &lt;мёд&gt;</Name></ADD>"));
    // Each line is followed by its own "<ADD LINE='0'/>", so the three items stand at indexes 4, 6
    // and 8.
    QCOMPARE(commands.at(6), QStringLiteral("<ADD Item=\"1e+06\" Tax=\"6\" Price=\"100\" Unit=\"11\" Type=\"1\"><Name>Соль</Name></ADD>"));
    // An attribute item has no price or quantity. It is written as a data command with the T1192
    // tag, in its place among the goods.
    QCOMPARE(commands.at(8), QStringLiteral("<ADD DATA=\"\"><T1192>ЗАКАЗ №12</T1192></ADD>"));
    QCOMPARE(commands.at(9), QStringLiteral("<ADD LINE='0'/>"));
    NordekTestSale mailOnly;
    mailOnly.clientEmail = QStringLiteral("a@b.ru");
    QCOMPARE(nordekTexts(builder._sell(&mailOnly, 576)).at(3), QStringLiteral("<ADD DATA=\"\"><T1008>a@b.ru</T1008></ADD>"));
}

void TstNordekTaskBuilder::markedLinesAndIndustry()
{
    const Nordek::TaskBuilder builder;
    const QByteArray raw("0104600000000000215abc");
    NordekTestSale sale;
    sale.type = Kkt::BaseSellTask::TYPE_RETURN;
    Kkt::ReceiptItem *line = sale.addLine(QStringLiteral("Вода"), 5000, 2);
    // The mark code is kept on the line in base64, as in the marking task, and is sent in hex.
    line->markcode = QString::fromLatin1(raw.toBase64());
    line->reqId = QStringLiteral("req-1");
    line->req_timestamp = QStringLiteral("1700000000000");
    sale.payments << Kkt::PaymentItem{Kkt::PaymentItem::Cashless, 10000};
    QStringList commands = nordekTexts(builder._sell(&sale, 576));
    // A return is TYPE="2". This sale has no contact, so the mark command takes index 3, directly
    // before the goods line it belongs to.
    QCOMPARE(commands.at(1), QStringLiteral("<DO CHECK=\"OPEN\" TYPE=\"2\" TAX=\"1\"/>"));
    // The direction of the receipt decides the mark's status: a return gives ST="3", and the
    // purchase further down gives ST="255".
    QCOMPARE(commands.at(3), QStringLiteral("<DO MARK=\"SET\" ST=\"3\"><KM>%1</KM></DO>").arg(QString::fromLatin1(raw.toHex())));
    // The request id and its time make up the T1265 value. They are joined by an ampersand, which
    // has to be escaped inside XML, and the time is copied as the text it was given.
    QCOMPARE(commands.at(4), QStringLiteral("<ADD Item=\"2\" Tax=\"1\" Price=\"5000\" Unit=\"0\" Type=\"1\"><Name>Вода</Name>"
                                            "<T1260><T1262>030</T1262><T1263>2023.11.21</T1263><T1264>1944</T1264>"
                                            "<T1265>UUID=req-1&amp;Time=1700000000000</T1265></T1260></ADD>"));
    // Clearing the marking results comes after everything else, printing included. It is added
    // because a line has a mark code; the unmarked sale in saleWithPhone() does without it.
    QCOMPARE(commands.last(), QStringLiteral("<Do MARK='CLEAR'/>"));

    // An instance id extends the T1265 value with both Inst and Ver. Ver is present but empty
    // because only the instance was set.
    line->cl_inst = QStringLiteral("inst");
    sale.type = Kkt::BaseSellTask::TYPE_BUY;
    commands = nordekTexts(builder._sell(&sale, 576));
    QVERIFY(commands.at(3).contains(QStringLiteral("ST=\"255\"")));
    QVERIFY(commands.at(4).contains(QStringLiteral("<T1265>UUID=req-1&amp;Time=1700000000000&amp;Inst=inst&amp;Ver=</T1265>")));

    // Catering lines carry the catering attribute, marked or not.
    line->isHoreca = true;
    commands = nordekTexts(builder._sell(&sale, 576));
    // The line still has its request id, and contains() only proves that the catering block is
    // there. It says nothing about other blocks beside it.
    QVERIFY(commands.at(4).contains(QStringLiteral("<T1262>048</T1262><T1263>2022.12.29</T1263><T1264>597</T1264>"
                                                   "<T1265>mode=horeca</T1265>")));
}

void TstNordekTaskBuilder::payments()
{
    const Nordek::TaskBuilder builder;
    NordekTestSale sale;
    sale.addLine(QStringLiteral("Обед"), 4000, 1);
    // The register takes two amounts. Cash goes to PA, while cashless and credit are added up in
    // PB: 2500 + 500 = 3000. Together with the 1000 in cash this covers the line's 4000.
    sale.payments << Kkt::PaymentItem{Kkt::PaymentItem::Cash, 1000} << Kkt::PaymentItem{Kkt::PaymentItem::Cashless, 2500}
                  << Kkt::PaymentItem{Kkt::PaymentItem::Credit, 500};
    QVERIFY(nordekTexts(builder._sell(&sale, 576)).contains(QStringLiteral("<DO CHECK=\"PAY\" PA=\"1000\" PB=\"3000\"/>")));
}

void TstNordekTaskBuilder::correction()
{
    const Nordek::TaskBuilder builder;
    NordekTestSale sale;
    sale.isCorrection = true;
    sale.type = Kkt::BaseSellTask::TYPE_BUY_RETURN;
    sale.addLine(QStringLiteral("Обед"), 4000, 1);
    const QStringList commands = nordekTexts(builder._sell(&sale, 576));
    // A correction is opened with CORR in place of OPEN and carries a date. None was set on the
    // sale, so today's is expected. A purchase return is TYPE="4".
    QCOMPARE(commands.at(1), QStringLiteral("<DO CHECK=\"CORR\" TYPE=\"4\" TAX=\"1\"><T1173>0</T1173><T1174><T1178>%1</T1178></T1174></DO>")
                                 .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    for (const char *absent : {"<DO CHECK='BEGIN'/>", "<DO CHECK='END'/>", "<DO CHECK='CLOSE'/>"})
        QVERIFY2(!commands.contains(QString::fromLatin1(absent)), absent);
    QCOMPARE(commands.last(), QStringLiteral("<PRINT/>"));
    // The usual ten commands of a sale without a contact, less BEGIN, END and CLOSE, leave seven.
    QCOMPARE(commands.size(), 7);
}

// Each row gives one raw text and what must remain of it in three places, since the cashier's
// name, the goods name and a printed text have different length limits.
void TstNordekTaskBuilder::textsAreCleanAndWithinLimits_data()
{
    QTest::addColumn<QString>("text");
    // The cashier's, the line's and the printed text as the commands carry
    // them (escaped), and the fields the limits shortened.
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printed");
    // The emoji takes two UTF-16 units but is replaced by a single question mark, so replacement
    // goes by character and not by QChar.
    QTest::newRow("emoji") << QStringLiteral("Пицца 🍕 ok") << QStringLiteral("Пицца ? ok")
                           << QStringLiteral("Пицца ? ok") << QStringLiteral("Пицца ? ok");
    // Each letter that Windows-1251 lacks becomes one question mark, and the rest of the word
    // stays as it was.
    QTest::newRow("outside Windows-1251") << QStringLiteral("Crème ā 中 ş ok") << QStringLiteral("Cr?me ? ? ? ok")
                                          << QStringLiteral("Cr?me ? ? ? ok") << QStringLiteral("Cr?me ? ? ? ok");
    const QString control = QStringLiteral("Чай") + QChar(0) + QStringLiteral("с") + QChar(0x17)
                            + QStringLiteral("лимоном\tok");
    // The zero character, 0x17 and the tab each turn into a blank, so the words around them stay
    // apart.
    QTest::newRow("control bytes") << control << QStringLiteral("Чай с лимоном ok") << QStringLiteral("Чай с лимоном ok")
                                   << QStringLiteral("Чай с лимоном ok");
    // Unescaped, the first characters would close the attribute and its element, and the register
    // would read the rest as a cancel command.
    const QString injection = QStringLiteral("X'/><DO CHECK='CANCEL'/> \"q\" <b> & <i>");
    const QString escaped =
        QStringLiteral("X&apos;/&gt;&lt;DO CHECK=&apos;CANCEL&apos;/&gt; &quot;q&quot; &lt;b&gt; &amp; &lt;i&gt;");
    QTest::newRow("command-like text") << injection << escaped << escaped << escaped;
    // The cashier's name is cut to 64 characters and the goods name to 128. A printed text of 300
    // is not cut.
    QTest::newRow("300 characters") << QString(300, QLatin1Char('W')) << QString(64, QLatin1Char('W'))
                                    << QString(128, QLatin1Char('W')) << QString(300, QLatin1Char('W'));
}

void TstNordekTaskBuilder::textsAreCleanAndWithinLimits()
{
    QFETCH(QString, text);
    QFETCH(QString, cashier);
    QFETCH(QString, name);
    QFETCH(QString, printed);
    const Nordek::TaskBuilder builder;
    auto sale = QSharedPointer<NordekTestSale>::create();
    sale->cashierName = text;
    sale->addLine(text, 100, 1);
    const QStringList commands = nordekTexts(builder.fromITask(sale, 576));
    QCOMPARE(commands.first(), QStringLiteral("<SET CASHIER=\"%1\" INN=\"500100732259\"/>").arg(cashier));
    // The commands are joined first because the position of the goods line does not matter here.
    QVERIFY(commands.join(QString()).contains(QStringLiteral("<Name>%1</Name>").arg(name)));

    auto doc = QSharedPointer<PrintingTestDocument>::create();
    // The added second line shows that a break inside one text splits it, while the part before
    // the break must still be cleaned like the names.
    doc->add(new Printing::Text(text + QStringLiteral("\nok")));
    auto print = nordekTask<Kkt::PrintTask>();
    print->document = doc;
    print->asJson = true;
    const QStringList printCommands = nordekTexts(builder.fromITask(print, 576));
    // A line break starts a block of its own.
    QVERIFY(printCommands.contains(QStringLiteral("<ADD FORM='011100'><TEXT>%1</TEXT></ADD>").arg(printed)));
    QVERIFY(printCommands.contains(QStringLiteral("<ADD FORM='011100'><TEXT>ok</TEXT></ADD>")));

    // What the register receives over its serial line: no byte below 0x20
    // inside a command.
    for (const QByteArray &command : builder.fromITask(sale, 576) + builder.fromITask(print, 576)) {
        // The start, length, end and check bytes may lie below 0x20 themselves, so they are cut
        // off before the payload is tested.
        const QByteArray frame = Nordek::ComDriver::makeMessage(command);
        const QByteArray payload = frame.mid(3, frame.size() - 5);
        // Cyrillic letters in Windows-1251 are bytes above 0x7f. Where char is signed they read as
        // negative, and without the cast they would fail the comparison.
        for (const char byte : payload)
            QVERIFY2(static_cast<unsigned char>(byte) >= 0x20, payload.constData());
    }
}

QTEST_GUILESS_MAIN(TstNordekTaskBuilder)
#include "tst_nordektaskbuilder.moc"
