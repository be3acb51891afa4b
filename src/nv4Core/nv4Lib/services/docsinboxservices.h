#pragma once

#include "services/iservice.h"

// Document inboxes of the alcohol register and of marked goods: inert
// services without a meta-object of their own (they answer to "IService").
class DocsInBoxEgaisService : public IService
{
public:
    explicit DocsInBoxEgaisService(QObject *parent = nullptr);

    void run() override;
    void stop() override;
};

class DocsInBoxMarkingService : public IService
{
public:
    explicit DocsInBoxMarkingService(QObject *parent = nullptr);

    void run() override;
    void stop() override;
};
