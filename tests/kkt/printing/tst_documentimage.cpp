#include <QTest>

#include <QPainter>
#include <QTextDocument>

#include "kkt/printing/htmlelements.h"
#include "printingtestdocument.h"

using namespace Printing;

namespace {

constexpr QImage::Format printerFormat = QImage::Format_RGB16;

bool allWhite(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

QImage render(Primitive *primitive, int width = 512)
{
    PrintingTestDocument doc;
    doc.add(primitive);
    return doc.asImage(width, printerFormat);
}

} // namespace

class TstDocumentImage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void emptyDocument();
    void textMarkupKeptTableCellsEscaped();
    void lineFeedsStayOnOneLine();
    void picturesOnlyFromDataUrls_data();
    void picturesOnlyFromDataUrls();
    void pageHtml();
    void elementHtml();

private:
    QTemporaryDir m_dir;
    QString m_blackPng;
};

void TstDocumentImage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_blackPng = m_dir.filePath(QStringLiteral("black.png"));
    QImage black(100, 100, QImage::Format_RGB32);
    black.fill(Qt::black);
    QVERIFY(black.save(m_blackPng, "PNG"));
}

void TstDocumentImage::emptyDocument()
{
    const QImage image = PrintingTestDocument().asImage(512, printerFormat);
    QTextDocument page;
    page.setDocumentMargin(0);
    page.setTextWidth(512);
    page.setHtml(QStringLiteral("<html><style>body { font-family: Helvetica; font-size: 23px;}</style>"
                                "<body></body></html>"));
    QCOMPARE(image.width(), 512);
    QCOMPARE(image.height(), int(page.size().height() + 40.0));
    QCOMPARE(image.format(), printerFormat);
    QVERIFY(allWhite(image));
}

void TstDocumentImage::textMarkupKeptTableCellsEscaped()
{
    const QImage plain = render(new Text(QStringLiteral("x")));
    const QImage bold = render(new Text(QStringLiteral("<b>x</b>")));
    const QImage cell = render(new Table(Table::Inline, {Table::Item(QStringLiteral("<b>x</b>"), QString())}));
    QVERIFY(printingDarkPixels(plain) > 0);
    // The markup is drawn as bold, not as its characters.
    QVERIFY2(printingDarkPixels(bold) > printingDarkPixels(plain),
             qPrintable(QStringLiteral("%1 vs %2").arg(printingDarkPixels(bold)).arg(printingDarkPixels(plain))));
    QVERIFY(printingInkWidth(bold) < 3 * printingInkWidth(plain));
    // The cell shows its eight characters.
    QVERIFY2(printingInkWidth(cell) > 5 * printingInkWidth(plain),
             qPrintable(QStringLiteral("%1 vs %2").arg(printingInkWidth(cell)).arg(printingInkWidth(plain))));
}

void TstDocumentImage::lineFeedsStayOnOneLine()
{
    const QImage one = render(new Text(QStringLiteral("A")));
    const QImage two = render(new Text(QStringLiteral("A\nB")));
    QCOMPARE(two.height(), one.height());
    QVERIFY(printingInkWidth(two) > printingInkWidth(one));
}

void TstDocumentImage::picturesOnlyFromDataUrls_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("black");
    QTest::newRow("image path") << 3 << "path" << false;
    QTest::newRow("image file URL") << 3 << "file" << false;
    QTest::newRow("image missing resource") << 3 << ":/no/such.png" << false;
    QTest::newRow("image data URL") << 3 << "data" << true;
    QTest::newRow("text img path") << 0 << "path" << false;
    QTest::newRow("text img file URL") << 0 << "file" << false;
    QTest::newRow("text img data URL") << 0 << "data" << true;
}

