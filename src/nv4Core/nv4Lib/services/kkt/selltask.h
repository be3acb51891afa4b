#pragma once

#include "kkt/tasks/baseselltask.h"

namespace Kkt {

class PrintKktReceipt;

// The sale task of an assembled receipt: its operator, type, correction
// flag, taxation, payments, lines and header. The document's element lists
// pass to the task, which deletes them; the document only drops them.
class SellTask : public BaseSellTask
{
public:
    explicit SellTask(PrintKktReceipt &receipt);
    SellTask(SellTask &&other) noexcept;
};

} // namespace Kkt
