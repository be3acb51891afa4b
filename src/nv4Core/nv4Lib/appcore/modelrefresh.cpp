// The session environment's model refresh: per-table refresh after a
// synchronised table was applied, and the full refresh after a first
// synchronisation.

#include "appcore/appenv.h"

#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/handoff.h"

#include <QCoreApplication>
#include <QPromise>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using Reload = std::function<VoidFuture(AppEnv &)>;

struct ModelStep
{
    QString table;
    Reload reload;
};

VoidFuture reloadModel(EntityModel &model)
{
    return model.update(QString());
}

// The models of the full refresh's chain, in their order, with their tables.
const QList<ModelStep> &chainSteps()
{
    static const QList<ModelStep> steps = {
        {QStringLiteral("user_general"), [](AppEnv &e) { return reloadModel(e.userModel); }},
        {QStringLiteral("menu_category"), [](AppEnv &e) { return reloadModel(e.menuCategoriesModel); }},
        {QStringLiteral("menu"), [](AppEnv &e) { return reloadModel(e.menuModel); }},
        {QStringLiteral("barcode"), [](AppEnv &e) { return reloadModel(e.barcodeModel); }},
        {QStringLiteral("payment_type"), [](AppEnv &e) { return reloadModel(e.paymentTypeModel); }},
        {QStringLiteral("hall"), [](AppEnv &e) { return reloadModel(e.hallModel); }},
        {QStringLiteral("table"), [](AppEnv &e) { return reloadModel(e.tableModel); }},
        {QStringLiteral("legal_entity"), [](AppEnv &e) { return reloadModel(e.legalEntityModel); }},
        {QStringLiteral("order_status"), [](AppEnv &e) { return reloadModel(e.orderStatusModel); }},
        {QStringLiteral("finance_category"), [](AppEnv &e) { return reloadModel(e.financeCategoryModel); }},
        {QStringLiteral("chz_logs"), [](AppEnv &e) { return reloadModel(e.chzLogModel); }},
        {QStringLiteral("department"), [](AppEnv &e) { return reloadModel(e.departmentModel); }},
        {QStringLiteral("discount"), [](AppEnv &e) { return reloadModel(e.discountModel); }},
        {QStringLiteral("discount_step"), [](AppEnv &e) { return reloadModel(e.discountStepModel); }},
        {QStringLiteral("kkt_payment_object"), [](AppEnv &e) { return reloadModel(e.kktPaymentObjectModel); }},
        {QStringLiteral("recipe_change"), [](AppEnv &e) { return reloadModel(e.recipeChangeModel); }},
        {QStringLiteral("recipe_change_to"), [](AppEnv &e) { return reloadModel(e.recipeChangeToModel); }},
        {QStringLiteral("recipe"), [](AppEnv &e) { return reloadModel(e.recipeModel); }},
        {QStringLiteral("promo_image"), [](AppEnv &e) { return e.promoImageModel.update(); }},
        {QStringLiteral("warehouse_writeoff_reason"),
         [](AppEnv &e) { return reloadModel(e.warehouseWriteoffReasonModel); }},
    };
    return steps;
}

// The tables of the per-table refresh that have a model, with its reload.
const QHash<QString, Reload> &tableReloads()
{
    static const QHash<QString, Reload> reloads = [] {
        QHash<QString, Reload> out;
        for (const ModelStep &step : chainSteps())
            out.insert(step.table, step.reload);
        // The marking-check log is reloaded by the full refresh only.
        out.remove(QStringLiteral("chz_logs"));
        out.insert(QStringLiteral("shift"), [](AppEnv &e) { return reloadModel(e.shiftModel); });
        return out;
    }();
    return reloads;
}

// Tables without a model that are announced at once.
const QStringList &announcedTables()
{
    static const QStringList tables = {
        QStringLiteral("receipt"),           QStringLiteral("client"),
        QStringLiteral("receipt_item"),      QStringLiteral("receipt_payment"),
        QStringLiteral("receipt_manual"),    QStringLiteral("receipt_manual_item"),
        QStringLiteral("receipt_item_recipe_change"), QStringLiteral("shift_amount"),
        QStringLiteral("shift_transaction"), QStringLiteral("keg"),
        QStringLiteral("tap"),               QStringLiteral("table_booking"),
        QStringLiteral("table_booking_to_table"),
    };
    return tables;
}

// Starts a reload; an exception thrown by the call itself becomes the
// future's failure.
VoidFuture start(const Reload &reload, AppEnv &env)
{
    try {
        return reload(env);
    } catch (...) {
        QPromise<void> promise;
        promise.start();
        promise.setException(std::current_exception());
        promise.finish();
        return promise.future();
    }
}

