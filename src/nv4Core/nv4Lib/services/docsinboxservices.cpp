#include "docsinboxservices.h"

DocsInBoxEgaisService::DocsInBoxEgaisService(QObject *parent)
    : IService(parent)
{
}

void DocsInBoxEgaisService::run() {}
void DocsInBoxEgaisService::stop() {}

DocsInBoxMarkingService::DocsInBoxMarkingService(QObject *parent)
    : IService(parent)
{
}

void DocsInBoxMarkingService::run() {}
void DocsInBoxMarkingService::stop() {}
