#pragma once

#include "entities/menu.h"

class AppEnv;
class LogicService;

// Steps the menu flags' flows (favourite, stop list) share. They run on the
// flow's pool thread inside its transaction.
namespace MenuFlow {

// The menu item with this id, read in the caller's transaction; a default
// item (no uuid) when there is none.
Menu read(const LogicService *logic, int id);

// Writes the changed item through the environment's menu list, which shows
// it at once, then queues it in the outbox; each is awaited and a failure is
// rethrown. `listTouched` is set before the list is asked to change.
void store(AppEnv *env, const Menu &menu, bool &listTouched);

// After a rollback that came after store(): the list may show a change that
// was not kept, so it is read again (and awaited).
void reloadIfTouched(AppEnv *env, bool listTouched);

// The session's current user (0 when nobody is logged in).
int currentUserId(const AppEnv *env);

} // namespace MenuFlow
