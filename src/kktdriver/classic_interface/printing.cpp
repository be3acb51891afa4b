// Printing methods of the classic interface.

#include "classic_interface/impl.h"

namespace kkt_driver {

// Graphic barcodes are not printed by this driver (code -12).
void classic_interface::Impl::PrintBarcodeGraph()
{
    throw tarnek::BadCommandResultException(-12);
}

} // namespace kkt_driver
