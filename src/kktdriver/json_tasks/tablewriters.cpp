// Writers of the register's settings tables used by the tasks.

#include "json_tasks/japi.h"

namespace japi {

std::int32_t writeTableInt(kkt_driver::classic_interface &ci, int table, int row, int field, std::int64_t value)
{
    ci.Set_TableNumber(table);
    ci.Set_RowNumber(row);
    ci.Set_FieldNumber(field);
    ci.Set_ValueOfFieldInteger(static_cast<std::int32_t>(value));
    return ci.WriteTable();
}

std::int32_t enableExternalOutput(kkt_driver::classic_interface &ci)
{
    return writeTableInt(ci, 17, 1, 36, 1);
}

std::int32_t applyElectronicFlag(kkt_driver::classic_interface &ci, bool electronic)
{
    std::int64_t current = 0;
    const std::int32_t read = readTableInt(ci, 17, 1, 7, current);
    if (read != 0)
        return read;
    if (current == 2)
        return 0;
    return writeTableInt(ci, 17, 1, 7, electronic ? 1 : 0);
}

} // namespace japi
