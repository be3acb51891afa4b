#include "appshell.h"
#include "services/crashdump/crashdumpservice.h"

int main(int argc, char *argv[])
{
    // A crash of this process leaves a dump in the working folder, offered
    // for upload on the next start.
    CrashDumpService::installHandler();
    return AppShell::run(argc, argv);
}