void TstDocumentImage::picturesOnlyFromDataUrls()
{
    QFETCH(int, kind);
    QFETCH(QString, source);
    QFETCH(bool, black);
    QFile file(m_blackPng);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString src = source;
    if (source == QLatin1String("path"))
        src = m_blackPng;
    else if (source == QLatin1String("file"))
        src = QUrl::fromLocalFile(m_blackPng).toString();
    else if (source == QLatin1String("data"))
        src = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(file.readAll().toBase64());

    const QString imgTag = QStringLiteral("<img src=\"%1\" width=100 height=100>").arg(src);
    Primitive *primitive =
        kind == 3 ? static_cast<Primitive *>(new Image(src.toUtf8(), 100, 100)) : new Text(imgTag);
    const QImage image = render(primitive);
    if (kind == 0 && source != QLatin1String("data")) {
        // Qt's rich-text engine on its own reads the path and draws it.
        QTextDocument plain;
        plain.setHtml(imgTag);
        QImage unguarded(512, 200, QImage::Format_RGB32);
        unguarded.fill(Qt::white);
        QPainter painter(&unguarded);
        plain.drawContents(&painter);
        painter.end();
        QVERIFY(printingDarkPixels(unguarded) >= 90 * 90);
    }
    QCOMPARE(image.width(), 512);
    if (black)
        QVERIFY(printingDarkPixels(image) >= 90 * 90);
    else
        QVERIFY(allWhite(image));
}

void TstDocumentImage::pageHtml()
{
    Table::Item top(QStringLiteral("a<b>"), QStringLiteral("1 & 2"));
    Table::Item middle(QStringLiteral("m"), QString(), true, true);
    middle.children << Table::Item(QStringLiteral("deep"), QStringLiteral("\"q\""));
    top.children << middle;
    PrintingTestDocument doc;
    doc.add(new Text(QStringLiteral("A\nB"), Qt::AlignHCenter))
        .add(new Text(QStringLiteral("R"), Qt::AlignRight, true, true))
        .add(new Primitive(Primitive::LineKind))
        .add(new Table(Table::Cascade, {top}))
        .add(new Image("data:image/png;base64,AAAA", 300, 200, Qt::AlignCenter))
        .add(new Image("data:image/png;base64,BBBB", 0, 50))
        .add(new QrCode("no renderer", 10, 10));
    const QString html = doc.toHtmlPage();
    QVERIFY(html.startsWith(QStringLiteral("<html><style>")));
    QVERIFY(html.endsWith(QStringLiteral("</body></html>")));
    QVERIFY(html.contains(QStringLiteral("<div style='font-weight:400;font-size:100%;color: black;'>A&nbsp;B</div>")));
    QVERIFY(html.contains(
        QStringLiteral("<div style='text-align:right;font-weight:700;font-size:200%;color: black;'>R</div>")));
    QVERIFY(html.contains(QStringLiteral("<hr width='100%' style='background-color: black;' >")));
    QVERIFY(html.contains(QStringLiteral(">a&lt;b&gt;</td>")));
    QVERIFY(html.contains(QStringLiteral(">1 &amp; 2</td>")));
    QVERIFY(html.contains(QStringLiteral("color:black;font-weight:700;font-size:200%;padding-left:16px;")));
    QVERIFY(html.contains(QStringLiteral("padding-left:32px;text-align:left;\">deep</td>")));
    QVERIFY(html.contains(QStringLiteral(">&quot;q&quot;</td>")));
    QVERIFY(html.contains(QStringLiteral("<p align=\"center\" style=\"margin:0;color:black;\">"
                                         "<img src=\"data:image/png;base64,AAAA\" width='300' height='200'/></p>")));
    QVERIFY(html.contains(QStringLiteral("<img src=\"data:image/png;base64,BBBB\" height='50'/>")));
    QVERIFY(!html.contains(QStringLiteral("no renderer")));
}

void TstDocumentImage::elementHtml()
{
    HtmlText text;
    text.text = QStringLiteral("t");
    text.align = QStringLiteral("left");
    text.fontSizePt = 9;
    text.margin = 2;
    text.padding = 3;
    text.fontWeight = 700;
    text.fontSizePercent = 150;
    QCOMPARE(text.toHtml(), QStringLiteral("<div style='text-align:left;font-size:9pt;margin:2px;padding:3px;"
                                           "font-weight:700;font-size:150%;color: black;'>t</div>"));
    HtmlTable table;
    QCOMPARE(table.toHtml(), QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" "
                                            "style=\"color:black;\"></table>"));
}

QTEST_MAIN(TstDocumentImage)
#include "tst_documentimage.moc"
