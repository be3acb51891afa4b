#pragma once

#include "services/iservice.h"

namespace Printing {

// Interface of the print service.
class IPrintService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

} // namespace Printing
