/*
 * Checks the JSON that text lines, text blocks, pictures and barcodes turn into for printing, with
 * no device or library involved. A test builds a primitive, calls toJSON() and compares the fields
 * or the whole object; placement and the black-or-white decision are driven by data rows. A
 * picture that cannot be used must come out as a blank text line, which lirionBlankLine() supplies
 * for comparison. The tests share no state and may run in any order.
 */
#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "kkt/lirion/lirion_primitives.h"

namespace {

// Encodes the picture in memory, so the accepted form of a source can be tested without a file.
QByteArray lirionPngDataUrl(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QByteArrayLiteral("data:image/png;base64,") + png.toBase64();
}

// What a picture turns into when its source is refused or cannot be decoded: a full line of 64
// spaces. The comparisons are on whole objects, so a field added to text lines has to be added
// here too.
QJsonObject lirionBlankLine()
{
    return QJsonObject{{"type", "text"},
                       {"text", QString(64, QLatin1Char(' '))},
                       {"wrap", "none"},
                       {"doubleWidth", false},
                       {"doubleHeight", false}};
}

} // namespace

class TstLirionPrimitives : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textLinePlacement_data();
    void textLinePlacement();
    void textLineForms();
    void textBlock();
    void imageScaledAndThresholded_data();
    void imageScaledAndThresholded();
    void imageSources();
    void barcodes();
};

void TstLirionPrimitives::textLinePlacement_data()
{
    QTest::addColumn<int>("kind"); // 0 column, 1 aligned
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("align");
    // Where the text must begin and what is left of it after cutting; the other positions are
    // expected to stay blank.
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("placed");

    // The line has 64 positions, so three characters at the right start at 64 - 3 = 61.
    QTest::newRow("right, three characters") << 1 << 0 << "abc" << int(Lirion::TextLine::Right) << 61 << "abc";
    // (64 - 5) / 2 is 29.5, and the half goes up to 30.
    QTest::newRow("centre, five characters") << 1 << 0 << "abcde" << int(Lirion::TextLine::Center) << 30 << "abcde";
    // From column 60 only 64 - 60 = 4 positions remain; the rest of the text is dropped, not
    // wrapped.
    QTest::newRow("seven at column 60 keep four") << 0 << 60 << "abcdefg" << 0 << 60 << "abcd";
    QTest::newRow("column 64 changes nothing") << 0 << 64 << "abc" << 0 << 64 << "";
    QTest::newRow("unknown alignment is left") << 1 << 0 << "xy" << 7 << 0 << "xy";
    QTest::newRow("longer than the line, right") << 1 << 0 << QString(70, 'z') << int(Lirion::TextLine::Right) << 0
                                                 << QString(64, 'z');
}

void TstLirionPrimitives::textLinePlacement()
{
    QFETCH(int, kind);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(int, align);
    QFETCH(int, start);
    QFETCH(QString, placed);

    Lirion::TextLine line;
    // The order of the arguments picks the overload: a column before the text places it there,
    // while text followed by an alignment lets the line work out the start.
    if (kind == 0)
        line.insert(column, text);
    else
        line.insert(text, Lirion::TextLine::Aligment(align));
    const QString result = line.toJSON().value("text").toString();
    QCOMPARE(result.size(), 64);
    QString expected(64, QLatin1Char(' '));
    // Replaces as many characters as it puts in, so the expected line stays 64 long. For column 64
    // the text is empty and the line stays blank.
    expected.replace(start, placed.size(), placed);
    QCOMPARE(result, expected);
}

void TstLirionPrimitives::textLineForms()
{
    // Double-width characters take two positions each, so the line holds 32 instead of 64.
    QCOMPARE(Lirion::TextLine(true, false).toJSON().value("text").toString(), QString(32, QLatin1Char(' ')));
    QCOMPARE(Lirion::TextLine().fill('_').toJSON().value("text").toString(), QString(64, QLatin1Char('_')));
    QCOMPARE(Lirion::TextLine().insert(42, Lirion::TextLine::Right).text().right(3), QStringLiteral(" 42"));
    // A double is written with six significant digits, so 1234567 turns into an exponent form of
    // 11 characters; the twelfth is the blank after it.
    QCOMPARE(Lirion::TextLine().insert(1234567.0, Lirion::TextLine::Left).text().left(12), QStringLiteral("1.23457e+06 "));
    const QJsonObject line = Lirion::TextLine(false, true).toJSON();
    QCOMPARE(line.value("wrap").toString(), QStringLiteral("none"));
    QCOMPARE(line.value("doubleHeight").toBool(), true);
    QCOMPARE(line.value("type").toString(), QStringLiteral("text"));
}

