/*
 * Checks how a document formats money, quantities and dates, and how it turns its primitives into
 * a flat list of elements for text-mode printing. The layout tests build a small document, call
 * asPos with a paper width in pixels and compare the text, alignment and order of what comes out.
 * Codes depend on a renderer held in a global registry, so the test that sets one restores the
 * empty state through a scope object. The last tests cover the printing exception: its texts by
 * code, and that it keeps its type and code when cloned, raised or carried by a future.
 */
#include <QTest>

#include <memory>

#include "kkt/printing/abstractprintabledocument.h"
#include "kkt/printing/barcoderenderer.h"
#include "kkt/printing/printingexception.h"
#include "printingtestdocument.h"

using namespace Printing;

namespace {

// Black squares for QR codes, nothing for barcodes of "bad", a square for
// other barcodes; counts its calls.
class SquareRenderer : public IBarcodeRenderer
{
public:
    // Ignores the data, so a QR code gets a picture whatever it holds.
    QImage renderQrCode(const QByteArray &, int width, int height) override
    {
        ++calls;
        return square(width, height);
    }
    QImage renderBarcode(const QByteArray &data, Barcode::Type, int width, int height) override
    {
        ++calls;
        // The call is counted even when the result is null, which lets a test tell a code that
        // failed to render from one that was never tried.
        return data == "bad" ? QImage() : square(width, height);
    }
    // Sizes below 1 are raised to 1, because an image of zero width or height is null and would
    // pass for a failed rendering.
    static QImage square(int width, int height)
    {
        QImage image(qMax(width, 1), qMax(height, 1), QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }
    int calls = 0;
};

// Registers the renderer for the life of a block. A failed check returns from the test early, and
// the destructor still clears the global registry. It must be declared after the renderer it
// registers, so that it is destroyed first and the registry does not point to a dead object.
struct RendererScope
{
    explicit RendererScope(IBarcodeRenderer *renderer) { BarcodeRendererRegistry::setRenderer(renderer); }
    ~RendererScope() { BarcodeRendererRegistry::setRenderer(nullptr); }
};

// Goes through the document's own encoder, so the pictures in the tests have the same prefix and
// form as those the program makes.
QByteArray blackPngDataUrl(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::black);
    return PrintingTestDocument().imageToBase64Png(image);
}

// The type field is checked before the cast, and an element of another kind gives null instead of
// a wrongly typed pointer.
PosText *posTextAt(const QList<QSharedPointer<PosPrimitive>> &list, int index)
{
    return list.at(index)->type == PosPrimitive::TextElement ? static_cast<PosText *>(list.at(index).data()) : nullptr;
}

} // namespace

class TstPrintableDocument : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatMoneyKopecks_data();
    void formatMoneyKopecks();
    void formatDecimals();
    void formatDate_data();
    void formatDate();
    void formatDateOfSecondsAndNow();
    void posLayoutHelpers();
    void posTextFromText_data();
    void posTextFromText();
    void inlineRows();
    void cascadeRows();
    void codesWithAndWithoutRenderer();
    void pictures();
    void emptyDocument();
    void printingExceptionTexts_data();
    void printingExceptionTexts();
    void printingExceptionCloneKeepsCode();
};

// Amounts are whole kopecks: 12345 gives 123 and 45. The row -5 matters because its whole part is
// zero, so the minus sign cannot come from dividing by 100 and has to be kept separately.
void TstPrintableDocument::formatMoneyKopecks_data()
{
    QTest::addColumn<int>("kopecks");
    QTest::addColumn<QString>("text");
    QTest::newRow("12345") << 12345 << "123.45Р";
    QTest::newRow("5") << 5 << "0.05Р";
    QTest::newRow("100") << 100 << "1.00Р";
    QTest::newRow("0") << 0 << "0.00Р";
    QTest::newRow("1000") << 1000 << "10.00Р";
    QTest::newRow("-150") << -150 << "-1.50Р";
    QTest::newRow("-5") << -5 << "-0.05Р";
}

void TstPrintableDocument::formatMoneyKopecks()
{
    QFETCH(int, kopecks);
    QFETCH(QString, text);
    QCOMPARE(PrintingTestDocument().formatMoney(kopecks), text);
}

