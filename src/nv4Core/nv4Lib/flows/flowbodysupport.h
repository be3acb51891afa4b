#pragma once

// The flows whose body runs on the global thread pool use the shared flow
// steps: starting the body, reading arguments, waiting for nested futures and
// turning an exception into the result list.

#include "flows/flowsteps.h"

namespace FlowBody {
using namespace FlowSteps;
} // namespace FlowBody