void TstLirionPrimitives::textBlock()
{
    const QJsonObject plain = Lirion::TextBlock().insert("a").insert(0, "b").insert(7).fill('-', 2).toJSON();
    // insert(0, "b") goes in front of "a", while the number and the two dashes are appended: "a",
    // "ba", "ba7", "ba7--".
    QCOMPARE(plain.value("text").toString(), QStringLiteral("ba7--"));
    QCOMPARE(plain.value("alignment").toString(), QStringLiteral("left"));
    QCOMPARE(plain.value("wrap").toString(), QStringLiteral("none"));
    QVERIFY(!plain.contains("font"));
    QCOMPARE(Lirion::TextBlock().font(3).toJSON().value("font").toInt(), 3);

    // Qt::AlignCenter is AlignHCenter and AlignVCenter together. The horizontal flag alone gets no
    // alignment name, but the key is still written, which is why its presence is checked
    // separately.
    const Printing::Text centredAlone("x", Qt::AlignHCenter, true, false);
    const QJsonObject fromText = Lirion::TextBlock(centredAlone).wrap(Lirion::TextBlock::Words).toJSON();
    QCOMPARE(fromText.value("alignment").toString(), QString());
    QVERIFY(fromText.contains("alignment"));
    QCOMPARE(fromText.value("wrap").toString(), QStringLiteral("words"));
    QCOMPARE(fromText.value("doubleWidth").toBool(), true);
    QCOMPARE(Lirion::TextBlock(Printing::Text("y", Qt::AlignCenter)).toJSON().value("alignment").toString(),
             QStringLiteral("center"));
}

void TstLirionPrimitives::imageScaledAndThresholded_data()
{
    QTest::addColumn<QColor>("colour");
    // The expected byte for a pixel: 0xFF prints a dot and 0x00 leaves paper. Grey below 128 is a
    // dot.
    QTest::addColumn<int>("dot");

    QTest::newRow("grey 128 is paper") << QColor(128, 128, 128) << 0x00;
    QTest::newRow("grey 127 is a dot") << QColor(127, 127, 127) << 0xFF;
    QTest::newRow("red") << QColor(255, 0, 0) << 0xFF;
    // Green shows which grey formula is expected. With the weights of qGray(), 11, 16 and 5 out of
    // 32, it gives 255 * 16 / 32 = 127, just a dot; a weight of 0.587 would give about 149 and
    // paper.
    QTest::newRow("green") << QColor(0, 255, 0) << 0xFF;
    QTest::newRow("blue") << QColor(0, 0, 255) << 0xFF;
    QTest::newRow("yellow") << QColor(255, 255, 0) << 0x00;
    // Judged on white paper: a transparent pixel is paper.
    QTest::newRow("transparent black is paper") << QColor(0, 0, 0, 0) << 0x00;
    // Black over white paper leaves 255 - 128 = 127, a dot; at opacity 127 it leaves 128, which is
    // paper.
    QTest::newRow("black at opacity 128 is a dot") << QColor(0, 0, 0, 128) << 0xFF;
    QTest::newRow("black at opacity 127 is paper") << QColor(0, 0, 0, 127) << 0x00;
}

void TstLirionPrimitives::imageScaledAndThresholded()
{
    QFETCH(QColor, colour);
    QFETCH(int, dot);

    // A picture narrower than the paper keeps its size. At one byte per pixel, 3 x 2 gives the 6
    // bytes compared at the end.
    QImage small(3, 2, QImage::Format_ARGB32);
    small.fill(colour);
    const QJsonObject json = Lirion::ImageLine(small, Qt::AlignRight).toJSON();
    QCOMPARE(json.value("type").toString(), QStringLiteral("pixels"));
    QCOMPARE(json.value("width").toInt(), 3);
    QCOMPARE(json.value("scale").toInt(), 1);
    QCOMPARE(json.value("alignment").toString(), QStringLiteral("right"));
    QCOMPARE(QByteArray::fromBase64(json.value("pixels").toString().toLatin1()), QByteArray(6, char(dot)));
}