void TstPrintableDocument::formatDecimals()
{
    const PrintingTestDocument doc;
    QCOMPARE(doc.formatMoney(3.10, true), QStringLiteral("3.1"));
    QCOMPARE(doc.formatMoney(3.10, false), QStringLiteral("3.10"));
    QCOMPARE(doc.formatMoney(3.0, true), QStringLiteral("3"));
    QCOMPARE(doc.formatMoney(100.0, true), QStringLiteral("100"));
    QCOMPARE(doc.formatMoney(0.0, true), QStringLiteral("0"));
    QCOMPARE(doc.formatQty(2.5, true), QStringLiteral("2.5"));
    QCOMPARE(doc.formatQty(0.0, true), QStringLiteral("0"));
    QCOMPARE(doc.formatQty(1.0, false), QStringLiteral("1.000"));
    QCOMPARE(doc.formatQty(0.25, true), QStringLiteral("0.25"));
}

// Both separators between date and time are read, and a fraction of a second does not get in the
// way. A value that is not a date comes back unchanged instead of as an empty string.
void TstPrintableDocument::formatDate_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("T and fraction") << QVariant("2024-05-01T10:20:59.123") << "01.05.2024 10:20";
    QTest::newRow("blank") << QVariant("2024-05-01 10:20:59") << "01.05.2024 10:20";
    QTest::newRow("no date") << QVariant("завтра") << "завтра";
    QTest::newRow("empty") << QVariant(QString()) << "";
}

void TstPrintableDocument::formatDate()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(PrintingTestDocument().formatDate(value, QStringLiteral("dd.MM.yyyy hh:mm")), text);
}

void TstPrintableDocument::formatDateOfSecondsAndNow()
{
    const PrintingTestDocument doc;
    // Built in local time and turned into seconds, so the expected text is the same in any time
    // zone the test runs in.
    const QDateTime at(QDate(2024, 5, 1), QTime(10, 20));
    QCOMPARE(doc.formatDate(static_cast<unsigned long long>(at.toSecsSinceEpoch()), QStringLiteral("dd.MM.yyyy hh:mm")),
             QStringLiteral("01.05.2024 10:20"));
    // The time is taken on both sides of the call. If the minute changes in between, for example
    // from 10:20 to 10:21, the result matches one of the two.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    const QString now = doc.formatDate(QVariant(QStringLiteral("now")), QStringLiteral("yyyy-MM-dd hh:mm"));
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    QVERIFY(now == before || now == after);
}

void TstPrintableDocument::posLayoutHelpers()
{
    const PrintingTestDocument doc;
    // A normal character takes 12 pixels and a double one 24, so 576 pixels hold 48 or 24. The
    // result does not drop below 1: 11 / 12 would be 0, and later padding needs at least one
    // column.
    QCOMPARE(doc.posCharsForWidth(576, true), 24);
    QCOMPARE(doc.posCharsForWidth(576, false), 48);
    QCOMPARE(doc.posCharsForWidth(11, false), 1);
    QCOMPARE(doc.posCharsForWidth(0, false), 1);
    QCOMPARE(doc.posFontSizeFor(false, false), PosText::Normal);
    QCOMPARE(doc.posFontSizeFor(true, false), PosText::DoubleWidth);
    QCOMPARE(doc.posFontSizeFor(false, true), PosText::DoubleHeight);
    QCOMPARE(doc.posFontSizeFor(true, true), PosText::DoubleWidthHeight);
    QCOMPARE(doc.toPosAlign(Qt::AlignLeft), PosText::Left);
    QCOMPARE(doc.toPosAlign(Qt::AlignRight), PosText::Right);
    // Whatever is neither left nor right counts as centred here, an empty alignment included.
    QCOMPARE(doc.toPosAlign(Qt::AlignCenter), PosText::Center);
    QCOMPARE(doc.toPosAlign(Qt::AlignHCenter), PosText::Center);
    QCOMPARE(doc.toPosAlign(Qt::Alignment()), PosText::Center);
}

