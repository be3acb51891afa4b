#pragma once

#include "services/iservice.h"

namespace Kkt {
class AbstractService;
}
namespace Printing {
class IPrintService;
}

// The cash drawer. run() and stop() do nothing.
class CashdrawService : public IService
{
    Q_OBJECT
public:
    CashdrawService(Kkt::AbstractService *kkt, Printing::IPrintService *print, QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    Kkt::AbstractService *m_kkt;
    Printing::IPrintService *m_print;
};
