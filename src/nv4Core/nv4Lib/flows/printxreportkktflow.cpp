/*
 * Sends an X report task to the register of each valid legal entity and gathers the failures into
 * one answer. run() copies what it needs on the calling thread, a pool thread hands out the tasks,
 * and continuations collect the outcomes. The continuations share one error list behind a mutex;
 * its being empty at the end is what counts as success.
 */
#include "printxreportkktflow.h"

#include <QMutex>
#include <QMutexLocker>

#include "appcore/appenv.h"
#include "flows/flowsteps.h"
#include "kkt/shared/appexception.h"
#include "kkt/tasks/tasks.h"
#include "services/kkt/kktservice.h"
#include "services/logs/logger.h"
#include "services/unavailable.h"
#include "shared/handoff.h"

namespace {

// The failing registers' texts, appended from the threads that deliver
// their answers.
struct XReportKktErrors
{
    // Guards texts, which several continuations may append to at once; the final step takes it for
    // reading too.
    QMutex mutex;
    QStringList texts;
    void add(const QString &text)
    {
        QMutexLocker lock(&mutex);
        texts << text;
    }
};

FlowSteps::Result xReportKktFailed(const QString &message, const QString &description)
{
    NV_LOG_WARNING("[FLOW][PRINTXREPORTKKT] status=error msg=" << message << " desc=" << description);
    return {QJSValue(message), QJSValue(description)};
}

} // namespace

// Without an environment the model pointer stays null, and run() refuses before it would be used.
PrintXReportKktFlow::PrintXReportKktFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), commandName())
    , m_legalEntities(env ? &env->legalEntityModel : nullptr)
{
}

QFuture<QList<QJSValue>> PrintXReportKktFlow::run()
{
    if (!m_kktService || !m_env) {
        const TextException e = Unavailable::error(commandName());
        return FlowSteps::ready(FlowSteps::failure(e));
    }
    Kkt::Service *kkt = m_kktService;
    // The user is copied, so the name and tax number on the reports stay those of the moment the
    // flow was started.
    const User user = m_env->user.value();
    // The register list and the legal entities live on this thread, which
    // changes them: they are read here, not on the pool.
    const int registers = kkt->kktCount();
    QList<LegalEntity> legalEntities;
    if (m_legalEntities) {
        for (int row = 0; row < m_legalEntities->rowCount(); ++row)
            legalEntities << m_legalEntities->at(row);
    }
    // The tasks are handed over on a pool thread; the registers' answers
    // are then awaited by continuations only.
    return poolRun([kkt, registers, legalEntities, user]() -> QFuture<FlowSteps::Result> {
        if (registers == 0)
            return FlowSteps::ready(xReportKktFailed(FlowSteps::tr("Не удалось распечатать отчет"),
                                                     FlowSteps::tr("Ккт не найдены")));
        // Empty name parts at either end leave no stray spaces, thanks to trimmed().
        const QString cashier = QStringLiteral("%1 %2 %3")
                                    .arg(user.lastname, user.firstname, user.patronymic)
                                    .trimmed();
        // Shared ownership keeps the list alive until the last continuation is done, long after
        // this lambda has returned.
        auto errors = QSharedPointer<XReportKktErrors>::create();
        QList<QFuture<void>> answers;
        for (const LegalEntity &entity : legalEntities) {
            if (!entity.isValid())
                continue;
            auto task = QSharedPointer<Kkt::XReportTask>::create();
            task->cashierName = cashier;
            task->cashierInn = user.inn;
            // Both handlers turn a failure into a recorded text, so one failing register does not
            // stop the others from being awaited.
            answers << chain(kkt->exec(entity.uuid, task))
                           .then(QtFuture::Launch::Sync, [](const QJsonObject &) {})
                           .onFailed([errors](const AppException &e) {
                               errors->add(e.message() + e.description());
                           })
                           .onFailed([errors](const KktPrintingShared::AppException &e) {
                               // A register that failed was never printed.
                               errors->add(e.message() + e.description());
                           });
        }
        return whenAllFinished(answers.begin(), answers.end())
            .then(QtFuture::Launch::Sync, [errors](const QList<QFuture<void>> &) {
                // Texts follow the order in which failures arrived, not the order of the entities.
                // Message and description are joined without a separator: failures "a"/"b" and
                // "c"/"d" give "ab", a line feed, "cd" and a line feed.
                QString text;
                {
                    QMutexLocker lock(&errors->mutex);
                    for (const QString &t : errors->texts)
                        text += t + QLatin1Char('\n');
                }
                if (text.isEmpty())
                    return FlowSteps::Result{};
                return xReportKktFailed(FlowSteps::tr("Не удалось напечатать X-отчет"), text);
            });
    })
        .unwrap()
        .onFailed([](const AppException &e) { return xReportKktFailed(e.message(), e.description()); });
}
