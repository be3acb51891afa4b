/*
 * Creates a keg from the arguments parsed in the constructor, either kept in stock or standing on
 * a tap from the start. The body checks the tap first, then the menu item's nomenclature, and
 * builds rows after that, so a refusal thrown as a TextException comes before the first write. The
 * success callback then announces the tables.
 */
#include "createkegflow.h"

#include "appcore/appenv.h"
#include "entities/nomenclature.h"
#include "flows/flowrun.h"
#include "services/logic/logicservice.h"

using namespace FlowSteps;

CreateKegFlow::CreateKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IKegFlow(env, services, std::move(args), QStringLiteral("create_keg_flow"))
{
    m_fields = KegFields::read(m_args);
}

QFuture<QList<QJSValue>> CreateKegFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> Result {
                                 m_env->notifyTablesChanged<Keg, KegAction>();
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "CREATEKEG"));
}

void CreateKegFlow::body()
{
    const QString &tapId = m_fields.tapId;
    const bool onTap = !tapId.isEmpty();
    if (onTap) {
        if (!readTap(tapId).isValid())
            throw TextException(tr("Кран не найден"), QString());
        if (await(m_logicService->tap(tapId).keg()).isValid())
            throw TextException(tr("К крану уже подключена кега"), QString());
    }
    const Nomenclature nomenclature = await(m_logicService->menu(m_fields.menuId).nomenclature());
    if (!nomenclature.isValid())
        throw TextException(tr("Номенклатура не найден"), QString());
    if (!nomenclature.isKeg())
        throw TextException(tr("Номенклатура не является кегой"), QString());

    const qint64 stamp = now();
    Keg keg;
    keg.set_uuid(newUuid());
    // Also sets the tap id, which stays empty for a keg in stock, and moves the expiry and spoil
    // dates to the end of their day.
    m_fields.applyTo(keg);
    keg.set_nomenclature_id(nomenclature.id);
    keg.set_used_quantity(0);
    // A keg put on a tap is opened at once.
    keg.set_opened_at(onTap ? stamp : 0);
    keg.set_created_by(currentUserId());
    keg.set_created_at(stamp);
    keg.set_updated_at(stamp);
    if (!onTap) {
        store(keg);
        return;
    }
    // Shares the keg's stamp, so the opening time and the action's time are equal.
    KegAction attach = newAction(KegAction::TYPE_ATTACH, keg.uuid, stamp);
    attach.set_tap_id(tapId);
    store(keg, attach);
}
