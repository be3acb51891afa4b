/*
 * Checks the JSON objects that the Ostrel text, picture and barcode primitives produce, comparing
 * whole objects where the key set matters and single values elsewhere. Pictures go in either as a
 * QImage or as a PNG data URL made by a helper, and their pixels are decoded from base64 again
 * before they are compared. Input that gives no picture must come out as the blank text line built
 * by a second helper. Each test builds its own objects, so the tests share no state and can run
 * alone.
 */
#include <QBuffer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "kkt/ostrel/ostrel_primitives.h"

namespace {

QByteArray ostrelPngDataUrl(const QImage &image)
{
    // The buffer writes straight into png, so the encoded bytes are there as soon as save()
    // returns.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QByteArrayLiteral("data:image/png;base64,") + png.toBase64();
}

QJsonObject blankLine()
{
    // The object ImageLine must fall back to: a full line of 64 spaces at normal width, with the
    // same keys as any TextLine.
    return QJsonObject{{"type", "text"}, {"text", QString(64, ' ')}, {"wrap", "none"},
                       {"doubleWidth", false}, {"doubleHeight", false}};
}

} // namespace

// Qt Test finds the rows for barcodes() through the name barcodes_data(), so the two must be
// renamed together.
class TstOstrelPrimitives : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textLineLengthsAndPlacement();
    void textBlockObjects();
    void pictureBytes();
    void pictureScaledToMaximum();
    void picturesThatDoNotLoad();
    void barcodes_data();
    void barcodes();
};

void TstOstrelPrimitives::textLineLengthsAndPlacement()
{
    // The first flag is double width, which halves the line from 64 to 32 characters; the second,
    // double height, leaves the length alone.
    QCOMPARE(Ostrel::TextLine(true, false).text(), QString(32, ' '));
    QCOMPARE(Ostrel::TextLine(false, true).text(), QString(64, ' '));

    Ostrel::TextLine right;
    right.insert(QStringLiteral("abc"), Ostrel::TextLine::Right);
    // Right alignment puts the last character in the last column: 64 - 3 = 61.
    QCOMPARE(right.text().indexOf("abc"), 61);
    QCOMPARE(right.text().size(), 64);

    Ostrel::TextLine centre;
    centre.insert(QStringLiteral("abc"), Ostrel::TextLine::Center);
    // An odd gap leaves its extra space on the left: (64 - 3) / 2 = 30.5 becomes column 31, and
    // below (32 - 5) / 2 = 13.5 becomes 14.
    QCOMPARE(centre.text().indexOf("abc"), 31);

    Ostrel::TextLine narrow(true, false);
    narrow.insert(QStringLiteral("12345"), Ostrel::TextLine::Center);
    QCOMPARE(narrow.text().indexOf("12345"), 14);

    // A label and an amount on one line; nothing ever lengthens it.
    Ostrel::TextLine composed;
    composed.insert(QStringLiteral("Итого"), Ostrel::TextLine::Left).insert(12.5, Ostrel::TextLine::Right);
    // 5 letters, 55 spaces and 4 characters of the number make 64, so the second insert left the
    // first in place.
    QCOMPARE(composed.text(), QStringLiteral("Итого") + QString(55, ' ') + QStringLiteral("12.5"));
    // Inserting at a column overwrites what stands there. Columns 60 to 63 held the amount and now
    // take the first four letters; the rest is dropped.
    composed.insert(60, QStringLiteral("overflowing"));
    QCOMPARE(composed.text().size(), 64);
    QVERIFY(composed.text().endsWith("over"));
    Ostrel::TextLine longer(true, false);
    longer.insert(QString(40, 'x'), Ostrel::TextLine::Right);
    QCOMPARE(longer.text(), QString(32, 'x'));

    Ostrel::TextLine empty;
    empty.insert(QString(), Ostrel::TextLine::Right);
    QCOMPARE(empty.text(), QString(64, ' '));

    const QJsonObject separator = Ostrel::TextLine(false, false).fill('_').toJSON();
    QCOMPARE(separator, (QJsonObject{{"type", "text"}, {"text", QString(64, '_')}, {"wrap", "none"},
                                     {"doubleWidth", false}, {"doubleHeight", false}}));
}