// A reload that failed or was cancelled is logged; the returned future
// always finishes normally, so the next step still runs.
VoidFuture logged(VoidFuture future, const char *op, const QString &table)
{
    return chain(future)
        .onFailed([op, table](const AppException &e) {
            NV_LOG_CRITICAL("[ENV] op=" << op << " status=error table=" << table << " msg=" << e.message()
                                        << " desc=" << e.description());
        })
        .onFailed([op, table]() {
            NV_LOG_CRITICAL("[ENV] op=" << op << " status=error table=" << table << " reason=unknown-exception");
        })
        .onCanceled([op, table]() {
            NV_LOG_CRITICAL("[ENV] op=" << op << " status=error table=" << table << " reason=canceled");
        });
}

VoidFuture finished()
{
    return QtFuture::makeReadyFuture();
}

using Link = std::shared_ptr<OwnerLink>;

// Runs `announce` on the environment's thread from its event loop, never
// inline. A model's view copy is replaced by a call posted to that thread
// before its reload's future finishes, so an announcement posted after the
// reload comes after the views were told, also when the reload had already
// finished when its continuation was attached (the continuation then runs
// at once on the environment's own thread). Posted under the link's lock,
// so the environment cannot go in between; a call still queued when it
// goes is dropped with it.
void announceAfterViews(const Link &link, std::function<void(AppEnv &)> announce)
{
    link->use([&link, &announce](QObject *owner) {
        auto *env = static_cast<AppEnv *>(owner);
        link->post([env, announce = std::move(announce)]() { announce(*env); });
    });
}

// Starts `reload` from a continuation on whatever thread finished the
// previous step. The environment is held for as long as the reload's start
// uses it; once it has gone, nothing starts.
VoidFuture startLinked(const Link &link, const ModelStep &step, const char *op)
{
    VoidFuture started = finished();
    link->use([&](QObject *owner) {
        started = logged(start(step.reload, *static_cast<AppEnv *>(owner)), op, step.table);
    });
    return started;
}

} // namespace

void AppEnv::refreshUser()
{
    const int id = user.value().id;
    if (id == 0)
        return; // no one is logged in
    user.set(userModel.byId(id));
}

void AppEnv::updateModel(const QString &table)
{
    if (modelsLoading)
        return;
    const bool generalShiftSet = !generalShift.value().uuid.isEmpty();

    const auto reload = tableReloads().constFind(table);
    if (reload != tableReloads().constEnd()) {
        if (table == QLatin1String("table") && !generalShiftSet)
            return;
        const Link link = m_refreshLink;
        // The announcement follows the reload, after the views have the new rows.
        logged(chain(start(reload.value(), *this))
                   .then([link, table]() {
                       announceAfterViews(link, [table](AppEnv &env) {
                           if (table == QLatin1String("user_general"))
                               env.refreshUser();
                           Q_EMIT env.tablesChanged(TableSet{table});
                           if (table == QLatin1String("shift"))
                               Q_EMIT env.updateEnvEntity(table);
                       });
                   }),
               "updateModel", table);
        return;
    }

    if (table == QLatin1String("order")) {
        if (!generalShiftSet)
            return;
        Q_EMIT tablesChanged(TableSet{table});
        Q_EMIT updateEnvEntity(table);
        return;
    }
    if (announcedTables().contains(table)) {
        Q_EMIT tablesChanged(TableSet{table});
        return;
    }
    if (table == QLatin1String("config"))
        Q_EMIT updateEnv();
}

void AppEnv::updateAllModels()
{
    const Link link = m_refreshLink;

    // The shift list on its own; nothing waits for it.
    logged(chain(start([](AppEnv &e) { return reloadModel(e.shiftModel); }, *this)).then([link]() {
        announceAfterViews(link, [](AppEnv &env) {
            if (!env.shiftModel.lastGeneral().uuid.isEmpty())
                Q_EMIT env.tablesChanged(TableSet{QStringLiteral("shift_transaction"), QStringLiteral("order")});
        });
    }),
           "updateAllModels", QStringLiteral("shift"));

    // Every other model, one after the other: each step starts when the
    // previous model's reload has ended, whether it loaded or failed.
    const QList<ModelStep> &steps = chainSteps();
    VoidFuture chain = logged(start(steps.first().reload, *this), "updateAllModels", steps.first().table);
    for (qsizetype i = 1; i < steps.size(); ++i) {
        const ModelStep step = steps.at(i);
        chain = chain.then([link, step]() { return startLinked(link, step, "updateAllModels"); }).unwrap();
    }
    // The end of the chain, on the environment's thread.
    thenOn(this, chain, [this]() { modelsLoading = false; });
}
