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

} // namespace japi