void TstOstrelPrimitives::textBlockObjects()
{
    const Printing::Text text(QStringLiteral("Заказ"), Qt::AlignCenter, true, false);
    // The width and height flags and the alignment come from the primitive; font 0 and wrap "none"
    // are the block's defaults.
    QCOMPARE(Ostrel::TextBlock(text).toJSON(),
             (QJsonObject{{"type", "text"}, {"text", "Заказ"}, {"font", 0}, {"wrap", "none"},
                          {"alignment", "center"}, {"doubleWidth", true}, {"doubleHeight", false}}));

    // Inserts append in call order, numbers as plain text, and fill() adds the given count of
    // characters at the end: "a", "2", "0.5", "--".
    const QJsonObject made = Ostrel::TextBlock(false, true).insert("a").insert(2).insert(0.5).fill('-', 2)
                                 .wrap(Ostrel::TextBlock::Words).font(1).toJSON();
    QCOMPARE(made.value("text").toString(), QStringLiteral("a20.5--"));
    QCOMPARE(made.value("alignment").toString(), QStringLiteral("left"));
    QCOMPARE(made.value("wrap").toString(), QStringLiteral("words"));
    QCOMPARE(made.value("font").toInt(), 1);

    // Alignment is matched as an exact value: AlignHCenter alone is not AlignCenter and gives an
    // empty string. A wrap mode outside the enum does the same.
    const QJsonObject odd = Ostrel::TextBlock().aligment(Qt::AlignHCenter).wrap(Ostrel::TextBlock::WrapMode(7)).toJSON();
    QCOMPARE(odd.value("alignment").toString(), QString());
    QCOMPARE(odd.value("wrap").toString(), QString());
    QCOMPARE(Ostrel::TextBlock().aligment(Qt::AlignRight).toJSON().value("alignment").toString(), QStringLiteral("right"));
}

void TstOstrelPrimitives::pictureBytes()
{
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    // These two greys pin the threshold: 128 is still paper (00), 127 already prints (FF).
    image.setPixel(1, 0, qRgb(128, 128, 128));
    image.setPixel(2, 0, qRgb(127, 127, 127));
    image.setPixel(3, 0, qRgba(0, 0, 0, 0)); // transparent black is paper
    const QJsonObject item = Ostrel::ImageLine(image, 576, Qt::AlignLeft).toJSON();
    QCOMPARE(item.value("type").toString(), QStringLiteral("pixels"));
    QCOMPARE(QByteArray::fromBase64(item.value("pixels").toString().toLatin1()), QByteArray::fromHex("0000FF00"));
    QCOMPARE(item.value("width").toInt(), 4);
    QCOMPARE(item.value("scale").toInt(), 100);
    QCOMPARE(item.value("alignment").toString(), QStringLiteral("left"));
    // The keys are type, pixels, width, scale and alignment. Height is not sent; it follows from
    // the byte count divided by the width, at one byte per pixel.
    QCOMPARE(item.size(), 5);

    QImage green(1, 1, QImage::Format_RGB32);
    // Pure green has a qGray() value of 127 (255 * 16 / 32, rounded down), so it falls on the
    // printing side of the threshold.
    green.fill(qRgb(0, 255, 0));
    const QJsonObject dot = Ostrel::ImageLine(ostrelPngDataUrl(green), 576, Qt::AlignCenter).toJSON();
    QCOMPARE(QByteArray::fromBase64(dot.value("pixels").toString().toLatin1()), QByteArray::fromHex("FF"));
    QCOMPARE(dot.value("alignment").toString(), QStringLiteral("center"));
}

