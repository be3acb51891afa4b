#pragma once

#include <QByteArray>
#include <QString>

namespace Printing {

// The text in code page 866 (DOS Cyrillic), the code table receipt printers
// print with; a character the page lacks becomes one '?', a control
// character (below 0x20, and 0x7F) a space: no byte of it is a printer
// command.
QByteArray toCp866(const QString &text);

} // namespace Printing
