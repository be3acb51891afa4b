#pragma once

#include <QByteArray>
#include <QString>

namespace Printing {

// The text in code page 866 (DOS Cyrillic), the code table receipt printers
// print with; a character the page lacks becomes '?'.
QByteArray toCp866(const QString &text);

} // namespace Printing
