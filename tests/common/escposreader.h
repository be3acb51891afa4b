#pragma once

// Reads the bytes a receipt printer received as the printer would: the
// commands of the set the program writes, the text between them in lines.
// Anything else that starts with ESC, GS, FS or DLE is a command the
// program never writes (data that became a command) and is reported.
//
//   const printtest::EscPosTicket t = printtest::readEscPos(bytes);
//   t.cuts, t.drawerPulses, t.initAt, t.strayControls, t.lines, t.unknown
//   printtest::rasterImage(t)   // the pictures printed, one under another

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <cstring>

namespace printtest {

struct EscPosLine
{
    // The line's bytes as printed (code page 866), without its LF.
    QByteArray text;
    // The character width in effect (1 normal, 2 double).
    int widthFactor = 1;
    // Columns the line takes: its characters times the width.
    int columns() const { return int(text.size()) * widthFactor; }
};

struct EscPosTicket
{
    int cuts = 0;          // ESC i, GS V
    int drawerPulses = 0;  // ESC p
    QList<qsizetype> initAt; // offsets of ESC @
    // Control bytes met in text (DC3 closes the separator line and is
    // counted here too).
    QByteArray strayControls;
    // Sequences that begin like a command but are none the program writes.
    QList<QByteArray> unknown;
    QList<EscPosLine> lines;
    // The rows of the raster pictures (GS v 0), one under another, and
    // their width in bytes (0 when none was printed, -1 when two differ).
    QByteArray rasterRows;
    int rasterRowBytes = 0;
};

inline EscPosTicket readEscPos(const QByteArray &bytes)
{
    EscPosTicket t;
    EscPosLine current;
    int width = 1;
    const auto at = [&](qsizetype i) { return i < bytes.size() ? quint8(bytes[i]) : 0x100; };
    qsizetype i = 0;
    while (i < bytes.size()) {
        const quint8 b = quint8(bytes[i]);
        if (b == 0x0A) {
            current.widthFactor = width;
            t.lines << current;
            current = EscPosLine();
            ++i;
            continue;
        }
        if (b == 0x1B) {
            const int c = at(i + 1);
            switch (c) {
            case 0x40: t.initAt << i; i += 2; continue;          // ESC @
            case 0x69: ++t.cuts; i += 2; continue;                // ESC i
            case 0x32: i += 2; continue;                          // ESC 2
            case 0x52: case 0x74: case 0x4D: case 0x61: case 0x47: case 0x3D: case 0x4A:
                i += 3; continue;                                 // ESC x n
            case 0x63:                                            // ESC c 3 n, ESC c 4 n
                if (at(i + 2) == 0x33 || at(i + 2) == 0x34) { i += 4; continue; }
                break;
            case 0x70: ++t.drawerPulses; i += 5; continue;        // ESC p m t1 t2
            default: break;
            }
            t.unknown << bytes.mid(i, 3);
            i += 2;
            continue;
        }
        if (b == 0x1D) {
            const int c = at(i + 1);
            switch (c) {
            case 0x21: {                                          // GS ! n
                const int n = at(i + 2) & 0xFF;
                width = ((n >> 4) & 0x07) + 1;
                i += 3;
                continue;
            }
            case 0x56: ++t.cuts; i += 3; continue;                // GS V m
            case 0x50: i += 4; continue;                          // GS P x y
            case 0x76:                                            // GS v 0 m xL xH yL yH data
                if (at(i + 2) == 0x30 && i + 8 <= bytes.size()) {
                    const qsizetype x = at(i + 4) + 256 * at(i + 5);
                    const qsizetype y = at(i + 6) + 256 * at(i + 7);
                    if (t.rasterRowBytes == 0 && x > 0)
                        t.rasterRowBytes = int(x);
                    else if (t.rasterRowBytes != x)
                        t.rasterRowBytes = -1;
                    t.rasterRows += bytes.mid(i + 8, x * y);
                    i += 8 + x * y;
                    continue;
                }
                break;
            default: break;
            }
            t.unknown << bytes.mid(i, 3);
            i += 2;
            continue;
        }
        if (b == 0x1C || b == 0x10) {
            t.unknown << bytes.mid(i, 3);
            t.strayControls.append(char(b));
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            t.strayControls.append(char(b));
            ++i;
            continue;
        }
        current.text.append(char(b));
        ++i;
    }
    if (!current.text.isEmpty()) {
        current.widthFactor = width;
        t.lines << current;
    }
    return t;
}

// The raster pictures of a ticket as one image, a set dot black; a null
// image when none was printed or their widths differ.
inline QImage rasterImage(const EscPosTicket &t)
{
    if (t.rasterRowBytes <= 0)
        return {};
    const int rows = int(t.rasterRows.size() / t.rasterRowBytes);
    QImage image(t.rasterRowBytes * 8, rows, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < rows; ++y)
        memcpy(image.scanLine(y), t.rasterRows.constData() + qsizetype(y) * t.rasterRowBytes, t.rasterRowBytes);
    return image;
}

} // namespace printtest
