/*
 * Renders documents built from text, table, picture and code primitives, and checks both the
 * raster and the HTML page it is drawn from. Most tests build a document with one primitive, turn
 * it into a 512-pixel-wide image and judge it by dark pixel count, ink width or height, so they
 * hold without stored reference pictures. Others read the page's HTML or its laid-out text
 * directly. The picture tests share one black PNG that initTestCase writes to a temporary
 * directory, so it has to run before them, as Qt Test ensures. Where a refusal is checked, a
 * control first shows that Qt alone would have drawn the picture.
 */
#include <QTest>

#include <QTcpServer>
#include <QPainter>
#include <QTextDocument>

#include "kkt/device/jsonprintitems.h"
#include "kkt/printing/htmlelements.h"
#include "kkt/printing/posprimitives.h"
#include "printingtestdocument.h"

using namespace Printing;

namespace {

// Documents are rendered in this 16-bit format, so helpers that compare exact colours convert the
// image first.
constexpr QImage::Format printerFormat = QImage::Format_RGB16;

// Converts to 32-bit RGB first, so the comparison with pure white does not depend on the format of
// the image. A null or empty image has no pixels to fail on and counts as white, so a test that
// needs a real picture must check its size as well.
bool allWhite(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

// Draws a document that holds just this primitive. The image is returned by value and outlives the
// local document. The default width of 512 is the one the tests compare against.
QImage render(Primitive *primitive, int width = 512)
{
    PrintingTestDocument doc;
    doc.add(primitive);
    return doc.asImage(width, printerFormat);
}

// A text the program writes itself as HTML.
Text *markupText(const QString &html, Qt::Alignment align = Qt::AlignLeft)
{
    // The flag is what separates the two kinds of text: with it the string joins the page as HTML,
    // without it the string is escaped and its tags print as characters.
    auto *text = new Text(html, align);
    text->markup = true;
    return text;
}

// The text of the page a document lays out, as the rich-text engine read
// it (non-breaking spaces as spaces, line breaks as "\n").
QString laidOutText(const PrintingTestDocument &doc)
{
    // Lays the page out in a separate QTextDocument and reads it back, so the result shows what
    // escaping and line handling come to after HTML parsing, not the HTML source. Line breaks at
    // both ends are cut off because the blocks and tables around a text may add them. An expected
    // text must therefore not begin or end with a line break.
    QTextDocument page;
    page.setHtml(doc.toHtmlPage());
    QString text = page.toPlainText();
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    while (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    return text;
}

} // namespace

// The slots ending in _data supply the rows for the slot of the same name, which then runs once
// for each row.
class TstDocumentImage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void emptyDocument();
    void textMarkupKeptTableCellsEscaped();
    void lineFeedsStayOnOneLine();
    void dataPrintsAsWritten_data();
    void dataPrintsAsWritten();
    void svgPicturesAreNotRead();
    void picturesOnlyFromDataUrls_data();
    void picturesOnlyFromDataUrls();
    void pageHtml();
    void elementHtml();

private:
    // Removes the directory and the PNG in it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Full path of the shared black picture, empty until initTestCase has run.
    QString m_blackPng;
};

void TstDocumentImage::initTestCase()
{
    // Runs once before the other slots; a failure here keeps them from running without their
    // picture. The file is 100 by 100 pixels, all black, so a faithful drawing has 10000 dark
    // pixels. The tests ask for at least 90 * 90 = 8100, which leaves room for scaling and edges.
    QVERIFY(m_dir.isValid());
    m_blackPng = m_dir.filePath(QStringLiteral("black.png"));
    QImage black(100, 100, QImage::Format_RGB32);
    black.fill(Qt::black);
    QVERIFY(black.save(m_blackPng, "PNG"));
}

void TstDocumentImage::emptyDocument()
{
    // The expected height is not a fixed number, since it depends on the fonts of the machine. The
    // same empty body is laid out here with no margin at width 512, and the image must be 40
    // pixels taller than that layout.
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
    // Four drawings of the letter x are compared: plain, bold through markup, and the string with
    // its tags as a table cell and as plain data. Ink width tells one glyph from eight characters
    // without knowing the font.
    const QImage plain = render(new Text(QStringLiteral("x")));
    const QImage bold = render(markupText(QStringLiteral("<b>x</b>")));
    const QImage cell = render(new Table(Table::Inline, {Table::Item(QStringLiteral("<b>x</b>"), QString())}));
    const QImage dataText = render(new Text(QStringLiteral("<b>x</b>")));
    QVERIFY(printingDarkPixels(plain) > 0);
    // The markup is drawn as bold, not as its characters.
    QVERIFY2(printingDarkPixels(bold) > printingDarkPixels(plain),
             qPrintable(QStringLiteral("%1 vs %2").arg(printingDarkPixels(bold)).arg(printingDarkPixels(plain))));
    // A bold x may be somewhat wider than a plain one, but if the tags were drawn too the ink
    // would be far more than three times as wide.
    QVERIFY(printingInkWidth(bold) < 3 * printingInkWidth(plain));
    // The cell shows its eight characters.
    QVERIFY2(printingInkWidth(cell) > 5 * printingInkWidth(plain),
             qPrintable(QStringLiteral("%1 vs %2").arg(printingInkWidth(cell)).arg(printingInkWidth(plain))));
    // So does a text that is not the program's markup.
    QVERIFY2(printingInkWidth(dataText) > 5 * printingInkWidth(plain),
             qPrintable(QStringLiteral("%1 vs %2").arg(printingInkWidth(dataText)).arg(printingInkWidth(plain))));
}

void TstDocumentImage::lineFeedsStayOnOneLine()
{
    // In the program's own markup a line feed is a space.
    const QImage one = render(markupText(QStringLiteral("A")));
    const QImage two = render(markupText(QStringLiteral("A\nB")));
    // Equal height shows that no second line was started, and the wider ink below shows that B was
    // drawn beside A and not lost.
    QCOMPARE(two.height(), one.height());
    QVERIFY(printingInkWidth(two) > printingInkWidth(one));
    // In a text from data it starts a new line, as on a text-mode tape.
    const QImage dataOne = render(new Text(QStringLiteral("A")));
    const QImage dataTwo = render(new Text(QStringLiteral("A\nB")));
    QCOMPARE(dataOne.height(), one.height());
    // The margin of 15 pixels makes sure that a whole line was added and not just a pixel or two
    // of rounding.
    QVERIFY2(dataTwo.height() > dataOne.height() + 15,
             qPrintable(QStringLiteral("%1 vs %2").arg(dataTwo.height()).arg(dataOne.height())));
}

// Each row gives a text as it comes from data and the text expected on the laid-out page. In most
// rows the two are equal, which is the point: nothing in the text may act as markup.
void TstDocumentImage::dataPrintsAsWritten_data()
{
    QTest::addColumn<QString>("text");
    // The text as printed, lines apart by "\n".
    QTest::addColumn<QString>("printed");
    // If this were obeyed as HTML, the picture size would make the page 40000 pixels high and the
    // heading would be drawn large. The height limit in the test would then fail as well as the
    // text comparison.
    const QString markup = QStringLiteral("<img src=\"x.png\" width=\"20000\" height=\"40000\"><h1>BIG</h1>");
    QTest::newRow("angle brackets and ampersand") << QStringLiteral("Аллергия: <орехи> & <мёд>!")
                                                  << QStringLiteral("Аллергия: <орехи> & <мёд>!");
    QTest::newRow("a whole markup") << markup << markup;
    QTest::newRow("bold tag") << QStringLiteral("<b>Суп</b> & хлеб") << QStringLiteral("<b>Суп</b> & хлеб");
    // Entities must not be decoded: the four characters of "&lt;" print as those four characters,
    // so the ampersand itself has to be escaped.
    QTest::newRow("entities") << QStringLiteral("&lt;b&gt; &amp; &nbsp;&#65;")
                              << QStringLiteral("&lt;b&gt; &amp; &nbsp;&#65;");
    QTest::newRow("quotes and a comment") << QStringLiteral("say \"hi\" <!-- x --> 'y'")
                                          << QStringLiteral("say \"hi\" <!-- x --> 'y'");
    // Each control character, the tab and the null character become one space. The literal is
    // split because a hex escape takes in the hex digits that follow it: "\x01b" would be one
    // escape. The null is appended separately, since fromUtf8 stops reading a plain C string at
    // the first null byte.
    QTest::newRow("control characters")
        << QString::fromUtf8("a\x01" "b\x1b" "@c\x7f" "d\te") + QChar(0) + QStringLiteral("f")
                                        << QStringLiteral("a b @c d e f");
    // HTML would collapse these runs and drop the leading spaces; here they must survive at the
    // start and in the middle.
    QTest::newRow("spaces kept") << QStringLiteral("  a   b") << QStringLiteral("  a   b");
    // The pairs and single characters "\r\n", "\r" and "\n" count as one break each. As the text
    // starts with "- ", later lines are indented by two spaces to stand under the words. The three
    // spaces already after the first break are replaced by that indent, not added to it, and the
    // blank line stays empty.
    QTest::newRow("line breaks under the sign")
        << QStringLiteral("- без лука\r\n   и без <соли>\rпобольше\n\nзелени")
        << QStringLiteral("- без лука\n  и без <соли>\n  побольше\n\n  зелени");
}

// A text from data, as a text and as a table cell, joins the page as it is
// written; one that holds no line break nor run of spaces draws exactly as
// the same text escaped by hand.
void TstDocumentImage::dataPrintsAsWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, printed);

    // Centred or right-aligned, the lines go on without an indent.
    QString unindented = printed;
    // Only the two spaces right after a break are removed, so spaces inside a line, or at the
    // start of the first one, still have to match.
    unindented.replace(QStringLiteral("\n  "), QStringLiteral("\n"));

    PrintingTestDocument asText;
    asText.add(new Text(text));
    QCOMPARE(laidOutText(asText), printed);
    PrintingTestDocument centred;
    centred.add(new Text(text, Qt::AlignCenter));
    QCOMPARE(laidOutText(centred), unindented);
    // A row's name and its value (set right).
    PrintingTestDocument asCell;
    asCell.add(new Table(Table::Cascade, {Table::Item(text, text)}));
    // In a cascade table the name comes first and the value on a line below it. The name is set
    // left and keeps the indent, while the value is set right and goes without it, so one row
    // checks both forms.
    QCOMPARE(laidOutText(asCell), printed + QLatin1Char('\n') + unindented);

    const QImage image = asText.asImage(512, printerFormat);
    // Texts with breaks or runs of spaces are left out because toHtmlEscaped alone does not
    // preserve them, so the picture escaped by hand would differ for a good reason.
    if (!printed.contains(QLatin1Char('\n')) && !printed.contains(QLatin1String("  "))) {
        // Drawn as the text escaped by hand: no picture, no heading.
        QCOMPARE(image, render(markupText(printed.toHtmlEscaped())));
    }
    // An upper bound, not an exact height: each line may take up to two rows of 30 pixels on top
    // of a one-line document. For a single line that allows 60 extra pixels, enough for a wrap but
    // far too little for the big picture or heading.
    const int lines = int(printed.count(QLatin1Char('\n'))) + 1;
    const int oneLine = render(new Text(QStringLiteral("x"))).height();
    QVERIFY2(image.height() <= oneLine + 2 * lines * 30,
             qPrintable(QStringLiteral("%1 for %2 lines").arg(image.height()).arg(lines)));
}

