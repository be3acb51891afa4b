#pragma once

#include <QString>

#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/tap.h"
#include "flows/flowsteps.h"
#include "flows/iflow.h"

// The base of the keg flows (create, edit, delete, attach, detach, spill):
// the reads, record stamps and writes they share. Everything runs on the
// flow's writer thread inside its transaction; a failed read or write reaches
// the flow as an AppException.
class IKegFlow : public IFlow
{
public:
    using IFlow::IFlow;

    // The keg's own fields as create and edit take them.
    struct KegFields
    {
        int menuId = 0;
        int quantity = 0;
        QString tapId;
        qint64 producedAt = 0;
        qint64 expiredAt = 0;
        qint64 rottedAt = 0;
        QString markcode;
        QString rrStatus;
        QString rrDescription;

        // "menu_id", "quantity", "tap_id", "produced_at", "expired_at",
        // "rotted_at", "markcode", "rr_status", "rr_description".
        static KegFields read(const QJsonObject &args);
        // Sets them on the keg, marked: the expiry and spoil dates kept to
        // the end of their day.
        void applyTo(Keg &keg) const;
    };

protected:
    // The keg with this uuid, deleted or not; an empty keg when none.
    Keg readKeg(const QString &uuid) const;
    // The tap with this id, deleted or not; an empty tap when none.
    Tap readTap(const QString &id) const;
    // The session's current user (0 when nobody is logged in).
    int currentUserId() const;

    // A new keg action of the keg: a fresh uuid, the type, quantity 0, no
    // receipt item, the current user and `now` as both times, all marked.
    KegAction newAction(const QString &type, const QString &kegUuid, qint64 now) const;

    // Writes the keg and queues it; then the same for the action, when one
    // is given.
    void store(const Keg &keg) const;
    void store(const Keg &keg, const KegAction &action) const;

    // A date the user gave as a day, kept to that day's last second (0
    // stays 0: no date).
    static qint64 endOfDay(qint64 day);
};