// The alignments are the numeric values of the Qt flags, 0x84 being horizontal and vertical
// centring together. Unlike toPosAlign, this conversion centres only that full combination;
// horizontal centring alone or no flag gives left. The font type adds 1 for double width and 2 for
// double height, so both together give 3.
void TstPrintableDocument::posTextFromText_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<bool>("doubleWidth");
    QTest::addColumn<bool>("doubleHeight");
    QTest::addColumn<int>("posAlign");
    QTest::addColumn<int>("fontType");
    QTest::newRow("right") << 2 << false << false << int(PosText::Right) << 0;
    QTest::newRow("centre") << 0x84 << true << false << int(PosText::Center) << 1;
    QTest::newRow("hcentre alone is left") << 4 << false << true << int(PosText::Left) << 2;
    QTest::newRow("none is left") << 0 << true << true << int(PosText::Left) << 3;
    QTest::newRow("left") << 1 << false << false << int(PosText::Left) << 0;
}

void TstPrintableDocument::posTextFromText()
{
    QFETCH(int, align);
    QFETCH(bool, doubleWidth);
    QFETCH(bool, doubleHeight);
    QFETCH(int, posAlign);
    QFETCH(int, fontType);
    // The line feed is kept in the text and the element stays a single one; the remaining fields
    // must have their plain defaults.
    const PosText text(Text(QStringLiteral("a\nb"), Qt::Alignment::fromInt(align), doubleWidth, doubleHeight));
    QCOMPARE(text.type, int(PosPrimitive::TextElement));
    QCOMPARE(text.text(), QStringLiteral("a\nb"));
    QCOMPARE(int(text.textAlign()), posAlign);
    QCOMPARE(int(text.fontType()), fontType);
    QCOMPARE(text.style(), PosText::NormalStyle);
    QCOMPARE(text.fontSize(), 1);
    QCOMPARE(text.fontBright(), 1);
}

// Name and value share a line, and the space between them fills the paper width. Nested items
// follow their parent, indented by two spaces a level.
void TstPrintableDocument::inlineRows()
{
    Table::Item total(QStringLiteral("Итого"), QStringLiteral("123.45"));
    Table::Item top(QStringLiteral("Заказ"), QString());
    top.children << total << Table::Item(QString(), QStringLiteral("7.00"));
    Table::Item wide(QStringLiteral("Сумма"), QStringLiteral("9"), true, true);
    Table::Item empty;
    PrintingTestDocument doc;
    doc.add(new Table(Table::Inline, {top, wide, Table::Item(QString(), QStringLiteral("1.00")), empty}));

    const auto out = doc.asPos(576);
    // One element for each item, children included: "Заказ", its two children, "Сумма", the item
    // with only a value, and the empty one, which still takes a line.
    QCOMPARE(out.size(), 6);
    QCOMPARE(posTextAt(out, 0)->text(), QStringLiteral("Заказ"));
    const QString row = posTextAt(out, 1)->text();
    // At 576 pixels a line has 48 characters: 2 of indent, 5 of name and 6 of value leave 35
    // spaces between them.
    QCOMPARE(row, QStringLiteral("  Итого") + QString(35, QLatin1Char(' ')) + QStringLiteral("123.45"));
    QCOMPARE(row.size(), 48);
    QCOMPARE(posTextAt(out, 1)->textAlign(), PosText::Left);
    // Depth 1 with no name: the value right-aligned after the indent.
    QCOMPARE(posTextAt(out, 2)->text(), QString(44, QLatin1Char(' ')) + QStringLiteral("7.00"));
    // Double width pads to 24 characters.
    QCOMPARE(posTextAt(out, 3)->text().size(), 24);
    QCOMPARE(posTextAt(out, 3)->fontType(), PosText::DoubleWidthHeight);
    // Depth 0 with no name: the value at the left margin.
    QCOMPARE(posTextAt(out, 4)->text(), QStringLiteral("1.00"));
    QCOMPARE(posTextAt(out, 5)->text(), QString());

    // Zero width: one character a line, so name, one space, value.
    const auto narrow = doc.asPos(0);
    // Even where the text is longer than the line, one space is kept so that name and value do not
    // run together.
    QCOMPARE(posTextAt(narrow, 1)->text(), QStringLiteral("  Итого 123.45"));
}

