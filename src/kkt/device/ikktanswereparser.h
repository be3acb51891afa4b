#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// The fiscal data of one sale or return as the register reports it.
struct SellAnswerData
{
    // Date and time of the fiscal document, Unix seconds.
    qint64 dateTime = 0;
    int documentNumber = 0;
    QString fiscalSign;
    // Receipt number within the shift.
    int receiptNumber = 0;
    // Receipt total in kopecks, a whole number.
    double total = 0;
    int shiftNumber = 0;
    // The register made the document (its number is known) but its fiscal
    // sign could not be read back: the answer says so, never guessed.
    bool signUnread = false;
};

// Reads the fiscal data of a sale out of a register's answer; each register
// family has its own. The fiscal service picks one by the device's
// deviceType: 0 OSTREL, 1 Kassatka, 2 Lirion, 3 Nordek; any other value has
// none.
class IKktAnswereParser
{
public:
    IKktAnswereParser() = default;
    virtual ~IKktAnswereParser() = default;

    // A key missing from the answer gives 0 or an empty text; never throws.
    virtual SellAnswerData sellAnswereParser(const QJsonObject &answer) = 0;
};
