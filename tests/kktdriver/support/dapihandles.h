#pragma once

#include "dapi/dapi.h"

#include <memory>

namespace kkttest {

// Owning handles of the marking client's contexts for tests.
struct DapiRootDeleter
{
    void operator()(dapi_fr_context *c) const { dapi_fr_deinit(c); }
};
struct DapiExchangeDeleter
{
    void operator()(dapi_crpt_exchange_context *c) const { dapi_crpt_ctx_free(c); }
};
struct DapiInterpreterDeleter
{
    void operator()(dapi_crpt_interpreter_context *c) const { dapi_crpt_interpreter_ctx_free(c); }
};
using DapiRoot = std::unique_ptr<dapi_fr_context, DapiRootDeleter>;
using DapiExchange = std::unique_ptr<dapi_crpt_exchange_context, DapiExchangeDeleter>;
using DapiInterpreter = std::unique_ptr<dapi_crpt_interpreter_context, DapiInterpreterDeleter>;

} // namespace kkttest
