#pragma once

#include <QByteArray>
#include <QString>

// Bounded excerpts of texts that come from outside (a register's answer, a
// library's or a server's error text): what journal rows, uploads, log lines
// and messages keep of them. A text within the bound is kept whole; a longer
// one keeps its head and says how long it was, so that nothing stores, logs
// or shows an answer whole however large it is.
namespace TextExcerpt {

// The bound of a text logged or shown (characters).
constexpr qsizetype textLimit = 4096;
// The bound of an id or a name that another party sent (a terminal's, a
// request's), as a log record names it (characters).
constexpr qsizetype idLimit = 128;
// The bound of an answer stored in a journal row (characters).
constexpr qsizetype storedLimit = 65536;

// The text itself when it is at most `limit` characters long; else its first
// `limit` characters (a surrogate pair is never split) and "…[n]" with the
// whole length n.
QString of(const QString &text, qsizetype limit = textLimit);
// The same for bytes (a UTF-8 sequence is never split; n in bytes).
QByteArray of(const QByteArray &bytes, qsizetype limit = textLimit);
// The text itself when its UTF-8 form is at most `byteLimit` bytes long;
// else its head and "…[n]" with the whole length n in characters, together
// at most `byteLimit` bytes of UTF-8 (a character is never split). Reads at
// most `byteLimit` characters of a longer text.
QString ofUtf8(const QString &text, qsizetype byteLimit);

} // namespace TextExcerpt
