#pragma once

#include <QFuture>
#include <QString>

#include "entities/keg.h"
#include "entities/tap.h"

// One beer tap, by its id given as text (the decimal text of a tap's number
// finds it; any other text finds nothing). Made by LogicService::tap().
class TapLogic
{
public:
    explicit TapLogic(QString id);

    // The tap, deleted or not; a default Tap (empty id) when none.
    QFuture<Tap> tap() const;
    // A keg whose tap_id names the tap (the first row when several; a
    // deleted keg counts). A default Keg when the tap does not exist or no
    // keg names it.
    QFuture<Keg> keg() const;

private:
    QString m_id;
};
