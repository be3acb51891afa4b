/*
 * Overwrites a stored keg with the set of fields the constructor read. The body loads the keg,
 * applies the fields, takes the nomenclature from the menu item and stores the row. No action is
 * written, even when the tap changes.
 */
#include "editkegflow.h"

#include "appcore/appenv.h"
#include "entities/menu.h"
#include "flows/flowrun.h"
#include "services/logic/logicservice.h"

using namespace FlowSteps;

EditKegFlow::EditKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IKegFlow(env, services, std::move(args), QStringLiteral("edit_keg_flow"))
{
    m_kegUuid = argText(m_args, QStringLiteral("keg_uuid"));
    m_fields = KegFields::read(m_args);
    m_openedAt = argWhole64(m_args, QStringLiteral("opened_at"));
}

QFuture<QList<QJSValue>> EditKegFlow::run()
{
    return FlowRun::onWriter(m_env->flowWriter,
                             [this] { body(); },
                             [this]() -> Result {
                                 m_env->notifyTablesChanged<Keg>();
                                 return {};
                             },
                             NV_FLOW_FAILED(WARNING, "EDITKEG"));
}

void EditKegFlow::body()
{
    Keg keg = readKeg(m_kegUuid);
    if (!keg.isValid())
        throw TextException(tr("Кега не найдена"), QString());
    const qint64 stamp = now();
    // An unknown menu item is not refused: the keg then names no nomenclature.
    const Menu menu = await(m_logicService->menu(m_fields.menuId).menu());
    m_fields.applyTo(keg);
    keg.set_nomenclature_id(menu.nomenclature_id);
    // Taken as given, without the end-of-day shift the expiry and spoil dates get; 0 clears the
    // opening.
    keg.set_opened_at(m_openedAt);
    // The editing user replaces the stored creator, while the creation time stays.
    keg.set_created_by(currentUserId());
    keg.set_updated_at(changeStamp(keg.updated_at, stamp));
    store(keg);
}
