#pragma once

#include <QList>

#include "entities/sync.h"
#include "services/syncdb/ilocalsyncdbservice.h"

// What a set of outbox rows weighs on the wire, so that a set sent to a
// peer stays within what the peer takes (ILocalSyncDbService::maxMessageSize,
// a frame and a message alike).
//
// A row weighs its JSON in the "sync" request's "data" (its body with its
// `updated_by`, compact, and the comma that parts it from the next) and the
// rest of its record in "records" (HeldRecords: the rest's compact JSON
// under its uuid), in UTF-8 bytes, as the request is written. The rests are
// counted whole, also where HeldRecords::of() would leave some out, so a
// set within the budget is within it however its rests are written.
namespace WireBudget {

// The rows and rests one set may carry: what a peer takes, less room for
// the request around them (its head, the tables' names and brackets).
inline constexpr qsizetype setBytes = ILocalSyncDbService::maxMessageSize - 64 * 1024;

// The bytes the row takes in a set: its JSON in "data" and its rest.
qsizetype rowBytes(const Sync &row);
// The bytes the rows take in a set together.
qsizetype rowsBytes(const QList<Sync> &rows);

// How many of the rows, from the first, fit `budget` bytes together: 0 when
// the first alone passes it (a row too large to go in any set).
qsizetype fitting(const QList<Sync> &rows, qsizetype budget = setBytes);

} // namespace WireBudget
