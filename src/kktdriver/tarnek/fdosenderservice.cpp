#include "tarnek/fdosenderservice.h"

#include "ng_tools/iolayer.h"
#include "tarnek/exceptions.h"
#include "tarnek/nativefiscalprinter.h"
#include "tarnek/protocol.h"
#include "tarnek/velkorfiscalprinter.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace tarnek {

namespace {

constexpr std::int64_t kDefaultOfdTimeoutMs = 30000;
constexpr std::size_t kOfdReceiveBuffer = 1024;
constexpr std::size_t kOfdLengthAt = 24;

} // namespace

FDOSenderService::FDOSenderService(VelkorFiscalPrinter *device, FdoSenderConfig config,
                                   std::int64_t pollIntervalSeconds)
    : m_device(device)
    , m_config(std::move(config))
    , m_pollInterval(pollIntervalSeconds)
    , m_logger(ng_tools::getLogger(fmt::format("FDOSenderService_{}", ng_tools::pointerText(this))))
{
    m_logger->set_level(spdlog::level::debug);
}

FDOSenderService::~FDOSenderService()
{
    try {
        stop();
    } catch (...) {
    }
}

FdoSenderConfig FDOSenderService::config() const
{
    std::lock_guard lock(m_configMutex);
    return m_config;
}

void FDOSenderService::setConfig(const FdoSenderConfig &config)
{
    std::lock_guard lock(m_configMutex);
    m_config = config;
}

FdoSenderConfig FDOSenderService::readConfigFromDevice()
{
    // The properties first: they are loaded before the device lock is taken.
    auto &properties = m_device->deviceProperties();
    const std::uint8_t table = properties.OfdTableNmb();
    auto *tables = m_device->tables();
    std::int64_t timeoutMs =
        static_cast<std::int64_t>(tables->readFieldAsNumber(table, 1, 3, DeviceContext::kSysAdminPasswordType));
    if (properties.modelKind() == 1)
        timeoutMs *= 1000;
    if (timeoutMs == 0) {
        m_logger->warn("OFD exchange timeout 0, set to {}ms", kDefaultOfdTimeoutMs);
        timeoutMs = kDefaultOfdTimeoutMs;
    }
    m_logger->info("OFD exchange timeout is {}ms", timeoutMs);
    FdoSenderConfig config;
    config.password = m_device->sysAdminPassword();
    config.port = static_cast<std::uint16_t>(
        tables->readFieldAsNumber(table, 1, 2, DeviceContext::kSysAdminPasswordType));
    config.host = tables->readFieldAsString(table, 1, 1, DeviceContext::kSysAdminPasswordType);
    config.timeoutMs = timeoutMs;
    config.valid = true;
    return config;
}

bool FDOSenderService::start()
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        return true;
    if (!config().valid) {
        m_logger->warn("invalid config, trying to get from device");
        try {
            setConfig(readConfigFromDevice());
        } catch (const std::exception &error) {
            m_logger->error("unable to get OFD config: {}", error.what());
        } catch (...) {
            m_logger->error("unable to get OFD config");
        }
    }
    m_running = true;
    m_wakeup.notify_all();
    m_thread = std::thread([this] { run(); });
    return true;
}

void FDOSenderService::stop()
{
    std::unique_lock lock(m_mutex);
    if (!m_running) {
        // A thread that ended by itself is still joined.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
            lock.unlock();
            m_thread.join();
        }
        return;
    }
    m_running = false;
    m_wakeup.notify_all();
    lock.unlock();
    if (m_thread.get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread();
}

bool FDOSenderService::waitForStop(std::unique_lock<std::mutex> &lock)
{
    const std::int64_t seconds = m_pollInterval;
    if (seconds <= 0)
        return !m_running;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    return m_wakeup.wait_until(lock, deadline, [this] { return !m_running; });
}

void FDOSenderService::run()
{
    for (;;) {
        if (!m_running)
            return;
        try {
            if (!m_device->deviceProperties().flag44()) {
                m_logger->error("EoD not supported by device");
                return;
            }
        } catch (const std::exception &error) {
            m_logger->error("Unable to check if EoD supported: {}", error.what());
            std::unique_lock lock(m_mutex);
            if (waitForStop(lock))
                continue;
        }
        if (!config().valid) {
            try {
                setConfig(readConfigFromDevice());
            } catch (const std::exception &error) {
                m_logger->error("{}", error.what());
                std::unique_lock lock(m_mutex);
                waitForStop(lock);
                continue;
            }
        }
        {
            const FdoSenderConfig current = config();
            // The service password is a secret: never logged.
            m_logger->info("OFD address: {}:{}, service password: {}", current.host, current.port, "***");
        }
        for (;;) {
            if (!m_running)
                return;
            try {
                exchange();
            } catch (const std::exception &error) {
                m_logger->error("unable to exchange: {}", error.what());
            } catch (...) {
                m_logger->error("unable to exchange: unknown error");
            }
            std::unique_lock lock(m_mutex);
            if (waitForStop(lock)) {
                m_logger->info("stopping");
                return;
            }
        }
    }
}

