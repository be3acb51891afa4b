#pragma once

#include "kkt/device/ikktanswereparser.h"

// Reads the fiscal data of a sale from the answer of an OSTREL register (or
// of the emulated one) to a receipt task: the keys of its "fiscalParams".
class OstrelAnswereParser : public IKktAnswereParser
{
public:
    OstrelAnswereParser() = default;

    // Missing or ill-typed keys give 0 or an empty text; "total" (rubles)
    // becomes kopecks rounded to the nearest kopeck.
    SellAnswerData sellAnswereParser(const QJsonObject &answer) override;
};
