#pragma once

#include <QStringList>

#include <memory>
#include <vector>

class IMigration;

// The ordered list of the incremental migrations of the main database.
// Positions are the order in which they run; the stored names are what every
// database in use has recorded, letter for letter (position 7 records the
// same name as position 5, position 11 and 31 differ from their classes).
namespace MigrationRegistry {

constexpr int count = 35;

// The stored names in registry order.
QStringList storedNames();

// One object of every migration class, in registry order.
std::vector<std::unique_ptr<IMigration>> create();

} // namespace MigrationRegistry
