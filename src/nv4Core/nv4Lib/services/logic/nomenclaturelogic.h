#pragma once

#include <QFuture>

#include "entities/nomenclature.h"

// One nomenclature article, by id. Made by LogicService::nomenclature().
class NomenclatureLogic
{
public:
    explicit NomenclatureLogic(int id);

    // The article (the first row when several carry the id), deleted or
    // not; a default Nomenclature when none.
    QFuture<Nomenclature> nomenclature() const;

private:
    int m_id;
};
