/*
 * Writes off volume by raising the keg's used quantity and recording the same amount in a spill
 * action. A refusal by the body and a real failure reach the same error callback, and a flag set
 * by the body tells them apart.
 */
#include "spillkegflow.h"

#include "appcore/appenv.h"
#include "flows/flowrun.h"

using namespace FlowSteps;

SpillKegFlow::SpillKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IKegFlow(env, services, std::move(args), QStringLiteral("spill_keg_flow"))
{
    m_kegUuid = argText(m_args, QStringLiteral("keg_uuid"));
    m_quantity = argNumber(m_args, QStringLiteral("quantity"));
}

QFuture<QList<QJSValue>> SpillKegFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> Result {
                                 m_env->notifyTablesChanged<Keg, KegAction>();
                                 return {};
                             },
                             [this](const AppException &e) -> Result {
                                 // Returns before the failure handler is built, so a refusal is
                                 // answered with one element and is not logged.
                                 if (m_refused)
                                     return {QJSValue(e.message())};
                                 return NV_FLOW_FAILED(WARNING, "SPILLKEG")(e);
                             });
}

// With a quantity of 30000 and 29500 used, a spill of 500 reaches exactly 30000 and passes, while
// 501 is refused.
void SpillKegFlow::body()
{
    const auto refuse = [this](const char *message) {
        // Must be set before the throw, as the error callback reads it once the body has unwound.
        m_refused = true;
        throw TextException(tr(message), QString());
    };
    Keg keg = readKeg(m_kegUuid);
    if (!keg.isValid())
        refuse("Неудалось найти кегу");
    // The whole remainder may go; the volume's sign is not judged.
    if (!(m_quantity + keg.used_quantity <= keg.quantity))
        refuse("Нельзя списать больше, чем осталось");

    const qint64 stamp = now();
    KegAction spill = newAction(KegAction::TYPE_SPILL, keg.uuid, stamp);
    spill.set_quantity(m_quantity);
    keg.set_used_quantity(keg.used_quantity + m_quantity);
    keg.set_updated_at(changeStamp(keg.updated_at, stamp));
    store(keg, spill);
}
