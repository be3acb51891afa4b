#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Hides secret values before a log record (or any other text that leaves the
// process) is composed. A key is secret when, compared without regard to case,
// it is one of secretKeys() or ends with "_" or "-" followed by one of
// secretKeySuffixes() ("wifi_password", "refresh_token", ...), or with one of
// them in camel case ("apiToken", "wifiPassword").
namespace SecretMask {

// What replaces a secret value.
inline QString mask() { return QStringLiteral("***"); }

// "code", "pin", "pin_code", "password", "token", "private_key", "x-api-key",
// "api_key", "authkey", "secret".
const QStringList &secretKeys();
// "password", "token", "secret", "private_key", "privatekey".
const QStringList &secretKeySuffixes();

bool isSecretKey(QStringView key);

// Copies with the value of every secret key replaced by mask(), in nested
// objects, maps and arrays too. A secret key's value is masked whatever its
// type (a number, an object); other values are kept as they are.
QJsonObject masked(const QJsonObject &object);
QJsonArray masked(const QJsonArray &array);
QJsonValue masked(const QJsonValue &value);
QVariantMap masked(const QVariantMap &map);
QVariantList masked(const QVariantList &list);
QVariant masked(const QVariant &value);

// A text of key=value words (the log convention, query strings, form bodies)
// or of JSON members ("key": value, also with escaped quotes as Qt's debug
// stream writes them): the value after every secret key is replaced by mask().
// A quoted value loses its content, not its quotes.
QString maskedText(const QString &text);

} // namespace SecretMask
