#pragma once

#include <QString>

#include "flows/iflow.h"

class ShiftModel;

// "open_personal_shift": opens a user's personal shift inside a general shift
// with the user's next personal number and makes it the session's personal
// shift.
//
// Arguments: "user_id" (default: the session's user), "parent_uuid"
// (default: the session's general shift), "uuid" (default: a new uuid),
// "open_date" (Unix seconds, 64-bit; default: now) and "number" (default:
// the user's next personal shift number). Neither the user nor the parent
// is checked.
//
// The check, the shift row and its outbox row form one transaction on the
// worker's connection; on a failure it is rolled back and the shift list is
// reloaded. Answers [false], or [message, description].
class OpenPersonalShiftFlow : public IFlow
{
public:
    OpenPersonalShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("open_personal_shift"); }

    QFuture<QList<QJSValue>> run() override;

private:
    ShiftModel *m_shiftModel;
    int m_userId;
    QString m_parentUuid;
    QString m_uuid;
    qint64 m_openDate;
};
