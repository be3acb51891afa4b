// The line faults of protocol 1 at each fiscal command of a task
// (linefaults.h): over a connection per task and over one line kept across
// tasks.

#include "linefaults.h"

namespace {

using namespace linefaults;

TEST_F(LineFaults, ProtocolOneOverAConnectionPerTask)
{
    runTable(Protocol::V1, LinkMode::PerConnection);
}

TEST_F(LineFaults, ProtocolOneOverOneLineKeptAcrossTasks)
{
    runTable(Protocol::V1, LinkMode::Kept);
}

} // namespace