// Name and value become separate elements, the name on the left with its indent and the value on
// the right without one. The tree is flattened parent first.
void TstPrintableDocument::cascadeRows()
{
    Table::Item third(QStringLiteral("c"), QStringLiteral("3"));
    Table::Item second(QStringLiteral("b"), QString());
    second.children << third;
    Table::Item first(QStringLiteral("a"), QStringLiteral("1"));
    first.children << second;
    Table::Item blank;
    // This item has neither name nor value and prints nothing itself, unlike in an inline table.
    // Its child is still printed and keeps the indent of its level.
    blank.children << Table::Item(QStringLiteral("d"), QString());
    PrintingTestDocument doc;
    // Any layout but Inline lays out as Cascade.
    doc.add(new Table(Table::Layout(7), {first, Table::Item(QString(), QStringLiteral("5.00")), blank}));

    const auto out = doc.asPos(576);
    QStringList texts;
    QList<int> aligns;
    for (const auto &element : out) {
        QCOMPARE(element->type, int(PosPrimitive::TextElement));
        texts << static_cast<PosText *>(element.data())->text();
        aligns << int(static_cast<PosText *>(element.data())->textAlign());
    }
    QCOMPARE(texts, (QStringList{"a", "1", "  b", "    c", "3", "5.00", "  d"}));
    // The numbers are the text alignments, 0 for left and 2 for right, in the same order as the
    // texts above.
    QCOMPARE(aligns, (QList<int>{0, 2, 0, 0, 2, 2, 0}));
}

void TstPrintableDocument::codesWithAndWithoutRenderer()
{
    PrintingTestDocument doc;
    doc.add(new Text(QStringLiteral("до")))
        .add(new QrCode("https://example.org", 100, 100, Qt::Alignment()))
        .add(new Barcode("bad", Barcode::EAN13, 50, 20))
        .add(new Barcode("4600000000000", Barcode::EAN13, 50, 20, Qt::AlignRight))
        .add(new Primitive(Primitive::LineKind))
        .add(new Primitive(42))
        .add(new Text(QStringLiteral("после")));

    // The first half relies on an empty registry, so a renderer left over from another test would
    // be noticed here.
    QCOMPARE(BarcodeRendererRegistry::renderer(), nullptr);
    auto out = doc.asPos(576);
    // The three codes and the primitive of unknown kind 42 are left out without a gap, and only
    // the two texts and the line remain.
    QCOMPARE(out.size(), 3);
    QCOMPARE(out.at(0)->type, int(PosPrimitive::TextElement));
    QCOMPARE(out.at(1)->type, int(PosPrimitive::LineElement));
    QCOMPARE(posTextAt(out, 2)->text(), QStringLiteral("после"));

    SquareRenderer renderer;
    RendererScope scope(&renderer);
    out = doc.asPos(576);
    // The QR code and both barcodes were tried, which makes three calls. Two of them gave a
    // picture, so the list grows from three elements to five.
    QCOMPARE(renderer.calls, 3);
    QCOMPARE(out.size(), 5);
    auto *qr = static_cast<PosPicture *>(out.at(1).data());
    QCOMPARE(qr->type, int(PosPrimitive::PictureElement));
    // A code without an alignment is centred, whereas a picture without one is set left, as the
    // test of pictures shows.
    QCOMPARE(qr->align, PosPicture::Center);
    QCOMPARE(qr->source, int(PosPicture::ImageData));
    QCOMPARE(qr->image->size(), QSize(100, 100));
    QVERIFY(!qr->payload.isEmpty());
    // The null image of "bad" is left out; the next code is a right picture.
    auto *bar = static_cast<PosPicture *>(out.at(2).data());
    QCOMPARE(bar->type, int(PosPrimitive::PictureElement));
    QCOMPARE(bar->align, PosPicture::Right);
    QCOMPARE(bar->image->size(), QSize(50, 20));
    QCOMPARE(out.at(3)->type, int(PosPrimitive::LineElement));
}

