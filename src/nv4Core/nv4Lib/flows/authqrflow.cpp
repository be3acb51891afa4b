#include "authqrflow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include "appcore/appenv.h"
#include "entities/hall.h"
#include "entities/order.h"
#include "entities/shift.h"
#include "entities/table.h"
#include "flows/flowbodysupport.h"
#include "repos/envrepo.h"
#include "services/logs/logger.h"
#include "services/nvapiservice.h"
#include "services/syncdb/waiterconfig.h"
#include "shared/asyncsqlquery.h"
#include "shared/sqltransaction.h"

using namespace FlowBody;

namespace {

// One demonstration row: its table, columns and values.
struct DemoRow
{
    QString table;
    QStringList columns;
    QVariantList values;
};

QList<DemoRow> demoRows(const QString &pin)
{
    const QStringList tableColumns = {
        QStringLiteral("id"),     QStringLiteral("uuid"),       QStringLiteral("hall_uuid"),
        QStringLiteral("name"),   QStringLiteral("x"),          QStringLiteral("y"),
        QStringLiteral("width"),  QStringLiteral("height"),     QStringLiteral("shape"),
        QStringLiteral("max_guests"), QStringLiteral("created_at"), QStringLiteral("updated_at")};
    const QStringList menuColumns = {
        QStringLiteral("id"),       QStringLiteral("uuid"),          QStringLiteral("category_id"),
        QStringLiteral("name"),     QStringLiteral("price"),         QStringLiteral("is_bulk"),
        QStringLiteral("is_active"), QStringLiteral("is_free_price"), QStringLiteral("sort_position"),
        QStringLiteral("created_at"), QStringLiteral("updated_at")};
    const QStringList paymentColumns = {
        QStringLiteral("id"),        QStringLiteral("type"), QStringLiteral("name"),
        QStringLiteral("is_fiscal"), QStringLiteral("is_active"), QStringLiteral("icon"),
        QStringLiteral("created_at"), QStringLiteral("updated_at")};

    return {
        {QStringLiteral("user_general"),
         {QStringLiteral("id"), QStringLiteral("firstname"), QStringLiteral("lastname"),
          QStringLiteral("role_description"), QStringLiteral("is_active"), QStringLiteral("created_at"),
          QStringLiteral("updated_at"), QStringLiteral("pin")},
         {1, QStringLiteral("Demo"), QStringLiteral("User"), QStringLiteral("Официант"), 1, 0, 0, pin}},
        {QStringLiteral("hall"),
         {QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("name"), QStringLiteral("created_at"),
          QStringLiteral("updated_at")},
         {1, QStringLiteral("demo-hall-uuid-1"), QStringLiteral("Основной зал"), 0, 0}},
        {QStringLiteral("table"), tableColumns,
         {1, QStringLiteral("demo-table-uuid-1"), QStringLiteral("demo-hall-uuid-1"), QStringLiteral("Стол 1"), 10,
          10, 120, 80, QStringLiteral("rect"), 4, 0, 0}},
        {QStringLiteral("table"), tableColumns,
         {2, QStringLiteral("demo-table-uuid-2"), QStringLiteral("demo-hall-uuid-1"), QStringLiteral("Стол 2"),
          150, 10, 120, 80, QStringLiteral("rect"), 4, 0, 0}},
        {QStringLiteral("menu_category"),
         {QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("name"), QStringLiteral("sort_position"),
          QStringLiteral("created_at"), QStringLiteral("updated_at")},
         {1, QStringLiteral("demo-cat-uuid-1"), QStringLiteral("Основное меню"), QStringLiteral("1"), 0, 0}},
        {QStringLiteral("menu"), menuColumns,
         {1, QStringLiteral("demo-menu-uuid-1"), 1, QStringLiteral("Бургер"), 35000, 0, 1, 0, 1, 0, 0}},
        {QStringLiteral("menu"), menuColumns,
         {2, QStringLiteral("demo-menu-uuid-2"), 1, QStringLiteral("Пицца"), 45000, 0, 1, 0, 2, 0, 0}},
        {QStringLiteral("menu"), menuColumns,
         {3, QStringLiteral("demo-menu-uuid-3"), 1, QStringLiteral("Кола 0.5л"), 15000, 0, 1, 0, 3, 0, 0}},
        {QStringLiteral("payment_type"), paymentColumns,
         {1, QStringLiteral("cash"), QStringLiteral("Наличные"), 1, 1, QStringLiteral("cash"), 0, 0}},
        {QStringLiteral("payment_type"), paymentColumns,
         {2, QStringLiteral("cashless"), QStringLiteral("Карта"), 1, 1, QStringLiteral("card"), 0, 0}},
        {QStringLiteral("shift"),
         {QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("type"), QStringLiteral("number"),
          QStringLiteral("user_id"), QStringLiteral("is_fiscal"), QStringLiteral("created_by"),
          QStringLiteral("created_at"), QStringLiteral("updated_at")},
         {1, QStringLiteral("demo-shift-uuid-1"), QStringLiteral("general"), 1, 1, 0, 1, 1, 1}},
    };
}

// The columns that identify a stored row as a demonstration row: every
// written column but the PIN, which may be changed as a setting.
bool identifies(const QString &column)
{
    return column != QLatin1String("pin");
}

QString quoted(const QString &name)
{
    return QLatin1Char('`') + name + QLatin1Char('`');
}

// The number of rows of the table that are not one of its demonstration
// rows as written (NULL-safe comparison of every identifying column).
int foreignRows(const QString &table, const QList<DemoRow> &rows)
{
    QStringList alternatives;
    QVariantList values;
    for (const DemoRow &row : rows) {
        if (row.table != table)
            continue;
        QStringList terms;
        for (qsizetype i = 0; i < row.columns.size(); ++i) {
            if (!identifies(row.columns.at(i)))
                continue;
            terms << quoted(row.columns.at(i)) + QStringLiteral(" IS ?");
            values << row.values.at(i);
        }
        alternatives << QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NOT (%2)")
                            .arg(quoted(table), alternatives.join(QStringLiteral(" OR ")));
    return await(AsyncSQLQuery::exec(sql, values)).scalar().toInt();
}

QString demoPin()
{
    const QString stored = ENVRepo::selectENV(AuthQRFlow::demoPinKey());
    return stored.isEmpty() ? AuthQRFlow::defaultDemoPin() : stored;
}

// See AuthQRFlow::insertDemoData().
bool writeDemoData(AppEnv *env)
{
    SqlTransaction tx;
    tx.begin();

    const QList<DemoRow> rows = demoRows(demoPin());
    QStringList tables;
    for (const DemoRow &row : rows) {
        if (!tables.contains(row.table))
            tables << row.table;
    }
    for (const QString &table : tables) {
        if (foreignRows(table, rows) > 0) {
            tx.rollback();
            return false;
        }
    }

    for (const DemoRow &row : rows) {
        QStringList columns;
        for (const QString &column : row.columns)
            columns << quoted(column);
        const QString sql = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                                .arg(quoted(row.table), columns.join(QStringLiteral(", ")),
                                     QStringList(row.columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        await(AsyncSQLQuery::exec(sql, row.values));
    }
    tx.commit();

    env->notifyTablesChanged<Shift, Order, Hall, Table>();
    return true;
}

} // namespace

AuthQRFlow::AuthQRFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("auth_qr_flow"))
    , m_pointService(services.pointService)
{
}

bool AuthQRFlow::insertDemoData()
{
    return writeDemoData(m_env);
}

QFuture<QList<QJSValue>> AuthQRFlow::run()
{
    AppEnv *env = m_env;
    IPointService *point = m_pointService;
    const QJsonObject args = m_args;

    return runOnPool([=]() -> Result {
        try {
            const QString host = args.value(QStringLiteral("host_ip")).toString().trimmed();
            const bool demo = host == demoHost();
            WaiterConfig config = demo ? WaiterConfig() : WaiterConfig(args);
            if (demo) {
                if (!writeDemoData(env)) {
                    NV_LOG_WARNING("[FLOW][AUTHQR] status=error reason=database-not-empty");
                    return Result{QJSValue(QObject::tr("Невозможно загрузить демонстрационные данные")),
                                  QJSValue(QObject::tr("База данных не пуста"))};
                }
                config.host_ip = demoHost();
                config.user_id = 1;
            } else {
                if (config.host_ip.isEmpty()) {
                    NV_LOG_CRITICAL("[FLOW][AUTHQR] status=error reason=no-available-servers");
                    return Result{QJSValue(QObject::tr("Не удалось подключиться к серверу.")),
                                  QJSValue(QObject::tr("Проверте настройки сети!"))};
                }
                // Only a device without a remembered user stores its host.
                if (env->waiterConfig.value().user_id <= 0) {
                    QJsonObject stored{{QStringLiteral("host_ip"), config.host_ip},
                                       {QStringLiteral("port"), config.port}};
                    if (config.user_id > 0)
                        stored.insert(QStringLiteral("user_id"), config.user_id);
                    ENVRepo::insertENV(config.name(),
                                       QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
                }
            }

            env->uuid.locked = true;
            env->waiterConfig.set(config);
            if (point)
                Q_EMIT point->logged();
            return flag(false);
        } catch (const AppException &e) {
            NV_LOG_CRITICAL("[FLOW][AUTHQR] status=error msg=" << e.message() << " desc=" << e.description());
            return Result{QJSValue(QObject::tr("Не удалось подключиться к серверу.")), QJSValue(e.message())};
        }
    });
}
