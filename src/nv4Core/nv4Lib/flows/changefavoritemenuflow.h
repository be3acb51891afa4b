#pragma once

#include "flows/iflow.h"

// "change_favorite_menu_flow": marks a menu item as a favourite of the
// current user, or takes the mark off when it is set. The row, the
// environment's menu list and the outbox change in one transaction; a run
// that fails after the list took the change reloads the list.
//
// Arguments: "menu_id" (a whole number). Answers [] on success, [message,
// description] on a failure (an unknown id: the database's refusal).
class ChangeFavoriteMenuFlow : public IFlow
{
public:
    ChangeFavoriteMenuFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    void body();

    int m_menuId = 0;
    bool m_listTouched = false;
};
