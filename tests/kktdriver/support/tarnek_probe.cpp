// A small program for the tests of the driver library's process-wide set-up:
// it runs the steps named by its arguments, in order, in a fresh process whose
// environment the test chooses.
//   log          one info line under "probe" and one under a 40-byte name
//   flags        prints the cached log flag word
//   passwords    prints the factory passwords as "operator sysadmin"
//   spam N       N info lines of 100 bytes
//   uri TEXT     makes (and drops) the transport of a device URI
//   lang         prints the message language (0 English, 1 Russian)
//   setlang TEXT sets TARNEK_LANG to TEXT in the running process
//   classiclog   writes the classic interface's start lines
#include "ng_tools/iolayer.h"
#include "ng_tools/logging.h"
#include "tarnek/classiclog.h"
#include "tarnek/factorypasswords.h"
#include "tarnek/messages.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "log") {
            ng_tools::getLogger("probe")->info("probe line");
            ng_tools::getLogger("ng_tools::a_logger_name_of_exactly_40_by")->info("long name line");
        } else if (step == "flags") {
            std::printf("%llu\n", static_cast<unsigned long long>(ng_tools::cachedLogFlags()));
        } else if (step == "passwords") {
            const auto &p = tarnek::factoryPasswords();
            std::printf("%u %u\n", p.operatorPassword, p.sysAdminPassword);
        } else if (step == "spam" && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            auto logger = ng_tools::getLogger("spam");
            for (int k = 0; k < n; ++k)
                logger->info(std::string(100, 'x'));
        } else if (step == "uri" && i + 1 < argc) {
            ng_tools::IoLayer::createFromURI(argv[++i]);
        } else if (step == "lang") {
            std::printf("%d\n", tarnek::currentLanguage());
        } else if (step == "setlang" && i + 1 < argc) {
            ::setenv("TARNEK_LANG", argv[++i], 1);
        } else if (step == "classiclog") {
            tarnek::startClassicLog();
        } else {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            return 2;
        }
    }
    std::fflush(stdout);
    return 0;
}
