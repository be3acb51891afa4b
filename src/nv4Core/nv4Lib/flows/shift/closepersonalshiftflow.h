#pragma once

#include <QString>

#include "flows/iflow.h"

class ShiftModel;

// "close_personal_shift": closes a stored shift at a given time.
//
// Arguments: "uuid" (default: the session's personal shift) and
// "close_date" (Unix seconds, default: now). The permission check looks only
// at the session's own personal shift. A uuid that names no stored shift is
// refused. The closed shift becomes the session's personal shift when it
// belongs to the session's user; a shift of another user is closed without
// touching the session.
//
// The check, the shift row and its outbox row form one transaction on the
// worker's connection; on a failure it is rolled back and the shift list is
// reloaded. Answers [] on success, or [message, description].
class ClosePersonalShiftFlow : public IFlow
{
public:
    ClosePersonalShiftFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("close_personal_shift"); }

    QFuture<QList<QJSValue>> run() override;

private:
    ShiftModel *m_shiftModel;
    QString m_uuid;
    qint64 m_closeDate;
};
