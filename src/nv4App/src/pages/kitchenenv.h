#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

#include "appcore/envvariable.h"
#include "pages/kitchenfilter.h"
#include "services/env/terminalconfig.h"

// What the kitchen's lists and controllers read from and follow in the
// session environment: the changed-tables signal, the current general
// shift, the terminal configuration, the department list and the new-dish
// flag. Made from the environment by KitchenEnv::of(env), for any
// environment type with these members (`tablesChanged(QSet<QString>)`,
// `generalShift`, `terminalConfig`, `newItem`, and optionally
// `departmentModel`).
class KitchenEnv
{
public:
    using TablesHandler = std::function<void(const QSet<QString> &)>;

    template<typename Env>
    static KitchenEnv of(Env *env)
    {
        KitchenEnv k;
        k.m_connectTables = [env](QObject *context, TablesHandler handler) {
            QObject::connect(env, &std::remove_const_t<Env>::tablesChanged, context,
                             [handler](const QSet<QString> &tables) { handler(tables); });
        };
        k.m_generalShift = &env->generalShift;
        k.m_shiftUuid = [env]() { return env->generalShift.value().uuid; };
        k.m_terminal = &env->terminalConfig;
        k.m_terminalConfig = [env]() { return env->terminalConfig.value(); };
        if constexpr (requires { env->departmentModel; })
            k.m_departments = &env->departmentModel;
        auto *flag = const_cast<EnvVariable<bool> *>(&env->newItem);
        k.m_newItem = flag;
        return k;
    }

    // Calls `handler` on `context`'s thread with every set of changed
    // tables.
    void onTablesChanged(QObject *context, TablesHandler handler) const
    {
        m_connectTables(context, std::move(handler));
    }

    // The general shift's and the terminal configuration's changed(),
    // delivered on the thread of the variable.
    const PrivateEnvVariable *generalShift() const { return m_generalShift; }
    const PrivateEnvVariable *terminal() const { return m_terminal; }
    // The environment's department list (modelReset on every reload), or
    // nullptr.
    const QAbstractItemModel *departments() const { return m_departments; }

    QString shiftUuid() const { return m_shiftUuid(); }
    TermianlConfig terminalConfig() const { return m_terminalConfig(); }
    // The statements' inputs, read afresh.
    KitchenFilter filter() const { return KitchenFilter::from(shiftUuid(), terminalConfig()); }

    // The new-dish flag.
    EnvVariable<bool> *newItem() const { return m_newItem; }

private:
    std::function<void(QObject *, TablesHandler)> m_connectTables;
    const PrivateEnvVariable *m_generalShift = nullptr;
    std::function<QString()> m_shiftUuid;
    const PrivateEnvVariable *m_terminal = nullptr;
    std::function<TermianlConfig()> m_terminalConfig;
    const QAbstractItemModel *m_departments = nullptr;
    EnvVariable<bool> *m_newItem = nullptr;
};
