#pragma once

#include <QString>

// The register core's and families' own texts that a task journal row may
// hold as its error, shown in the language chosen now whatever language
// the row was stored in. A text that is none of them (a register's own
// words) is shown as it came.
namespace Kkt::JournalTexts {

// The stored text in the installed language: a known text of the program,
// its arguments kept, is translated; anything else is returned unchanged.
QString shown(const QString &stored);

} // namespace Kkt::JournalTexts
