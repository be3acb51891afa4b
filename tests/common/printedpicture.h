#pragma once

// What a picture printer drew, read back from its raster: the lines of ink
// (text lines and rules), and a text laid out alone as the program lays out
// a document's text for a picture, from the text escaped by hand. And a logo
// on a transparent background, with the dots a register printed of it
// compared with the logo as drawn on white paper.
//
//   const QList<printtest::InkBand> drawn = printtest::inkBands(raster);
//   const QList<printtest::InkBand> want = printtest::inkBands(printtest::referenceText(text));
//   const printtest::DotsMatch match = printtest::matchDots(logo, width, height, isDot);

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextDocument>

#include <functional>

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

// A point's logo as it comes: black ink (a frame, a filled disc, a band
// and a triangle, anti-aliased, so their edges are half transparent) on a
// fully transparent background, whose colour is black.
inline QImage transparentLogo(int width = 240, int height = 80)
{
    QImage logo(width, height, QImage::Format_ARGB32);
    logo.fill(qRgba(0, 0, 0, 0));
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 4));
    painter.drawRect(2, 2, width - 4, height - 4);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(height / 2.0, height / 2.0), height / 4.0, height / 4.0);
    // A slanted band and a triangle: edges at every angle.
    painter.setPen(Qt::NoPen);
    QPainterPath marks;
    marks.addPolygon(QPolygonF{QPointF(height, height * 0.8), QPointF(height * 1.3, height * 0.2),
                               QPointF(height * 1.5, height * 0.2), QPointF(height * 1.2, height * 0.8)});
    marks.addPolygon(QPolygonF{QPointF(width - height * 0.9, height * 0.8), QPointF(width - height * 0.5, height * 0.15),
                               QPointF(width - height * 0.15, height * 0.8)});
    painter.drawPath(marks);
    painter.end();
    return logo;
}

inline QByteArray pngDataUrl(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QByteArrayLiteral("data:image/png;base64,") + png.toBase64();
}

// The dots a register printed of a picture against the picture drawn on
// white paper, where a dot is a pixel darker than mid grey: the picture's
// ink, the dots set, and the dots set where the picture on white is paper
// (or outside it).
struct DotsMatch
{
    int ink = 0;
    int set = 0;
    int stray = 0;
};

inline DotsMatch matchDots(const QImage &picture, int width, int height, const std::function<bool(int x, int y)> &isDot)
{
    QImage paper(picture.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, picture);
    painter.end();
    DotsMatch match;
    for (int y = 0; y < qMax(height, paper.height()); ++y) {
        for (int x = 0; x < qMax(width, paper.width()); ++x) {
            const bool inside = x < paper.width() && y < paper.height();
            const bool ink = inside && qGray(paper.pixel(x, y)) < 128;
            const bool dot = x < width && y < height && isDot(x, y);
            match.ink += ink ? 1 : 0;
            match.set += dot ? 1 : 0;
            match.stray += dot && !ink ? 1 : 0;
        }
    }
    return match;
}

// Why the dots are not the picture's ink (empty when they are): the picture
// has real ink but no more than half its area, the dots set are its ink
// within 3 %, and at most 1 % of it stray onto paper.
inline QString inkMismatch(const DotsMatch &match, int area)
{
    if (match.ink <= 1000 || match.ink >= area / 2)
        return QStringLiteral("the picture has %1 dots of ink").arg(match.ink);
    if (qAbs(match.set - match.ink) > match.ink * 3 / 100)
        return QStringLiteral("%1 dots set, %2 of ink").arg(match.set).arg(match.ink);
    if (match.stray > match.ink / 100)
        return QStringLiteral("%1 dots set off the ink").arg(match.stray);
    return QString();
}

} // namespace printtest
