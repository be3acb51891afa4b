// The line faults of protocol 2 at each fiscal command of a task
// (linefaults.h): over a connection per task and over one line kept across
// tasks.

#include "linefaults.h"

namespace {

using namespace linefaults;

TEST_F(LineFaults, ProtocolTwoOverAConnectionPerTask)
{
    runTable(Protocol::V2, LinkMode::PerConnection);
}

TEST_F(LineFaults, ProtocolTwoOverOneLineKeptAcrossTasks)
{
    runTable(Protocol::V2, LinkMode::Kept);
}

} // namespace
