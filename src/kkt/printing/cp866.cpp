/*
 * Turns text into CP866, one byte per code point, using arithmetic for ASCII and the letters А to
 * я and a lookup table for the other characters it knows.
 */
#include "kkt/printing/cp866.h"

#include <QHash>

namespace Printing {

namespace {

// Bytes 0xB0 to 0xDF (box drawing) and 0xF0 to 0xFF.
const char16_t cp866Boxes[48] = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
};
const char16_t cp866Tail[16] = {
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Built on first use and then shared. The index gives the byte: 0x2502 is entry 3 of the boxes, so
// it becomes 0xB3.
const QHash<char16_t, char> &cp866Extras()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 48; ++i)
            t.insert(cp866Boxes[i], char(0xB0 + i));
        for (int i = 0; i < 16; ++i)
            t.insert(cp866Tail[i], char(0xF0 + i));
        return t;
    }();
    return table;
}

} // namespace

QByteArray toCp866(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    // By code point: a character outside the basic plane (an emoji) is one
    // "?", as is a lone surrogate.
    for (const uint u : text.toUcs4()) {
        // Control characters, line feeds and tabs included, become spaces, so no byte below 0x20
        // is put out. The Cyrillic letters need two ranges because the boxes lie between them:
        // 0x043F (п) gives 0xAF, but 0x0440 (р) gives 0xE0. Ё and ё lie outside both and come from
        // the table.
        if (u < 0x20 || u == 0x7F)
            out.append(' ');
        else if (u < 0x80)
            out.append(char(u));
        else if (u >= 0x0410 && u <= 0x043F)
            out.append(char(0x80 + (u - 0x0410)));
        else if (u >= 0x0440 && u <= 0x044F)
            out.append(char(0xE0 + (u - 0x0440)));
        else if (u <= 0xFFFF)
            out.append(cp866Extras().value(char16_t(u), '?'));
        else
            out.append('?');
    }
    return out;
}

} // namespace Printing
