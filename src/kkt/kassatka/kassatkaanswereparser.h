#pragma once

#include "kkt/device/ikktanswereparser.h"

// Reads the fiscal data of a Kassatka register's answer to a sale
// ("Complex"): "Date" ({"Date": {Year (two digits), Month, Day}, "Time":
// {Hour, Minute, Second}}, UTC), "FiscalDocNumber", "FiscalSign" (a number or
// its digits as text), "GrandTotal" (kopecks, unscaled) and "TurnNumber",
// inside "Response" when the answer has it as an object, else at the top.
// The receipt number is always 0. Missing or ill-typed values read as 0.
class KassatkaAnswereParser : public IKktAnswereParser
{
public:
    SellAnswerData sellAnswereParser(const QJsonObject &answer) override;
};