void TstOstrelPrimitives::pictureScaledToMaximum()
{
    QImage wide(1000, 20, QImage::Format_RGB32);
    wide.fill(Qt::black);
    const QJsonObject item = Ostrel::ImageLine(wide, 576, Qt::AlignLeft).toJSON();
    QCOMPARE(item.value("width").toInt(), 576);
    const QByteArray pixels = QByteArray::fromBase64(item.value("pixels").toString().toLatin1());
    // This must hold before the next check, whose integer division would hide a partial row. Here
    // 20 * 576 / 1000 = 11.52 rounds to 12 rows, or 6912 bytes.
    QCOMPARE(pixels.size() % 576, 0);
    QCOMPARE(pixels.size() / 576, qRound(20 * 576 / 1000.0));

    QImage narrow(100, 3, QImage::Format_RGB32);
    narrow.fill(Qt::white);
    const Printing::Image primitive(ostrelPngDataUrl(narrow), 576, 3, Qt::AlignRight);
    const QJsonObject kept = Ostrel::ImageLine(primitive).toJSON();
    QCOMPARE(kept.value("width").toInt(), 100);
    // A picture narrower than the maximum is not enlarged: 100 * 3 pixels stay 300 bytes, all
    // white.
    QCOMPARE(QByteArray::fromBase64(kept.value("pixels").toString().toLatin1()), QByteArray(300, '\0'));
    QCOMPARE(kept.value("alignment").toString(), QStringLiteral("right"));
}

void TstOstrelPrimitives::picturesThatDoNotLoad()
{
    // A real picture file: its name is never read.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("logo.png");
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::black);
    // The file must really exist and hold a picture; otherwise the blank line expected for its
    // path further down would prove nothing.
    QVERIFY(logo.save(path));

    // This data URL has no comma and no payload; the next has a payload that gives no picture.
    QCOMPARE(Ostrel::ImageLine(QByteArray("data:image/png;base64"), 576, Qt::AlignLeft).toJSON(), blankLine());
    QCOMPARE(Ostrel::ImageLine(QByteArray("data:image/png;base64,bm90IGEgcGljdHVyZQ=="), 576, Qt::AlignLeft).toJSON(),
             blankLine());
    QCOMPARE(Ostrel::ImageLine(Printing::Image(path.toUtf8(), 576, 8)).toJSON(), blankLine());
    QCOMPARE(Ostrel::ImageLine(QImage(), 576, Qt::AlignLeft).toJSON(), blankLine());
}

void TstOstrelPrimitives::barcodes_data()
{
    // The kind travels as a plain int so that rows can also carry numbers meant to fall back to
    // EAN8, such as 9 and 40.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("EAN-8") << int(Printing::Barcode::EAN8) << "EAN8";
    QTest::newRow("Code 128") << int(Printing::Barcode::Code128) << "CODE128";
    QTest::newRow("ITF") << int(Printing::Barcode::ITF) << "ITF";
    QTest::newRow("kind 9") << 9 << "EAN8";
    QTest::newRow("kind 40") << 40 << "EAN8";
}

void TstOstrelPrimitives::barcodes()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    const Printing::Barcode primitive("4600000000001", Printing::Barcode::Type(kind), 300, 80, Qt::AlignCenter);
    // The primitive's width of 300 has no key in the result; only its height is carried. Scale 2
    // and no printed text are the defaults.
    QCOMPARE(Ostrel::Barcode(primitive).toJSON(),
             (QJsonObject{{"type", "barcode"}, {"barcode", "4600000000001"}, {"barcodeType", name}, {"height", 80},
                          {"alignment", "center"}, {"scale", 2}, {"printText", false}}));

    Ostrel::Barcode scaled(primitive);
    scaled.scale(3).printText();
    QCOMPARE(scaled.toJSON().value("scale").toInt(), 3);
    QCOMPARE(scaled.toJSON().value("printText").toBool(), true);

    Ostrel::Barcode qr(Printing::QrCode("https://example.test/t?a=1", 200, 150, Qt::AlignLeft));
    qr.scale(3);
    const QJsonObject qrItem = qr.toJSON();
    QCOMPARE(qrItem.value("barcodeType").toString(), QStringLiteral("QR"));
    // A QR code keeps scale 10 whatever scale() was given, unlike the linear code above, which
    // took the 3.
    QCOMPARE(qrItem.value("scale").toInt(), 10);
    QCOMPARE(qrItem.value("height").toInt(), 150);
    QCOMPARE(qrItem.value("barcode").toString(), QStringLiteral("https://example.test/t?a=1"));
}

// A QCoreApplication is enough here, since QImage and its PNG support work without a GUI
// application.
QTEST_GUILESS_MAIN(TstOstrelPrimitives)
#include "tst_ostrelprimitives.moc"
