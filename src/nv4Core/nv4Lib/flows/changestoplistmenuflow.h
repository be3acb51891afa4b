#pragma once

#include <QList>
#include <QString>

#include "flows/iflow.h"

// "change_stop_list_menu_flow": puts each listed menu item on the stop list
// (with the comment, the current user and the run's time), or takes it off
// (clearing them) when it is on. Each item is one transaction of its own and
// is announced at once; the first failure ends the run, the items before it
// stay changed, and the list is reloaded when it took the failed change.
//
// Arguments: "menu_ids" (whole numbers), "comment" (text). Answers [] on
// success, [message, description] on a failure (an unknown id: the
// database's refusal).
class ChangeStoplistMenuFlow : public IFlow
{
public:
    ChangeStoplistMenuFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void toggle(int id, qint64 stamp, bool &listTouched);

    QList<int> m_menuIds;
    QString m_comment;
};
