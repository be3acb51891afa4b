#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace Kkt {
class ITask;
}

// Text from data (item names, the cashier's name, contacts, printed texts)
// on its way into a register's field. Every register family passes each
// such text through here, so that no byte of data ends a field or reaches
// the register as a control byte, a character the register cannot show
// never empties a text, and a text too long for its field is shortened
// here (and reported) instead of being refused or cut by the register.
namespace Kkt::RegisterText {

// What the register's fields can hold.
enum class CodePage {
    // Any character (the register takes Unicode text).
    Unicode,
    // Windows-1251: a character outside it becomes one "?".
    Windows1251,
};

// The fiscal limits of the fields, in characters.
inline constexpr int itemNameLimit = 128; // tag 1030
inline constexpr int cashierNameLimit = 64; // tag 1021
inline constexpr int clientContactLimit = 64; // tag 1008
inline constexpr int receiptAttributeLimit = 16; // tag 1192

// Control characters (below 0x20, and 0x7F) become spaces; a line break
// (CR LF, CR or LF) stays as one "\n" when `lineBreaks`, else it is a space
// too.
QString clean(const QString &text, bool lineBreaks);
// Every character the code page lacks (an emoji, a lone surrogate
// included) as one "?".
QString encodable(const QString &text, CodePage page);
// The text cleaned onto one line, encodable, and cut to at most `limit`
// characters (0: no limit) at a character boundary; `shortened` tells
// whether it was cut.
QString field(const QString &text, int limit, CodePage page, bool *shortened = nullptr);
// A printed text: cleaned with its line breaks kept, encodable.
QString printed(const QString &text, CodePage page);
// A printed text as its lines, each cleaned and encodable.
QStringList printedLines(const QString &text, CodePage page);

// The key of the answer's "warnings" that lists the fields a task's text
// was shortened in ("cashierName", "items[2].name", "clientContact",
// "items[4].value").
inline constexpr char shortenedKey[] = "textShortened";
// The fields of the task whose text the fiscal limits shorten. A register
// family that sends no cashier with a task (`cashierSent` false) has no
// cashier field to shorten; the buyer's contact is the e-mail when there is
// one (the phone when `phoneFirst`), else the other.
QStringList shortenedFields(const Kkt::ITask &task, bool cashierSent = true, bool phoneFirst = false);
// The answer with `warnings` added to its "warnings" object; an answer that
// is no object (or null) is kept as it is unless it is null, which becomes
// an object of the warnings alone.
QJsonDocument withWarnings(const QJsonDocument &answer, const QJsonObject &warnings);

} // namespace Kkt::RegisterText