void TstLirionPrimitives::imageSources()
{
    // Wider than the 512 dots allowed, so it is halved: 1024 x 300 becomes 512 x 150, with the
    // proportions kept.
    QImage wide(1024, 300, QImage::Format_RGB32);
    wide.fill(Qt::white);
    const QJsonObject scaled = Lirion::ImageLine(wide, Qt::AlignLeft).toJSON();
    QCOMPARE(scaled.value("width").toInt(), 512);
    QCOMPARE(QByteArray::fromBase64(scaled.value("pixels").toString().toLatin1()).size(), 512 * 150);

    QImage narrow(300, 20, QImage::Format_RGB32);
    narrow.fill(Qt::black);
    QCOMPARE(Lirion::ImageLine(narrow, Qt::AlignLeft).toJSON().value("width").toInt(), 300);

    // A data URL gives the picture; a file path never is read.
    const QByteArray url = lirionPngDataUrl(narrow);
    const QJsonObject fromUrl = Lirion::ImageLine(Printing::Image(url, 300, 20, Qt::AlignCenter)).toJSON();
    QCOMPARE(fromUrl.value("type").toString(), QStringLiteral("pixels"));
    QCOMPARE(fromUrl.value("alignment").toString(), QStringLiteral("center"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file exists and holds a good picture, so a blank line can only mean that the path was
    // refused, not that loading failed.
    const QString path = dir.filePath("picture.png");
    QVERIFY(narrow.save(path));
    QCOMPARE(Lirion::ImageLine(Printing::Image(path.toUtf8(), 300, 20)).toJSON(), lirionBlankLine());
    // A path that carries a comma, and a picture behind a foreign scheme.
    QCOMPARE(Lirion::ImageLine(Printing::Image(path.toUtf8() + ",x", 300, 20)).toJSON(), lirionBlankLine());
    // mid(5) cuts off "data:", so everything after the scheme is still a valid picture and only
    // the scheme is wrong.
    QCOMPARE(Lirion::ImageLine(Printing::Image("file:" + url.mid(5), 300, 20)).toJSON(), lirionBlankLine());
    QCOMPARE(Lirion::ImageLine(QByteArray("no comma"), Qt::AlignLeft).toJSON(), lirionBlankLine());
    // Well formed as a data URL, but its payload is only 4 bytes, too short even for the 8-byte
    // PNG signature, so decoding has to fail.
    QCOMPARE(Lirion::ImageLine(QByteArray("data:image/png;base64,bm9uZQ=="), Qt::AlignLeft).toJSON(), lirionBlankLine());
}

void TstLirionPrimitives::barcodes()
{
    const Printing::Barcode ean13("4600000000008", Printing::Barcode::EAN13, 200, 60, Qt::AlignCenter);
    const QJsonObject linear = Lirion::Barcode(ean13).toJSON();
    // Comparing the whole object also shows that the width of 200 is not passed on, and that scale
    // 1 and no printed text are the defaults.
    QCOMPARE(linear, (QJsonObject{{"type", "barcode"},
                                  {"barcode", "4600000000008"},
                                  {"barcodeType", "EAN13"},
                                  {"height", 60},
                                  {"alignment", "center"},
                                  {"scale", 1},
                                  {"printText", false}}));

    // printText() without an argument turns the text on. The height comes from the second size,
    // 90, not from the 100.
    const QJsonObject qr = Lirion::Barcode(Printing::QrCode("https://x", 100, 90, Qt::AlignLeft)).printText().scale(2).toJSON();
    QCOMPARE(qr.value("barcodeType").toString(), QStringLiteral("QR"));
    QCOMPARE(qr.value("height").toInt(), 90);
    QCOMPARE(qr.value("scale").toInt(), 2);
    QCOMPARE(qr.value("printText").toBool(), true);

    // A printing type outside the known ones falls back to EAN8, whereas an unknown value of the
    // Lirion type itself gets no name.
    const Printing::Barcode unknown("1", Printing::Barcode::Type(12), 10, 10);
    QCOMPARE(Lirion::Barcode(unknown).toJSON().value("barcodeType").toString(), QStringLiteral("EAN8"));
    QCOMPARE(Lirion::Barcode("1", Lirion::Barcode::Type(42), 5, Qt::AlignRight).toJSON().value("barcodeType").toString(),
             QString());
}

// QImage works without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TstLirionPrimitives)
#include "tst_lirionprimitives.moc"
