#pragma once

#include "kkt/device/ikktanswereparser.h"

namespace Nordek {

// Reads the fiscal data of a Nordek sale out of the task's answer document
// {"xml": the answers of the receipt's commands}: the answer that begins
// "<OK CHECK=" gives the receipt number (CHECK), the total as the register
// writes it (TOTAL), the fiscal document's number (FD), its fiscal sign (FP)
// and its date and time (DATE, TIME; the current time when they are missing
// or unreadable). The shift number is not in it: 0.
class AnswerParser : public IKktAnswereParser
{
public:
    SellAnswerData sellAnswereParser(const QJsonObject &answer) override;
};

} // namespace Nordek