// A picture from data is read only when it is a raster one: an SVG may
// name a file of its own to draw.
void TstDocumentImage::svgPicturesAreNotRead()
{
    // The SVG has no shapes of its own; it only refers to the black PNG by path. Dark pixels in a
    // result therefore mean that the file was opened.
    const QByteArray svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' "
                                          "xmlns:xlink='http://www.w3.org/1999/xlink' width='100' height='100'>"
                                          "<image x='0' y='0' width='100' height='100' xlink:href='%1'/></svg>")
                               .arg(m_blackPng)
                               .toUtf8();
    QFile file(m_blackPng);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    // Qt on its own draws the file the SVG names.
    const QImage unguarded = QImage::fromData(svg);
    // This control proves that the SVG is valid and that Qt can read it here. Without it, the
    // white results below could come from a broken SVG or absent SVG support and would prove
    // nothing.
    QVERIFY(!unguarded.isNull());
    QVERIFY(printingDarkPixels(unguarded) >= 90 * 90);

    // The second header claims to be PNG while the bytes are still SVG, so the decision has to
    // rest on the content and not on the declared type.
    for (const QByteArray &header : {QByteArray("data:image/svg+xml;base64,"), QByteArray("data:image/png;base64,")}) {
        const QByteArray url = header + svg.toBase64();
        QVERIFY(allWhite(render(new Image(url, 100, 100))));
        QVERIFY(allWhite(render(markupText(QStringLiteral("<img src=\"%1\" width=100 height=100>")
                                               .arg(QString::fromLatin1(url))))));
        // The same bytes also reach pictures by two other ways, the text-mode picture and the JSON
        // print items, and each has to refuse them with a null image.
        QVERIFY(PosPicture(Image(url, 100, 100)).image->isNull());
        QVERIFY(Kkt::JsonPrintItems::imageAfterComma(url).isNull());
    }
    // The counterpart to the refusals: a real PNG passes through the page image, the text-mode
    // picture and the JSON items, so the guard does not simply reject everything.
    const QByteArray pngUrl = QByteArray("data:image/png;base64,") + png.toBase64();
    QVERIFY(printingDarkPixels(render(new Image(pngUrl, 100, 100))) >= 90 * 90);
    QVERIFY(printingDarkPixels(*PosPicture(Image(pngUrl, 100, 100)).image) >= 90 * 90);
    QVERIFY(printingDarkPixels(Kkt::JsonPrintItems::imageAfterComma(pngUrl)) >= 90 * 90);
}

