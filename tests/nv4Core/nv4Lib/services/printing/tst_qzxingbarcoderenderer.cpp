#include <QTest>

#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include "kkt/printing/abstractprintabledocument.h"
#include "qrreadback.h"
#include "services/printing/labeltipfactory.h"
#include "services/printing/qzxingbarcoderenderer.h"

using namespace Printing;

namespace {

class QrTestDocument : public AbstractPrintableDocument
{
public:
    QrTestDocument() : AbstractPrintableDocument(DocPredCheck, QStringLiteral("Р")) {}
    QFuture<void> init() override { return QtFuture::makeReadyFuture(); }
    void add(Primitive *primitive) { appendPrimitive(primitive); }
};

const QByteArray tipUrl = LabelTipFactory(QStringLiteral("netmonet"), QStringLiteral("G1"), QStringLiteral("S7"),
                                          12345, QStringLiteral("Стол 5"))
                              .buildUrl()
                              .toUtf8();

} // namespace

class TstQZXingBarcodeRenderer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void qrCodeReadsBack();
    void unscaledAtZeroSize();
    void barcodeIsTheSameQrCode();
    void valueTooLongGivesNullImage();
    void concurrentRendering();
    void documentImageCarriesTheQrCode();
    void receiptPictureOfTheQrCode();
};

void TstQZXingBarcodeRenderer::cleanup()
{
    BarcodeRendererRegistry::setRenderer(nullptr);
}

void TstQZXingBarcodeRenderer::qrCodeReadsBack()
{
    QZXingBarcodeRenderer renderer;
    const QImage image = renderer.renderQrCode(tipUrl, 300, 300);
    QCOMPARE(image.size(), QSize(300, 300));
    const QrReadBack read = readQrCode(image);
    QCOMPARE(read.text, QString::fromUtf8(tipUrl));
    QCOMPARE(read.ecLevel, QStringLiteral("L"));

    // Proportions are kept: a wide request gives a square of its height.
    QCOMPARE(renderer.renderQrCode("x", 300, 100).size(), QSize(100, 100));
    QCOMPARE(readQrCode(renderer.renderQrCode("Кириллица", 200, 200)).text, QStringLiteral("Кириллица"));
}

void TstQZXingBarcodeRenderer::unscaledAtZeroSize()
{
    QZXingBarcodeRenderer renderer;
    const QImage image = renderer.renderQrCode(tipUrl, 0, 0);
    QCOMPARE(image.size(), QSize(240, 240));
    QCOMPARE(renderer.renderQrCode(tipUrl, 100, 0).size(), QSize(240, 240));
    QCOMPARE(readQrCode(image).text, QString::fromUtf8(tipUrl));
}

void TstQZXingBarcodeRenderer::barcodeIsTheSameQrCode()
{
    QZXingBarcodeRenderer renderer;
    const QImage qr = renderer.renderQrCode("4600000000000", 120, 120);
    for (int type = Barcode::EAN8; type <= Barcode::ITF; ++type)
        QCOMPARE(renderer.renderBarcode("4600000000000", Barcode::Type(type), 120, 120), qr);
}

void TstQZXingBarcodeRenderer::valueTooLongGivesNullImage()
{
    QZXingBarcodeRenderer renderer;
    QVERIFY(renderer.renderQrCode(QByteArray(8000, 'a'), 300, 300).isNull());
}

void TstQZXingBarcodeRenderer::concurrentRendering()
{
    QZXingBarcodeRenderer renderer;
    const QImage expected = renderer.renderQrCode(tipUrl, 300, 300);
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    const QList<int> workers{0, 1, 2, 3};
    const QList<bool> results = QtConcurrent::blockingMapped(&pool, workers, [&renderer, &expected](int) {
        for (int round = 0; round < 20; ++round)
            if (renderer.renderQrCode(tipUrl, 300, 300) != expected)
                return false;
        return true;
    });
    QCOMPARE(results, (QList<bool>{true, true, true, true}));
}

void TstQZXingBarcodeRenderer::documentImageCarriesTheQrCode()
{
    QZXingBarcodeRenderer renderer;
    BarcodeRendererRegistry::setRenderer(&renderer);
    QrTestDocument doc;
    doc.add(new Text(QStringLiteral("Счёт"), Qt::AlignCenter, true, true));
    doc.add(new Table(Table::Inline, {Table::Item(QStringLiteral("Итого"), QStringLiteral("123.45"))}));
    doc.add(new Primitive(Primitive::LineKind));
    doc.add(new QrCode(tipUrl, 300, 300, Qt::AlignCenter));
    const QImage image = doc.asImage(512, QImage::Format_RGB16);
    QCOMPARE(image.width(), 512);
    QVERIFY(image.height() > 300);
    QCOMPARE(readQrCode(image).text, QString::fromUtf8(tipUrl));
    // A printer's job thread draws the same picture.
    const QImage pooled = QtConcurrent::run([&doc] { return doc.asImage(512, QImage::Format_RGB16); }).result();
    QCOMPARE(pooled, image);

    // Without a renderer the code is left out and the page is shorter.
    BarcodeRendererRegistry::setRenderer(nullptr);
    const QImage without = doc.asImage(512, QImage::Format_RGB16);
    QVERIFY(without.height() < image.height() - 250);
    QVERIFY(readQrCode(without).text.isEmpty());
}

void TstQZXingBarcodeRenderer::receiptPictureOfTheQrCode()
{
    QZXingBarcodeRenderer renderer;
    BarcodeRendererRegistry::setRenderer(&renderer);
    QrTestDocument doc;
    doc.add(new QrCode(tipUrl, 300, 300));
    const auto elements = doc.asPos(576);
    QCOMPARE(elements.size(), 1);
    const auto *picture = static_cast<const PosPicture *>(elements.at(0).data());
    QCOMPARE(picture->type, int(PosPrimitive::PictureElement));
    QCOMPARE(readQrCode(*picture->image).text, QString::fromUtf8(tipUrl));
}

QTEST_MAIN(TstQZXingBarcodeRenderer)
#include "tst_qzxingbarcoderenderer.moc"
