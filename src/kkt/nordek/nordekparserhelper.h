#pragma once

#include <QString>

namespace Nordek {

// Reads values out of a register answer such as
// "<OK CHECK='12' FD='301'><T1048>ООО &quot;Ромашка&quot;</T1048></OK>".
class NordekParserHelper
{
public:
    // The value of the attribute `name` (between apostrophes or double
    // quotes, either one on each side); a null string when there is none.
    // The name is matched as the end of a word, so "ST" also finds FIRST='5'.
    static QString extractAttribute(const QString &name, const QString &text);
    // The text of the element `tag` written without attributes and without
    // nested elements, with "&quot;" read as a double quote; a null string
    // when there is none.
    static QString extractTag(const QString &tag, const QString &text);
};

} // namespace Nordek
