#pragma once

#include "services/iservice.h"

// The marking-code check services: the online check in permissive mode, the
// local module and the TS PIOT device. This program implements none of them;
// they are here for the services that do.
namespace RuMarking {

class IRrChzService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

class ILmChzService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

class ITsPiotService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
};

} // namespace RuMarking