// Kind 3 builds an Image primitive and kind 0 a markup text with an img tag. The sources "path",
// "file", "data" and "http" are keywords which the test replaces with a real location; other
// values, such as the resource path, are used as they are.
void TstDocumentImage::picturesOnlyFromDataUrls_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("black");
    QTest::newRow("image path") << 3 << "path" << false;
    QTest::newRow("image file URL") << 3 << "file" << false;
    QTest::newRow("image missing resource") << 3 << ":/no/such.png" << false;
    QTest::newRow("image data URL") << 3 << "data" << true;
    QTest::newRow("image network address") << 3 << "http" << false;
    QTest::newRow("text img network address") << 0 << "http" << false;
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
    // A printer stand-in that would serve the picture.
    QTcpServer server;
    // The server listens only in the network rows. Port 0 lets the system choose a free port,
    // which is then put into the picture's address.
    if (source == QLatin1String("http")) {
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.107.1")), 0));
        src = QStringLiteral("http://127.0.107.1:%1/black.png").arg(server.serverPort());
    }

    // The program's own markup may name pictures: they are read from data
    // URLs only.
    const QString imgTag = QStringLiteral("<img src=\"%1\" width=100 height=100>").arg(src);
    // The two branches have different pointer types, Image and Text, so one is cast to the common
    // base to give the expression a type.
    Primitive *primitive =
        kind == 3 ? static_cast<Primitive *>(new Image(src.toUtf8(), 100, 100)) : markupText(imgTag);
    const QImage image = render(primitive);
    // Events are processed first so that a connection made during rendering would have reached the
    // server by now. White pixels alone would not show that no request was sent.
    if (source == QLatin1String("http")) {
        QCoreApplication::processEvents();
        QVERIFY(!server.hasPendingConnections());
    }
    // A control for the local file rows: the same tag, drawn without the document class, gives the
    // black picture. The white result expected below is then due to the document and not to a
    // wrong path or tag.
    if (kind == 0 && source != QLatin1String("data") && source != QLatin1String("http")) {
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
    // Checked before the pixels because allWhite also accepts an image of no size.
    QCOMPARE(image.width(), 512);
    if (black)
        QVERIFY(printingDarkPixels(image) >= 90 * 90);
    else
        QVERIFY(allWhite(image));
}

