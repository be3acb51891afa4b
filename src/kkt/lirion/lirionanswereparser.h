#pragma once

#include <QDateTime>
#include <QString>

#include "kkt/device/ikktanswereparser.h"

// Reads the fiscal data of the driver library's answer to a receipt task
// ("fiscalParams"): document number and sign, receipt and shift numbers,
// the total rounded to the nearest kopeck, and the document's time, which
// the library writes as the register's local time followed by "Z" and which
// is read back as local time. A closing settled after its answer was lost
// may carry "warnings" {"signUnknown": true}: the sign could not be read.
class LirionAnswereParser : public IKktAnswereParser
{
public:
    LirionAnswereParser() = default;

    SellAnswerData sellAnswereParser(const QJsonObject &answer) override;

    // An ISO 8601 date-time (with or without milliseconds) taken as local
    // time whatever zone it names; invalid when the text is none.
    static QDateTime registerLocalTime(const QString &text);
};
