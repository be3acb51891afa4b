#include "appcore/appservices.h"

#include <QList>

#include "services/acquiringservice.h"
#include "services/codecheckservice.h"
#include "services/crashdump/crashdumpservice.h"
#include "services/db/dbservice.h"
#include "services/docsinboxservices.h"
#include "services/env/envservice.h"
#include "services/kkt/fiscalkktservice.h"
#include "services/kkt/kktservice.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/logs/logservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "services/nvapiservice.h"
#include "services/orderscreenappservice.h"
#include "services/printing/cashdrawservice.h"
#include "services/printing/printservice.h"
#include "services/rotationdb/rotationdbservice.h"
#include "services/scaleservice.h"
#include "services/scanservice.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/updater/updateterminalservice.h"
#include "services/useraccessservice.h"

QList<IService *> serviceList(const AppServices &s)
{
    return {s.dbService,           s.envService,           s.syncDBService,         s.kktService,
            s.printService,        s.cashdrawService,      s.fiscalKktService,      s.codeCheckService,
            s.rotationDBService,   s.logService,           s.pointService,          s.mathCoreService,
            s.scanService,         s.scaleService,         s.acquiringService,      s.businessAccessService,
            s.userAccessService,   s.crashDumpService,     s.logicService,          s.docsInBoxEgaisService,
            s.docsInBoxMarkingService, s.orderScreenAppService, s.updateTerminalService,
            s.localSyncDBService};
}