// Compares pieces of the page and not the whole string, so the order and wrapping of the elements
// may change without breaking the test as long as these pieces stay as they are.
void TstDocumentImage::pageHtml()
{
    // Three nested levels, filled from the inside out so that an item is complete before it is
    // appended to its parent. The left padding grows by 16 pixels a level: "m" gets 16px and
    // "deep" 32px.
    Table::Item top(QStringLiteral("a<b>"), QStringLiteral("1 & 2"));
    Table::Item middle(QStringLiteral("m"), QString(), true, true);
    middle.children << Table::Item(QStringLiteral("deep"), QStringLiteral("\"q\""));
    top.children << middle;
    PrintingTestDocument doc;
    doc.add(markupText(QStringLiteral("A\nB"), Qt::AlignHCenter))
        .add(new Text(QStringLiteral("C <&> \"\n D"), Qt::AlignHCenter))
        .add(new Text(QStringLiteral("R"), Qt::AlignRight, true, true))
        .add(new Primitive(Primitive::LineKind))
        .add(new Table(Table::Cascade, {top}))
        .add(new Image("data:image/png;base64,AAAA", 300, 200, Qt::AlignCenter))
        .add(new Image("data:image/png;base64,BBBB", 0, 50))
        .add(new QrCode("no renderer", 10, 10));
    const QString html = doc.toHtmlPage();
    QVERIFY(html.startsWith(QStringLiteral("<html><style>")));
    QVERIFY(html.endsWith(QStringLiteral("</body></html>")));
    // The line feed in markup becomes a non-breaking space, so "A\nB" stays on one line.
    // Horizontal centring alone writes no text-align into the style.
    QVERIFY(html.contains(QStringLiteral("<div style='font-weight:400;font-size:100%;color: black;'>A&nbsp;B</div>")));
    // In a text from data the special characters are escaped, the line feed becomes a br tag and
    // the space after it is dropped, so " D" starts its line as "D".
    QVERIFY(html.contains(QStringLiteral("<div style='font-weight:400;font-size:100%;color: black;'>"
                                         "C &lt;&amp;&gt; &quot;<br>D</div>")));
    QVERIFY(html.contains(
        QStringLiteral("<div style='text-align:right;font-weight:700;font-size:200%;color: black;'>R</div>")));
    QVERIFY(html.contains(QStringLiteral("<hr width='100%' style='background-color: black;' >")));
    QVERIFY(html.contains(QStringLiteral(">a&lt;b&gt;</td>")));
    QVERIFY(html.contains(QStringLiteral(">1 &amp; 2</td>")));
    // The two true flags of the middle item turn into weight 700 and size 200%, next to the
    // padding of the first nested level.
    QVERIFY(html.contains(QStringLiteral("color:black;font-weight:700;font-size:200%;padding-left:16px;")));
    QVERIFY(html.contains(QStringLiteral("padding-left:32px;text-align:left;\">deep</td>")));
    QVERIFY(html.contains(QStringLiteral(">&quot;q&quot;</td>")));
    QVERIFY(html.contains(QStringLiteral("<p align=\"center\" style=\"margin:0;color:black;\">"
                                         "<img src=\"data:image/png;base64,AAAA\" width='300' height='200'/></p>")));
    // A width of zero is left out of the tag altogether, while the height that was given is still
    // written.
    QVERIFY(html.contains(QStringLiteral("<img src=\"data:image/png;base64,BBBB\" height='50'/>")));
    // With no barcode renderer registered the code is skipped, and its data must not show up as
    // text instead.
    QVERIFY(!html.contains(QStringLiteral("no renderer")));
}

// Pins the exact string, including the order of the style parts. Both font sizes are written when
// both are set; in CSS the later one, the percentage, takes precedence.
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
    // A table without rows still gives its opening tag with the default attributes, then the
    // closing tag, and nothing between.
    HtmlTable table;
    QCOMPARE(table.toHtml(), QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" "
                                            "style=\"color:black;\"></table>"));
}

// Laying out and drawing text needs fonts, and with them a GUI application object, which this
// macro creates when the GUI modules are linked. The moc file is included after it because the
// class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TstDocumentImage)
#include "tst_documentimage.moc"
