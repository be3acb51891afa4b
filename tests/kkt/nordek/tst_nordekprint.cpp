/*
 * Checks, with no register involved, that print primitives become the exact ADD commands.
 * TextBlock, Barcode and QrCode each take one primitive, let setters adjust it and write a single
 * element through toByteArray. TaskBuilder does the same for a whole document or a table row,
 * giving a list of commands in print order. Most expectations are complete strings, so a change in
 * attribute order, escaping or padding fails as surely as a wrong value.
 */
#include <QTest>

#include "../printing/printingtestdocument.h"
#include "kkt/nordek/nordekprintitems.h"
#include "kkt/nordek/nordektaskbuilder.h"

using Nordek::Commands;

class TstNordekPrint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textForms_data();
    void textForms();
    void textIsOneElement();
    void blockSetters();
    void barcodes_data();
    void barcodes();
    void qrCodes();
    void documentTranslation();
    void inlineTableRows();
    void cascadeTableRows();
};

void TstNordekPrint::textForms_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<bool>("doubleWidth");
    QTest::addColumn<bool>("doubleHeight");
    QTest::addColumn<QString>("form");
    // The form is six digits: inversion, width, height, font, underline, alignment. Plain left
    // text is 011100; double width turns the second digit to 2 and centring the last to 1, which
    // gives 021101.
    QTest::newRow("centre, double width") << int(Qt::AlignCenter) << true << false << "021101";
    QTest::newRow("left") << int(Qt::AlignLeft) << false << false << "011100";
    QTest::newRow("right, double height") << int(Qt::AlignRight) << false << true << "012102";
    // Qt::AlignCenter is the horizontal and vertical flags together. The horizontal flag alone
    // does not count as centred and gives the same form as left.
    QTest::newRow("horizontal centre only") << int(Qt::AlignHCenter) << false << false << "011100";
}

void TstNordekPrint::textForms()
{
    QFETCH(int, align);
    QFETCH(bool, doubleWidth);
    QFETCH(bool, doubleHeight);
    QFETCH(QString, form);
    const Printing::Text text(QStringLiteral("Итого"), Qt::Alignment(align), doubleWidth, doubleHeight);
    const Nordek::TextBlock block(text);
    QCOMPARE(block.buildForm(), form);
    QCOMPARE(QString::fromUtf8(block.toByteArray()), QStringLiteral("<ADD FORM='%1'><TEXT>Итого</TEXT></ADD>").arg(form));
    QCOMPARE(Nordek::TextBlock(true, false).buildForm(), QStringLiteral("021100"));
}

void TstNordekPrint::textIsOneElement()
{
    // The rouble sign is replaced by a Cyrillic letter. The %1 must come through untouched, so the
    // text cannot serve as a pattern for QString::arg.
    const Printing::Text rouble(QStringLiteral("100 ₽ и %1"));
    QCOMPARE(QString::fromUtf8(Nordek::TextBlock(rouble).toByteArray()),
             QStringLiteral("<ADD FORM='011100'><TEXT>100 р и %1</TEXT></ADD>"));
    // A text that looks like markup stays text inside its element.
    const Printing::Text injected(QStringLiteral("a</TEXT><DO CHECK='CANCEL'/>"));
    QCOMPARE(QString::fromUtf8(Nordek::TextBlock(injected).toByteArray()),
             QStringLiteral("<ADD FORM='011100'><TEXT>a&lt;/TEXT&gt;&lt;DO CHECK=&apos;CANCEL&apos;/&gt;</TEXT></ADD>"));
}

void TstNordekPrint::blockSetters()
{
    Nordek::TextBlock block(false, false);
    // The underline mode is held within 0 to 2: 5 becomes 2 and -1 becomes 0.
    QCOMPARE(block.underline(5).underlineMode(), 2);
    QCOMPARE(block.underline(-1).underlineMode(), 0);
    // Without a position the text goes to the end, with one it goes there: "ab", "abc", "<abc",
    // "<abc7", "<abc71.50". Whole numbers are written as they are, fractions with two decimals.
    // The "<" stays raw, since escaping belongs to toByteArray.
    block.insert(QStringLiteral("ab")).insert(2, QStringLiteral("c")).insert(0, QStringLiteral("<")).insert(7).insert(1.5);
    QCOMPARE(block.text(), QStringLiteral("<abc71.50"));
    block.fill('-', 3);
    QCOMPARE(block.text(), QStringLiteral("<abc71.50---"));
    // From 011100, inversion sets the first digit to 1, the font the fourth to 3, the underline
    // the fifth to 1 and right alignment the last to 2.
    block.inversion(true).font(3).underline(1).alignment(Qt::AlignRight);
    QCOMPARE(block.buildForm(), QStringLiteral("111312"));
}

