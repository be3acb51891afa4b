#pragma once

#include <QString>
#include <QStringList>

// Text from data (dish names, comments, names from the server) on its way to
// a printer. Only a renderer writes printer commands: every text it prints
// passes through here first, so that no byte of data can cut the paper,
// open the drawer, reset the printer or end a label field. A document drawn
// as a picture is laid out as HTML: its texts pass through html() here, so
// that no text from data is read as markup.
namespace Printing::PrintText {

// Control characters (below 0x20, and 0x7F) become spaces; a line break
// (CR LF, CR or LF) stays, as one "\n".
QString clean(const QString &text);

// The text cleaned and laid out in lines of at most `width` characters:
// each line break starts a new line, long lines break at a space, words
// longer than a line are cut. Every line after the first starts with
// `indent` spaces (less when the line would have no room left); a line
// that came from a line break loses its own leading spaces. An empty line
// stays empty.
QStringList wrap(const QString &text, int width, int indent);

// The indent under which a left-aligned text goes on: its leading spaces,
// and the list sign after them ("- ", "+ " or "* ") when there is one, so
// that the lines of a comment stay under its first word.
int hangingIndent(const QString &text);

// The text cleaned as for a printer and written as HTML that shows it as
// written: "<", ">", "&" and '"' become entities; a line break becomes
// "<br>" and the new line starts with `indent` non-breaking spaces (its own
// leading spaces dropped, as in wrap); a space at the start of a line or
// right after a plain space is a non-breaking one, so that no space is
// lost and a run of spaces can still break.
QString html(const QString &text, int indent);

// A ZPL field's data: cleaned and on one line, with the command characters
// "^" and "~" and the hexadecimal indicator "_" written as _5E, _7E and _5F;
// it belongs after ^FH (see zplField).
QString zplFieldData(const QString &text);
// "^FH^FD", the field's data, "^FS": a text field whose data no command can
// end.
QString zplField(const QString &text);

} // namespace Printing::PrintText
