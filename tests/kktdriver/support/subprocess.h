#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kkttest {

struct ProcessResult
{
    int exitCode = -1;      // exit status, or -1 when killed or not started
    bool timedOut = false;  // killed after the time-out
    std::string out;        // standard output
    std::string err;        // standard error
};

// Runs `program` with `args` in `workDir` with exactly the environment `env`
// ("NAME=value" entries; nothing is inherited), collects its two output
// streams and waits for it, at most `timeout` (then it is killed).
ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &env, const std::string &workDir,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Path of the probe program that exercises the library's process-wide
// set-up (logging, factory passwords) in a process of its own.
std::string probeProgram();

} // namespace kkttest
