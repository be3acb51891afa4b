/*
 * Books a cash movement, passing through the cash register first when it is fiscal. The
 * constructor reads the arguments, and run() puts them into a record that a pool job completes
 * with the user, shift and times. A plain movement is stored straight away by
 * storeShiftTransaction(). A fiscal one is stored only in the continuation of the register's
 * answer, so a register failure leaves no row behind. Failures end in shiftTransactionFailed(),
 * which logs them and builds the answer.
 */
#include "createshifttransactionflow.h"

#include <QDateTime>
#include <limits>
#include <QJsonDocument>
#include <QUuid>

#include "appcore/appenv.h"
#include "entities/shifttransaction.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"
#include "kkt/shared/appexception.h"
#include "kkt/tasks/tasks.h"
#include "services/kkt/kktservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/logs/logger.h"
#include "services/unavailable.h"
#include "shared/handoff.h"

namespace {

// A JSON number read as a whole number of the given range; anything else 0.
qint64 shiftTransactionNumber(const QJsonObject &args, const QString &key, qint64 min, qint64 max)
{
    const QJsonValue value = args.value(key);
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (d != double(qint64(d)) || d < double(min) || d > double(max))
        return 0;
    return qint64(d);
}

// The range check comes before the narrowing, so a large number cannot wrap. For "amount", 150000
// stays 150000, while 150.5, the text "150" and 3000000000 (above 2147483647) all give 0.
int shiftTransactionInt(const QJsonObject &args, const QString &key)
{
    return int(shiftTransactionNumber(args, key, std::numeric_limits<qint32>::min(),
                                      std::numeric_limits<qint32>::max()));
}

FlowSteps::Result shiftTransactionFailed(const QString &message, const QString &description)
{
    NV_LOG_WARNING("[FLOW][CREATESHIFTTRANSACTION] status=error msg=" << message << " desc=" << description);
    return {QJSValue(message), QJSValue(description)};
}

// Stores the movement and its outbox record in one transaction. `answer`
// is the register's answer of a fiscal movement (empty otherwise): when
// the row cannot be stored after the register made the movement, that is
// logged as critical and nothing is sent again.
FlowSteps::Result storeShiftTransaction(AppEnv *env, const ShiftTransaction &record, const QJsonObject &answer)
{
    // The callbacks may hold references to the parameters because the call yields a finished
    // result, not a future that would outlive them.
    return FlowRun::inTransaction(
        [env, &record] {
            FlowSteps::await(EntityRepo::insert(record));
            FlowSteps::await(env->syncModel.insert(record));
        },
        [env]() -> FlowSteps::Result {
            env->notifyTablesChanged<ShiftTransaction>();
            return FlowSteps::flag(false);
        },
        [&record, &answer](const AppException &e) -> FlowSteps::Result {
            // Only a fiscal movement has already happened outside the database at this point, so
            // the log keeps its uuid and the register's answer for matching the two by hand.
            if (record.is_fiscal) {
                NV_LOG_CRITICAL("[FLOW][CREATESHIFTTRANSACTION] status=unstored uuid="
                                << record.uuid << " answer="
                                << QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))
                                << " msg=" << e.message() << " desc=" << e.description());
            }
            // The caller gets an error answer here even for a fiscal movement that the register
            // has carried out.
            return shiftTransactionFailed(e.message(), e.description());
        });
}

} // namespace

// The members are read from m_args and not from `args`, which has already been moved into the
// base.
CreateShiftTransactionFlow::CreateShiftTransactionFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("create_shift_transaction_flow"))
    , m_type(m_args.value(QLatin1String("type")).toString())
    , m_categoryId(shiftTransactionInt(m_args, QStringLiteral("categoryId")))
    , m_amount(shiftTransactionInt(m_args, QStringLiteral("amount")))
    , m_comment(m_args.value(QLatin1String("comment")).toString())
    , m_isFiscal(m_args.value(QLatin1String("isFiscal")).toBool(false))
    , m_legalEntityId(shiftTransactionInt(m_args, QStringLiteral("legalEntityId")))
    , m_processedAt(shiftTransactionNumber(m_args, QStringLiteral("processedAt"), std::numeric_limits<qint64>::min(),
                                           std::numeric_limits<qint64>::max()))
    , m_paymentTypeId(shiftTransactionInt(m_args, QStringLiteral("paymentTypeId")))
{
}

