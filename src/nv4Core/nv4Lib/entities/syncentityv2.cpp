/*
 * Copy assignment of both record bases carries the changed mask along with the fixed fields, so
 * the target reports the same fields as changed as its source.
 */
#include "syncentityv2.h"

SyncEntityV2 &SyncEntityV2::operator=(const SyncEntityV2 &other)
{
    BaseEntity::operator=(other);
    uuid = other.uuid;
    created_at = other.created_at;
    updated_at = other.updated_at;
    changedMask = other.changedMask;
    return *this;
}

SyncEntityV3 &SyncEntityV3::operator=(const SyncEntityV3 &other)
{
    BaseEntity::operator=(other);
    uuid = other.uuid;
    created_at = other.created_at;
    updated_at = other.updated_at;
    changedMask = other.changedMask;
    return *this;
}