void TstNordekPrint::barcodes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("command");
    // A height of 0 stands for the default of 60 and one above 255 is cut to 255, while 80 and 10
    // pass through unchanged.
    QTest::newRow("EAN-13, height 0") << int(Printing::Barcode::EAN13) << 0
                                      << "<ADD BAR='2' X='2' Y='60'><VAL>4600000000000</VAL></ADD>";
    QTest::newRow("EAN-13, height 300") << int(Printing::Barcode::EAN13) << 300
                                        << "<ADD BAR='2' X='2' Y='255'><VAL>4600000000000</VAL></ADD>";
    QTest::newRow("Code 128, height 80") << int(Printing::Barcode::Code128) << 80
                                         << "<ADD BAR='8' X='2' Y='80'><VAL>4600000000000</VAL></ADD>";
    QTest::newRow("ITF") << int(Printing::Barcode::ITF) << 10 << "<ADD BAR='5' X='2' Y='10'><VAL>4600000000000</VAL></ADD>";
}

void TstNordekPrint::barcodes()
{
    QFETCH(int, type);
    QFETCH(int, height);
    QFETCH(QString, command);
    // The width of 200 does not reach the command: X is 2 in all the rows.
    const Printing::Barcode primitive("4600000000000", Printing::Barcode::Type(type), 200, height);
    QCOMPARE(QString::fromUtf8(Nordek::Barcode(primitive).toByteArray()), command);
    Nordek::Barcode barcode(primitive);
    // The setters clamp, widths to 1 to 6. A height of 0 becomes 1 here, while the same 0 in a
    // primitive means the default of 60.
    QCOMPARE(barcode.barWidth(0).width(), 1);
    QCOMPARE(barcode.barWidth(9).width(), 6);
    QCOMPARE(barcode.barHeight(0).height(), 1);
    // A type outside the enum falls back to 8, the code that Code 128 gets.
    QCOMPARE(Nordek::Barcode::mapType(Printing::Barcode::Type(42)), 8);
}

void TstNordekPrint::qrCodes()
{
    // The requested 100 by 100 leaves no trace in the command: a code of 1 by 1 in
    // documentTranslation gets the same Y of 13. The ampersand in the address must be escaped.
    const Printing::QrCode right("https://a.b/?x=1&y=2", 100, 100, Qt::AlignRight);
    QCOMPARE(QString::fromUtf8(Nordek::QrCode(right).toByteArray()),
             QStringLiteral("<ADD BAR='9' X='2' Y='13' ALIGN='2'><VAL>https://a.b/?x=1&amp;y=2</VAL></ADD>"));
    const Printing::QrCode left("q", 100, 100, Qt::AlignLeft);
    Nordek::QrCode qr(left);
    QCOMPARE(qr.alignmentCode(), 0);
    // 20 is cut to 16, and the setter changes the object itself, so the command below carries
    // Y='16'.
    QCOMPARE(qr.dotSize(20).dotSizeValue(), 16);
    QCOMPARE(QString::fromUtf8(qr.text(QStringLiteral("Чаевые")).toByteArray()),
             QStringLiteral("<ADD BAR='9' X='2' Y='16' ALIGN='0'><VAL>q</VAL><TEXT>Чаевые</TEXT></ADD>"));
    QCOMPARE(Nordek::QrCode(Printing::QrCode("q", 1, 1, Qt::AlignCenter)).alignmentCode(), 1);
}

