#include "rotationdbservice.h"

#include <QDateTime>
#include <QReadWriteLock>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <array>

#include "appcore/appenv.h"
#include "repos/rotationrepo.h"
#include "services/logs/logger.h"
#include "services/logs/logwriter.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/handoff.h"

namespace {

// One deletion of the chain, given the environment and the purge day count.
using Step = VoidFuture (*)(AppEnv *env, int day);

// The steps in the order in which they run: an orphan test sees only what
// the steps before it have removed. The model purges without a day count
// run with their default 0; the day count goes only to the steps that age.
const std::array<Step, RotationDBService::stepCount> kSteps{{
    [](AppEnv *, int day) -> VoidFuture { return RotationRepo::removeOldOrders(day); },
    [](AppEnv *env, int day) -> VoidFuture { return env->shiftModel.removeOldEntity(day); },
    [](AppEnv *, int day) -> VoidFuture { return RotationRepo::removeOldShiftTransactions(day); },
    [](AppEnv *, int day) -> VoidFuture { return RotationRepo::removeOldReceipts(day); },
    [](AppEnv *, int day) -> VoidFuture { return RotationRepo::removeOldReceiptItems(day); },
    [](AppEnv *, int day) -> VoidFuture { return RotationRepo::removeOldReceiptPayments(day); },
    [](AppEnv *, int day) -> VoidFuture { return RotationRepo::removeOldReceiptFiscals(day); },
    [](AppEnv *env, int) -> VoidFuture { return env->paymentTypeModel.removeOldEntity(); },
    [](AppEnv *env, int) -> VoidFuture { return env->menuModel.removeOldEntity(); },
    [](AppEnv *env, int) -> VoidFuture { return env->departmentModel.removeOldEntity(); },
    [](AppEnv *env, int) -> VoidFuture { return env->menuCategoriesModel.removeOldEntity(); },
    [](AppEnv *, int) -> VoidFuture { return RotationRepo::removeOldClients(); },
    [](AppEnv *env, int) -> VoidFuture { return env->tableModel.removeOldEntity(); },
    [](AppEnv *env, int) -> VoidFuture { return env->hallModel.removeOldEntity(); },
    [](AppEnv *env, int) -> VoidFuture { return env->legalEntityModel.removeOldEntity(); },
    [](AppEnv *env, int) -> VoidFuture { return env->discountStepModel.removeOldEntity(); },
    [](AppEnv *env, int) -> VoidFuture { return env->discountModel.removeOldEntity(); },
    [](AppEnv *env, int) -> VoidFuture { return env->financeCategoryModel.removeOldEntity(); },
    [](AppEnv *env, int) -> VoidFuture { return env->barcodeModel.removeOldEntity(); },
    [](AppEnv *env, int) -> VoidFuture { return env->userModel.removeOldEntity(); },
    [](AppEnv *env, int) -> VoidFuture { return env->syncModel.removeOldEntity(); },
    [](AppEnv *env, int day) -> VoidFuture { return env->chzLogModel.removeOldEntity(day); },
    [](AppEnv *env, int day) -> VoidFuture { return env->kktTaskModel.removeOldEntity(day); },
    [](AppEnv *, int day) -> VoidFuture { return RotationRepo::removeOldShiftAmounts(day); },
    [](AppEnv *, int day) -> VoidFuture { return RotationRepo::removeOldReceiptManuals(day); },
    [](AppEnv *, int day) -> VoidFuture { return RotationRepo::removeOldReceiptManualItems(day); },
    // A failure of the last three ends the chain.
    [](AppEnv *, int) -> VoidFuture { return RotationRepo::removeOldKegs(); },
    [](AppEnv *, int) -> VoidFuture { return RotationRepo::removeOldTaps(); },
    [](AppEnv *, int day) -> VoidFuture { return RotationRepo::removeOldKegActions(day); },
}};

// The log purge, handed to the log's writer, which deletes in steps that
// keep the disk's room and the log's cap as its trims do. The cut-off
// (00:00 UTC of the day `retention` days before today) is read from the
// clock when it is handed over.
QFuture<void> purgeLogs(const LocalClock &clock, int retention)
{
    const QDate today = localNow(clock).toUTC().date();
    const qint64 cutOff = QDateTime(today.addDays(-retention), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    return LogWriter::purgeLog(cutOff);
}

} // namespace

// What the purges under way share with the service: while the service
// lives they reach the environment and the service through it, under a
// shared lock; the service's destruction takes the lock exclusively, so it
// waits for a running call and every later call finds the service gone.
class RotationDBService::Life
{
public:
    Life(AppEnv *env, RotationDBService *service)
        : m_env(env)
        , m_service(service)
    {
    }

    // fn(env, service) while the service lives; a cancelled future (which
    // ends a chain quietly) once it is gone.
    template<typename Fn>
    QFuture<void> call(Fn fn)
    {
        QReadLocker lock(&m_lock);
        if (!m_service)
            return QFuture<void>();
        return fn(m_env, m_service);
    }

    void end()
    {
        QWriteLocker lock(&m_lock);
        m_env = nullptr;
        m_service = nullptr;
    }

private:
    QReadWriteLock m_lock;
    AppEnv *m_env;
    RotationDBService *m_service;
};

RotationDBService::RotationDBService(AppEnv *env, QObject *parent)
    : IService(parent)
    , m_env(env)
    , m_life(std::make_shared<Life>(env, this))
{
    connect(&m_timer, &QTimer::timeout, this, &RotationDBService::update);
}

RotationDBService::~RotationDBService()
{
    m_life->end();
}

void RotationDBService::setClock(LocalClock clock)
{
    m_clock = std::move(clock);
}

void RotationDBService::run()
{
    update();
    m_timer.start(intervalMs);
}

void RotationDBService::stop()
{
    m_timer.stop();
}

void RotationDBService::update()
{
    const std::shared_ptr<Life> life = m_life;
    const LocalClock clock = m_clock;
    const int retention = m_logRetention;
    chain(removeEntity())
        .then(QtFuture::Launch::Sync,
              [life, clock, retention]() {
                  return life->call([&](AppEnv *, RotationDBService *) { return purgeLogs(clock, retention); });
              })
        .unwrap()
        .onFailed([life](const AppException &e) {
            life->call([&e](AppEnv *, RotationDBService *service) {
                NV_LOG_CRITICAL("[ROTATIONDB] op=update status=error msg=" << e.message()
                                                                           << " desc=" << e.description());
                Q_EMIT service->error(e.message(), e.description());
                return QFuture<void>();
            });
        });
}

QFuture<void> RotationDBService::removeEntity()
{
    const int day = m_env->terminalConfig.value().purge_days;
    VoidFuture chain = kSteps.front()(m_env, day);
    for (std::size_t i = 1; i < kSteps.size(); ++i) {
        const Step step = kSteps[i];
        chain = chain
                    .then(QtFuture::Launch::Sync,
                          [life = m_life, step, day]() {
                              return life->call([&](AppEnv *env, RotationDBService *) { return step(env, day); });
                          })
                    .unwrap();
    }
    return chain;
}

QFuture<void> RotationDBService::removeLogs()
{
    return purgeLogs(m_clock, m_logRetention);
}
