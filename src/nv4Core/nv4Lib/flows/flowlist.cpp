#include "flows/flowregistration.h"

#ifdef NV_REGISTRY_PROBE
#include "flows/registryprobeflow.h"
#endif

// Every command of the system, with the flow that carries it out. A new flow
// is added here and to the command table (flowcommands.cpp), which says
// whether other terminals may run it.
void registerAllFlows()
{
#ifdef NV_REGISTRY_PROBE
    registerFlow<RegistryProbeFlow>(RegistryProbeFlow::commandName());
#endif
}
