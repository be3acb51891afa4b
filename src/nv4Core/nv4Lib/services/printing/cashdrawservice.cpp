#include "cashdrawservice.h"

CashdrawService::CashdrawService(Kkt::AbstractService *kkt, Printing::IPrintService *print, QObject *parent)
    : IService(parent)
    , m_kkt(kkt)
    , m_print(print)
{
}

void CashdrawService::run() {}
void CashdrawService::stop() {}