int FDOSenderService::exchange()
{
    const FdoSenderConfig current = config();
    std::vector<std::uint8_t> buffer(kOfdReceiveBuffer, 0);
    const std::string uri = fmt::format("tcp://{}:{}?timeout={}", current.host, current.port, current.timeoutMs);
    const auto io = ng_tools::IoLayer::createFromURI(uri);
    io->setTimeout(current.timeoutMs);
    const std::vector<std::uint8_t> message = getData();
    if (message.empty()) {
        m_logger->debug("no data to send");
        return 0;
    }
    const std::int64_t startNs = steadyNowNs();
    if (!io->open()) {
        m_logger->warn("connection to {}:{} failed", current.host, current.port);
        return -1;
    }
    m_logger->debug("connection to {}:{} opened ", current.host, current.port);

    std::size_t sent = 0;
    while (sent < message.size() && io->open() && elapsedMs(startNs) <= current.timeoutMs) {
        const std::int64_t n = io->write(message.data() + sent, message.size() - sent);
        if (n < 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    if (sent < message.size()) {
        m_logger->warn("send to OFD failed");
        return -1;
    }

    std::size_t total = 0;
    std::size_t expected = 0; // 0: not yet known
    if (io->isOpen()) {
        while (io->isOpen()) {
            if (expected && total >= expected)
                break;
            if (elapsedMs(startNs) > current.timeoutMs)
                break;
            if (total >= buffer.size())
                break; // more than the header declares
            const std::int64_t n = io->read(buffer.data() + total, buffer.size() - total);
            if (n > 0)
                total += static_cast<std::size_t>(n);
            if (!expected && total >= kHeaderSize) {
                expected = (buffer[kOfdLengthAt] | (buffer[kOfdLengthAt + 1] << 8)) + kHeaderSize;
                buffer.resize(expected);
            }
        }
        if (expected && total == expected) {
            if (putData(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(total)))) {
                m_logger->debug("exchange successful");
                return 0;
            }
        } else if (expected && total < expected) {
            m_logger->warn("FDO sent less data, then declared in header {} < {}", total, expected);
        }
    }
    m_logger->debug("exchange failed");
    return -1;
}

std::vector<std::uint8_t> FDOSenderService::getData()
{
    std::vector<std::uint8_t> data;
    try {
        auto &native = m_device->nativePrinter();
        const ScopedPassword password(*native, config().password);
        const auto waiting = native->getFsBufferData();
        checkResult(waiting);
        if (waiting.dataSize == 0 || waiting.maxBlockSize == 0)
            return {};
        const std::size_t block = waiting.maxBlockSize;
        for (std::size_t offset = 0; offset < waiting.dataSize; offset += block) {
            const std::size_t size = std::min<std::size_t>(block, waiting.dataSize - offset);
            const auto answer =
                native->getFsBufferBlock(static_cast<std::uint16_t>(offset), static_cast<std::uint8_t>(size));
            checkResult(answer);
            data.insert(data.end(), answer.data.begin(), answer.data.end());
        }
    } catch (const Exception &error) {
        m_logger->error("getData: {}", error.what());
        return {};
    }
    return data;
}

bool FDOSenderService::putData(const std::vector<std::uint8_t> &answer)
{
    try {
        // The fiscal storage takes a 16-bit size: a longer answer is not
        // written at all rather than under a wrapped size.
        if (answer.size() > 0xFFFF)
            throw Exception(kResultOutOfRange,
                            fmt::format("answer of {} bytes is longer than the fiscal storage takes ({})",
                                        answer.size(), 0xFFFF));
        auto &native = m_device->nativePrinter();
        const ScopedPassword password(*native, config().password);
        const auto started = native->startWriteFsData(static_cast<std::uint16_t>(answer.size()));
        checkResult(started);
        if (started.maxBlockSize == 0)
            throw Exception(kResultOutOfRange, "max block size can't be 0");
        const std::size_t block = started.maxBlockSize;
        for (std::size_t offset = 0; offset < answer.size(); offset += block) {
            const std::size_t size = std::min(block, answer.size() - offset);
            const std::vector<std::uint8_t> part(answer.begin() + static_cast<std::ptrdiff_t>(offset),
                                                 answer.begin() + static_cast<std::ptrdiff_t>(offset + size));
            checkResult(native->writeFsData(static_cast<std::uint16_t>(offset), static_cast<std::uint8_t>(size), part));
        }
    } catch (const Exception &error) {
        m_logger->error("putData:{}", error.what());
        return false;
    }
    return true;
}

} // namespace tarnek
