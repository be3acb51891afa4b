#pragma once

#include <QString>

#include "flows/kegflows/ikegflow.h"

// "edit_keg_flow": rewrites a keg's menu item (and with it its
// nomenclature), volume, tap, marking code and dates from the arguments; a
// key left out clears its field, so callers send the whole set. The used
// volume is kept. Written and queued in one transaction.
//
// Arguments: "keg_uuid", the keys of "create_keg_flow" and "opened_at".
// Answers [] on success, ["Кега не найдена", ""] for an unknown keg,
// [message, description] on a failure.
class EditKegFlow : public IKegFlow
{
public:
    EditKegFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    QString m_kegUuid;
    KegFields m_fields;
    qint64 m_openedAt = 0;
};