QFuture<QList<QJSValue>> CreateShiftTransactionFlow::run()
{
    // The pointers are checked before the job uses them. The register service is required only for
    // a fiscal movement, so plain ones work without it.
    if (!m_env || !m_businessAccessService || (m_isFiscal && !m_kktService)) {
        const TextException e = Unavailable::error(commandName());
        return FlowSteps::ready(FlowSteps::failure(e));
    }
    AppEnv *env = m_env;
    BusinessAccessService *access = m_businessAccessService;
    Kkt::Service *kkt = m_kktService;
    ShiftTransaction record;
    record.set_type(m_type);
    record.set_finance_category_id(m_categoryId);
    record.set_is_fiscal(m_isFiscal);
    record.set_legal_entity_id(m_legalEntityId);
    record.set_amount(m_amount);
    record.set_comment(m_comment);
    record.set_payment_type_id(m_paymentTypeId);
    const qint64 processedArg = m_processedAt;

    // The lambda is mutable because it completes its own copy of `record`; the flow's members are
    // not used on the pool thread.
    return poolRun([env, access, kkt, record, processedArg]() mutable -> QFuture<FlowSteps::Result> {
        const qint64 start = env->nowSeconds();
        const bool fiscal = record.is_fiscal;
        // A fiscal movement is dated by the clock and ignores "processedAt". With a start of 1000
        // and an argument of 400, a fiscal row gets 1000 and a plain one 400.
        const qint64 processed = fiscal ? start : processedArg;
        const auto allowed = access->can(
            BusinessAccessService::CreateTransaction,
            QVariant(QJsonObject{{"processed_at", processed}, {"is_fiscal", fiscal}}));
        // The refusal comes before the register is called and before any row is written. The
        // rule's text becomes the message, and the description stays empty.
        if (!allowed.second)
            throw TextException(allowed.first, QString());

        const User user = env->user.value();
        // The uuid is fixed before the register is asked, so the row and a critical log entry name
        // the same movement.
        record.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        record.set_shift_uuid(env->generalShift.value().uuid);
        record.set_created_by(user.id);
        record.set_created_at(start);
        record.set_updated_at(start);
        record.set_processed_at(processed);
        // Nothing is left to wait for, so the finished result is wrapped in a ready future to
        // match the lambda's return type.
        if (!fiscal)
            return FlowSteps::ready(storeShiftTransaction(env, record, {}));

        QSharedPointer<Kkt::ITask> task;
        // Only the expense type takes cash out; any other type, an empty one included, becomes a
        // cash-in. The sum came from an int member, so the cast back to int loses nothing.
        if (record.type == ShiftTransaction::TYPE_EXPENSE) {
            auto out = QSharedPointer<Kkt::CashOutTask>::create();
            out->sum = int(record.amount);
            task = out;
        } else {
            auto in = QSharedPointer<Kkt::CashInTask>::create();
            in->sum = int(record.amount);
            task = in;
        }
        // Trimming removes the blank left at the end when the patronymic is empty.
        task->cashierName = QStringLiteral("%1 %2 %3")
                                .arg(user.lastname, user.firstname, user.patronymic)
                                .trimmed();
        task->cashierInn = user.inn;
        // An unknown legal entity does not stop the movement here; exec() is then called with an
        // empty uuid.
        const LegalEntity entity = env->legalEntityModel.byId(record.legal_entity_id);
        const QString entityUuid = entity.isValid() ? entity.uuid : QString();
        // The register answers on its own thread; the row is written on the
        // pool afterwards.
        return chain(kkt->exec(entityUuid, task))
            .then(QtFuture::Launch::Sync,
                  [env, record](const QJsonObject &answer) {
                      // Launch::Sync runs this continuation on the thread that completed the
                      // answer, so the database work is handed back to the pool. The captures are
                      // copies because the outer lambda has returned by then.
                      return FlowSteps::runOnPool([env, record, answer] {
                          return storeShiftTransaction(env, record, answer);
                      });
                  })
            .unwrap();
    })
        .unwrap()
        .onFailed([](const AppException &e) { return shiftTransactionFailed(e.message(), e.description()); })
        .onFailed([](const KktPrintingShared::AppException &e) {
            return shiftTransactionFailed(e.message(), e.description());
        });
}