void TstPrintableDocument::pictures()
{
    PrintingTestDocument doc;
    doc.add(new Image(blackPngDataUrl(8), 300, 200, Qt::Alignment()))
        .add(new Image("iVBORw0KGgo=", 10, 10, Qt::AlignCenter))
        .add(new Image(blackPngDataUrl(4), 0, 0, Qt::AlignRight));
    const auto out = doc.asPos(576);
    // The second picture has no "base64," marker and cannot be decoded, but its element stays in
    // the list with a null image. Callers have to check the image before they draw it.
    QCOMPARE(out.size(), 3);
    auto *first = static_cast<PosPicture *>(out.at(0).data());
    QCOMPARE(first->align, PosPicture::Left);
    // The picture keeps its own size, not the primitive's.
    QCOMPARE(first->image->size(), QSize(8, 8));
    auto *unmarked = static_cast<PosPicture *>(out.at(1).data());
    QVERIFY(unmarked->image);
    QVERIFY(unmarked->image->isNull());
    QCOMPARE(unmarked->align, PosPicture::Center);
    QCOMPARE(static_cast<PosPicture *>(out.at(2).data())->align, PosPicture::Right);

    // A marker at the very start is no data URL.
    const PosPicture atStart(QByteArray("base64,") + blackPngDataUrl(2).mid(22), PosPicture::Left);
    QVERIFY(atStart.image->isNull());
    const QByteArray url = doc.imageToBase64Png(QImage(3, 3, QImage::Format_RGB32));
    QVERIFY(url.startsWith("data:image/png;base64,"));
    // Decodes the URL again to show that it holds a readable PNG. Only the size is compared,
    // because the pixels of the new image were not set.
    QCOMPARE(QImage::fromData(QByteArray::fromBase64(url.mid(22))).size(), QSize(3, 3));
}

// A document without primitives gives empty results and no error, and the type passed to the
// constructor is kept.
void TstPrintableDocument::emptyDocument()
{
    const PrintingTestDocument doc(DocEgais);
    QVERIFY(doc.asPos(576).isEmpty());
    QCOMPARE(doc.type(), DocEgais);
    QCOMPARE(doc.departmentId(), 0);
    QVERIFY(doc.asZplDoc(DefaultTape, QSize(58, 40)).isEmpty());
}

void TstPrintableDocument::printingExceptionTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    QTest::newRow("0") << 0 << "Принтер не выбран" << "Проверьте настройки принтера";
    QTest::newRow("1") << 1 << "Принтер не подключен" << "Проверьте принтер";
    QTest::newRow("2") << 2 << "Настройки принтера не найдены" << "";
    QTest::newRow("3") << 3 << "Не удалось запросить состояние принтера" << "";
    QTest::newRow("4") << 4 << "Невозможно создать документ, данные повреждены" << "Проверьте базу данных";
    QTest::newRow("5") << 5 << "Неизвестная ошибка принтера" << "";
    QTest::newRow("6") << 6 << "Нет элементов для печати" << "";
    // A code outside the known ones gets the same text as code 5, so a message is there for it
    // too.
    QTest::newRow("42") << 42 << "Неизвестная ошибка принтера" << "";
}

void TstPrintableDocument::printingExceptionTexts()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, description);
    // The braces matter: with parentheses the line would be read as the declaration of a function
    // with a parameter named code.
    const PrintingException e{PrintingException::PrinterError(code)};
    QCOMPARE(int(e.code()), code);
    QCOMPARE(e.message(), message);
    QCOMPARE(e.description(), description);
}

void TstPrintableDocument::printingExceptionCloneKeepsCode()
{
    const PrintingException e(PrintingException::NothingToPrint);
    // The clone belongs to the caller and is held by a pointer to the base class. The cast below
    // succeeds only if clone made a full object of the derived type and not a copy cut down to its
    // base.
    std::unique_ptr<KktPrintingShared::AppException> clone(e.clone());
    auto *copy = dynamic_cast<PrintingException *>(clone.get());
    QVERIFY(copy);
    QCOMPARE(copy->code(), PrintingException::NothingToPrint);
    // raise is called through the base pointer, and the handler catches the derived type, so it
    // has to throw the object's real type. If it returned normally, the test would fail at the
    // next line.
    try {
        clone->raise();
        QFAIL("raise() returned");
    } catch (const PrintingException &raised) {
        QCOMPARE(raised.code(), PrintingException::NothingToPrint);
    }
    // Through a future, as printing errors travel.
    QFuture<void> failed = QtConcurrent::run([] { throw PrintingException(PrintingException::BrokenData); });
    // The exception leaves the worker thread inside the future and is thrown again by
    // waitForFinished. It is caught by its base type here, as general error handling would do, and
    // must still give the text for its own code.
    try {
        failed.waitForFinished();
        QFAIL("no exception");
    } catch (const KktPrintingShared::AppException &raised) {
        QCOMPARE(raised.message(), QStringLiteral("Невозможно создать документ, данные повреждены"));
    }
}

QTEST_MAIN(TstPrintableDocument)
#include "tst_printabledocument.moc"
