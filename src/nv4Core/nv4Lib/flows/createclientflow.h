#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

#include "flows/iflow.h"

class Discount;

// "create_client": registers a loyalty client, or rewrites a stored one.
//
// Arguments: "fullname" (last name, first name, patronymic separated by
// white space), "uuid" (empty: a new client), "discountId", "bornDate"
// ("yyyy-MM-dd"), "phone", "isMale", "email", "cardNumber", "comment".
// A key that is missing or of another type gives an empty value.
//
// A new client of a discount programme starts with the programme's welcome
// bonus, plus its birthday bonus when the birth date lies in the birthday
// window. A stored client keeps its bonus balance; a uuid that names no
// stored client is refused. The duplicate check, the client row and its
// outbox row form one transaction on the worker's connection.
// Answers [] on success, or [message, description].
class CreateClientFlow : public IFlow
{
public:
    CreateClientFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("create_client"); }

    QFuture<QList<QJSValue>> run() override;

    // True when the date is valid, the programme has a birthday bonus and the
    // date lies between today minus birthday_before_days and today plus
    // birthday_after_days, both ends included (the whole date, year
    // included, is compared).
    static bool isBirthdayPeriod(const QDate &date, const Discount &discount);

    // The parts of a full name: last name, first name and patronymic.
    struct Name
    {
        QString lastname;
        QString firstname;
        QString patronymic;
    };
    // Splits at runs of white space after trimming; three parts or more give
    // the first three, two parts last and first name, fewer than two the
    // text as received as the last name.
    static Name splitFullName(const QString &fullname);

private:
    QJsonObject m_client;
};
