#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Kkt {

// The register secrets a task body may carry: the register's passwords
// ("password", "Password", "operatorPassword", at any depth) and the
// marking-system token ("token", "CrptToken", ...). A journalled or
// uploaded body holds them masked ("***", as logs show them); a register
// family that resends such a body puts its own password back. Other keys
// (a drawer's "Pin", codes, amounts) stay as they are.
namespace TaskBodyMask {

inline QString mask() { return QStringLiteral("***"); }

bool isRegisterSecret(const QString &key);
QJsonObject masked(const QJsonObject &body);
QJsonValue masked(const QJsonValue &value);

} // namespace TaskBodyMask

} // namespace Kkt
