#pragma once

#include "ng_tools/logging.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Carries the fiscal storage's messages to the fiscal data operator: on a
// thread of its own, once per polling interval, it reads the waiting message
// out of the fiscal storage, sends it over a fresh TCP connection to the
// operator's server (named in the register's tables) and writes the server's
// answer back. Messages pass unchanged; of the answer only the 30-byte
// header's length field (bytes 24-25) is read.
namespace tarnek {

class VelkorFiscalPrinter;

struct FdoSenderConfig
{
    std::string host;
    std::uint16_t port = 0;
    std::int64_t timeoutMs = 0;
    bool valid = false;
    std::uint32_t password = 0;
};

class FDOSenderService
{
public:
    static constexpr std::size_t kHeaderSize = 30;

    FDOSenderService(VelkorFiscalPrinter *device, FdoSenderConfig config, std::int64_t pollIntervalSeconds);
    ~FDOSenderService();
    FDOSenderService(const FDOSenderService &) = delete;
    FDOSenderService &operator=(const FDOSenderService &) = delete;

    bool start();
    void stop();
    FdoSenderConfig config() const;
    void setConfig(const FdoSenderConfig &config);
    void setStartArgument(std::int64_t seconds) { m_pollInterval = seconds; }
    bool running() const { return m_running; }

    // One exchange: 0 done or nothing to send, -1 failed.
    int exchange();

private:
    void run();
    // With m_mutex held: true once stopped, at the latest at the end of the
    // polling interval.
    bool waitForStop(std::unique_lock<std::mutex> &lock);
    // The operator settings from the register's tables.
    FdoSenderConfig readConfigFromDevice();
    std::vector<std::uint8_t> getData();
    bool putData(const std::vector<std::uint8_t> &answer);

    VelkorFiscalPrinter *m_device;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    FdoSenderConfig m_config;
    mutable std::mutex m_configMutex;
    std::atomic<std::int64_t> m_pollInterval;
    ng_tools::Logger m_logger;
    std::condition_variable m_wakeup;
    std::mutex m_mutex;
};

} // namespace tarnek
