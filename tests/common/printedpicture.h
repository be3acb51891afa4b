#pragma once

// What a picture printer drew, read back from its raster: the lines of ink
// (text lines and rules), and a text laid out alone as the program lays out
// a document's text for a picture, from the text escaped by hand.
//
//   const QList<printtest::InkBand> drawn = printtest::inkBands(raster);
//   const QList<printtest::InkBand> want = printtest::inkBands(printtest::referenceText(text));

#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>
#include <QTextDocument>

namespace printtest {

// A run of rows with a dot: a line of text or a rule. Its first and last
// row and column with a dot.
struct InkBand
{
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

inline QList<InkBand> inkBands(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QList<InkBand> bands;
    bool inBand = false;
    for (int y = 0; y < rgb.height(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = 0; x < rgb.width(); ++x) {
            if (qGray(rgb.pixel(x, y)) < 128) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        if (left < 0) {
            inBand = false;
            continue;
        }
        if (!inBand)
            bands.append(InkBand{y, y, left, right});
        InkBand &band = bands.last();
        band.bottom = y;
        band.left = qMin(band.left, left);
        band.right = qMax(band.right, right);
        inBand = true;
    }
    return bands;
}

// A left-aligned text of a document, laid out alone at `width` dots with the
// page's font and drawn in one bit a dot as a receipt printer gets it.
inline QImage referenceText(const QString &text, int width = 512)
{
    QTextDocument page;
    page.setDocumentMargin(0);
    page.setTextWidth(width);
    page.setHtml(QStringLiteral("<html><style>  hr { height: 2px; background-color: #000000; width: 100%;}  body { "
                                "font-family: Helvetica; font-size: 23px;} </style><body>"
                                "<div style='text-align:left;font-weight:400;font-size:100%;color: black;'>%1</div>"
                                "</body></html>")
                     .arg(text.toHtmlEscaped()));
    QImage image(width, int(page.size().height()), QImage::Format_RGB16);
    image.fill(Qt::white);
    QPainter painter(&image);
    page.drawContents(&painter);
    painter.end();
    return image.convertToFormat(QImage::Format_Mono, Qt::ColorOnly | Qt::DiffuseDither);
}

// Whether the last lines drawn are those of `text` (a left-aligned text that
// closes the document), right under a rule; otherwise `why` says what differs.
inline bool endsWithText(const QImage &raster, const QString &text, QString *why)
{
    const QList<InkBand> expected = inkBands(referenceText(text, raster.width()));
    const QList<InkBand> drawn = inkBands(raster);
    if (expected.isEmpty() || drawn.size() <= expected.size()) {
        *why = QStringLiteral("%1 lines drawn, %2 expected after a rule").arg(drawn.size()).arg(expected.size());
        return false;
    }
    const InkBand rule = drawn.at(drawn.size() - expected.size() - 1);
    if (rule.right - rule.left < raster.width() - 32 || rule.bottom - rule.top > 4) {
        *why = QStringLiteral("no rule above the text: %1..%2 x %3..%4")
                   .arg(rule.left)
                   .arg(rule.right)
                   .arg(rule.top)
                   .arg(rule.bottom);
        return false;
    }
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const InkBand &want = expected.at(i);
        const InkBand &got = drawn.at(drawn.size() - expected.size() + i);
        if (qAbs(got.left - want.left) > 3 || qAbs(got.right - want.right) > 3
            || qAbs((got.bottom - got.top) - (want.bottom - want.top)) > 3) {
            *why = QStringLiteral("line %1: %2..%3 (%4 rows), expected %5..%6 (%7 rows)")
                       .arg(i)
                       .arg(got.left)
                       .arg(got.right)
                       .arg(got.bottom - got.top)
                       .arg(want.left)
                       .arg(want.right)
                       .arg(want.bottom - want.top);
            return false;
        }
    }
    return true;
}

} // namespace printtest