void TstNordekPrint::documentTranslation()
{
    PrintingTestDocument doc;
    doc.add(new Printing::Text(QStringLiteral("A")))
        .add(new Printing::Image("data:image/png;base64,AAAA", 10, 10))
        .add(new Printing::Text(QStringLiteral("B")))
        .add(new Printing::Primitive(Printing::Primitive::LineKind))
        .add(new Printing::Barcode("123", Printing::Barcode::EAN8, 1, 0))
        .add(new Printing::QrCode("q", 1, 1));
    // Six primitives give five commands: the image is left out without disturbing its neighbours,
    // and the order is kept.
    const Commands commands = Nordek::TaskBuilder().buildPrimitivies(doc.primitives(), 576);
    QCOMPARE(commands,
             (Commands{"<ADD FORM='011100'><TEXT>A</TEXT></ADD>", "<ADD FORM='011100'><TEXT>B</TEXT></ADD>",
                       "<ADD LINE='3'/>", "<ADD BAR='3' X='2' Y='60'><VAL>123</VAL></ADD>",
                       "<ADD BAR='9' X='2' Y='13' ALIGN='0'><VAL>q</VAL></ADD>"}));
}

void TstNordekPrint::inlineTableRows()
{
    const Nordek::TaskBuilder builder;
    Commands out;
    Printing::Table::Item row(QStringLiteral("Борщ домаш"), QStringLiteral("150.00"));
    Printing::Table::Item child(QStringLiteral("Сметана"), QStringLiteral("20.00"));
    row.children << child;
    builder.appendTableItem(out, row, Printing::Table::Inline, 0);
    QCOMPARE(out.size(), 2);
    // An inline row is padded to 50 characters: 10 for the name, 34 spaces and 6 for the value.
    const QString line = QStringLiteral("Борщ домаш") + QString(34, QLatin1Char(' ')) + QStringLiteral("150.00");
    QCOMPARE(line.size(), 50);
    QCOMPARE(QString::fromUtf8(out.at(0)), QStringLiteral("<ADD FORM='011100'><TEXT>%1</TEXT></ADD>").arg(line));
    QVERIFY(QString::fromUtf8(out.at(1)).contains(QStringLiteral("<TEXT>  Сметана")));

    Commands longRow;
    // The tightest fit: 30 + 19 leaves exactly one space of the 50 between name and value.
    builder.appendTableItem(longRow, Printing::Table::Item(QString(30, QLatin1Char('a')), QString(19, QLatin1Char('b'))),
                            Printing::Table::Inline, 0);
    QVERIFY(QString::fromUtf8(longRow.at(0)).contains(QString(30, QLatin1Char('a')) + QLatin1Char(' ') + QString(19, QLatin1Char('b'))));

    Commands empty;
    // An empty row at level 1 still prints its indent of two spaces, so it comes out as a blank
    // line.
    builder.appendTableItem(empty, Printing::Table::Item(QString(), QString()), Printing::Table::Inline, 1);
    QCOMPARE(empty, (Commands{"<ADD FORM='011100'><TEXT>  </TEXT></ADD>"}));
    Commands onlyValue;
    // A value without a name is neither padded nor moved to the right. The true flag shows up as
    // double width, the 2 in 021100.
    builder.appendTableItem(onlyValue, Printing::Table::Item(QString(), QStringLiteral("5"), true), Printing::Table::Inline, 0);
    QCOMPARE(onlyValue, (Commands{"<ADD FORM='021100'><TEXT>5</TEXT></ADD>"}));
}

void TstNordekPrint::cascadeTableRows()
{
    const Nordek::TaskBuilder builder;
    Printing::Table::Item top(QStringLiteral("A"), QString());
    Printing::Table::Item middle(QStringLiteral("B"), QString());
    // The innermost row is added first because append stores a copy: a child given to middle after
    // top has taken it would not appear in top.
    middle.children << Printing::Table::Item(QStringLiteral("C"), QStringLiteral("1.00"));
    top.children << middle;
    Commands out;
    builder.appendTableItem(out, top, Printing::Table::Cascade, 0);
    // Each level indents the name by two spaces, and a value gets a line of its own, aligned right
    // by the final 2 of its form. A and B have no value and so take one line each.
    QCOMPARE(out, (Commands{"<ADD FORM='011100'><TEXT>A</TEXT></ADD>", "<ADD FORM='011100'><TEXT>  B</TEXT></ADD>",
                            "<ADD FORM='011100'><TEXT>    C</TEXT></ADD>", "<ADD FORM='011102'><TEXT>1.00</TEXT></ADD>"}));
    Commands none;
    // Unlike the inline layout, an empty row in a cascade prints nothing.
    builder.appendTableItem(none, Printing::Table::Item(), Printing::Table::Cascade, 0);
    QVERIFY(none.isEmpty());
}

QTEST_GUILESS_MAIN(TstNordekPrint)
#include "tst_nordekprint.moc"
