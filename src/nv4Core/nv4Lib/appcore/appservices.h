#pragma once

// The record of service pointers that every flow receives. The core fills it
// once, after all its services exist, and passes it by value; nothing in it is
// owned. Every pointed-to class derives from IService, and the core walks the
// record in this field order to connect the services' signals and to stop
// them at shut-down.

class DBService;
class ENVService;
class BackSyncDBService;
class CashdrawService;
class FiscalKktService;
class CodeCheckService;
class RotationDBService;
class LogService;
class NVApiService;
class MathCoreService;
class ScanService;
class ScaleService;
class AcquiringService;
class BusinessAccessService;
class UserAccessService;
class CrashDumpService;
class LogicService;
class DocsInBoxEgaisService;
class DocsInBoxMarkingService;
class OrderScreenAppService;
class UpdateTerminalService;
class LocalSyncDBService;

namespace Kkt {
class Service;
}
namespace Printing {
class PrintService;
}

struct AppServices
{
    DBService *dbService = nullptr;                             // 0
    ENVService *envService = nullptr;                           // 1
    BackSyncDBService *syncDBService = nullptr;                 // 2  server synchronisation
    Kkt::Service *kktService = nullptr;                         // 3
    Printing::PrintService *printService = nullptr;             // 4
    CashdrawService *cashdrawService = nullptr;                 // 5
    FiscalKktService *fiscalKktService = nullptr;               // 6
    CodeCheckService *codeCheckService = nullptr;               // 7
    RotationDBService *rotationDBService = nullptr;             // 8
    LogService *logService = nullptr;                           // 9
    NVApiService *pointService = nullptr;                       // 10 server session
    MathCoreService *mathCoreService = nullptr;                 // 11
    ScanService *scanService = nullptr;                         // 12
    ScaleService *scaleService = nullptr;                       // 13
    AcquiringService *acquiringService = nullptr;               // 14
    BusinessAccessService *businessAccessService = nullptr;     // 15
    UserAccessService *userAccessService = nullptr;             // 16
    CrashDumpService *crashDumpService = nullptr;               // 17
    LogicService *logicService = nullptr;                       // 18
    DocsInBoxEgaisService *docsInBoxEgaisService = nullptr;     // 19
    DocsInBoxMarkingService *docsInBoxMarkingService = nullptr; // 20
    OrderScreenAppService *orderScreenAppService = nullptr;     // 21
    UpdateTerminalService *updateTerminalService = nullptr;     // 22
    LocalSyncDBService *localSyncDBService = nullptr;           // 23 peer synchronisation
};

#include <QtContainerFwd>

class IService;

// The 24 services of the record, in its field order (the order in which the
// core connects them and in which they are stopped).
QList<IService *> serviceList(const AppServices &services);
