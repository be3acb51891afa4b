#include "tarnek/devicediscoverer.h"

#include "ng_tools/iolayer.h"
#include "ng_tools/serialio.h"
#include "tarnek/codepages.h"
#include "tarnek/commands.h"
#include "tarnek/protocolv1.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <regex>
#include <set>

namespace tarnek {

namespace {

constexpr int kNoUsableAddress = 19;
constexpr int kMinReceiveTimeoutMs = 10;

std::mutex g_discoveryEndpointMutex;
std::string g_discoveryAddress = "0.0.0.0";
std::uint16_t g_discoveryPort = 16327;
std::atomic<int> g_minimumSerialProbeMs{0};

// The discoverer's loggers: created on first use, always at info level.
ng_tools::Logger makeDiscoveryLogger(const char *name)
{
    auto logger = ng_tools::getLogger(name);
    logger->set_level(spdlog::level::info);
    return logger;
}

struct AddressListOwner
{
    addrinfo *list = nullptr;
    ~AddressListOwner()
    {
        if (list)
            ::freeaddrinfo(list);
    }
};

} // namespace

UdpBroadcastRecevier::UdpBroadcastRecevier(std::string address, std::uint16_t port)
    : m_address(std::move(address))
    , m_port(port)
    , m_logger(ng_tools::getLogger(fmt::format("UdpBroadcastRecevier_{}", ng_tools::pointerText(this))))
{
    m_logger->info("address:{}, port: {}", m_address, m_port);
}

int UdpBroadcastRecevier::waitForMessage(int timeoutMs)
{
    m_logger->info("{}", "tarnek::UdpBroadcastRecevier::waitForMessage");
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    AddressListOwner owner;
    const std::string service = std::to_string(m_port);
    if (const int rc = ::getaddrinfo(m_address.c_str(), service.c_str(), &hints, &owner.list); rc != 0) {
        const int error = rc == EAI_SYSTEM ? errno : EINVAL;
        m_logger->error("getaddrinfo: {}", rc == EAI_SYSTEM ? std::strerror(error) : ::gai_strerror(rc));
        m_lastError = error;
        return -1;
    }
    int fd = -1;
    const addrinfo *chosen = nullptr;
    for (const addrinfo *p = owner.list; p; p = p->ai_next) {
        fd = ::socket(p->ai_family, p->ai_socktype | SOCK_CLOEXEC, p->ai_protocol);
        if (fd >= 0) {
            chosen = p;
            break;
        }
    }
    if (!chosen) {
        m_logger->error("servinfo null");
        m_lastError = kNoUsableAddress;
        return -1;
    }
    if (timeoutMs < kMinReceiveTimeoutMs) {
        m_logger->warn("timeout too small, setting to 10ms");
        timeoutMs = kMinReceiveTimeoutMs;
    }
    const auto fail = [&](const char *what) {
        m_lastError = errno;
        m_logger->error("{}: {}", what, std::strerror(m_lastError));
        ::close(fd);
        return -1;
    };
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return fail("setsockopt SO_RCVTIMEO");
    const int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return fail("setsockopt SO_REUSEADDR");
    if (::bind(fd, chosen->ai_addr, chosen->ai_addrlen) != 0)
        return fail("bind");
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(fd, m_buffer.data(), kBufferSize - 1, 0, reinterpret_cast<sockaddr *>(&from),
                                 &fromLength);
    if (n < 0)
        return fail("recvfrom");
    ::close(fd);
    m_buffer[static_cast<std::size_t>(n)] = 0;
    m_lastError = 0;
    return static_cast<int>(n);
}

void DeviceDiscoverer::setListenEndpoint(const std::string &address, std::uint16_t port)
{
    std::lock_guard lock(g_discoveryEndpointMutex);
    g_discoveryAddress = address;
    g_discoveryPort = port;
}

void DeviceDiscoverer::setMinimumSerialProbeTimeout(int ms)
{
    g_minimumSerialProbeMs.store(std::max(ms, 0));
}

int DeviceDiscoverer::minimumSerialProbeTimeout()
{
    return g_minimumSerialProbeMs.load();
}

std::pair<std::string, std::uint16_t> DeviceDiscoverer::listenEndpoint()
{
    std::lock_guard lock(g_discoveryEndpointMutex);
    return {g_discoveryAddress, g_discoveryPort};
}

std::vector<DeviceDiscoverer::NetworkDevice> DeviceDiscoverer::listenNetwork(int timeoutMs, bool returnFirst)
{
    static const ng_tools::Logger logger = makeDiscoveryLogger("tarnek::DeviceDiscoverer::listenNetwork");
    static const std::regex announcement(R"(KKT SN (\d+); IP ([0-9.]+); port (\d{1,5}))", std::regex::ECMAScript);
    std::vector<NetworkDevice> devices;
    std::set<std::string> seen;
    const auto [address, port] = listenEndpoint();
    UdpBroadcastRecevier receiver(address, port);
    logger->info("listen for udp broadcast on: {}:{} for {} ms", address, port, timeoutMs);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    while (elapsed() < timeoutMs) {
        const int length = receiver.waitForMessage(timeoutMs - elapsed());
        if (length < 1) {
            logger->info("no more broadcast message received in {} ms", timeoutMs);
            break;
        }
        try {
            logger->info("received {} bytes via upd broadcast", length);
            const std::string text(receiver.data(), static_cast<std::size_t>(length));
            std::smatch match;
            if (!std::regex_search(text, match, announcement)) {
                logger->info("message does not contain valid KKT broadcast");
                continue;
            }
            const std::string serial = match[1];
            const std::string ip = match[2];
            const std::string portText = match[3];
            const unsigned long devicePort = std::stoul(portText);
            if (devicePort == 0 || devicePort > 65535) {
                logger->error("bad port: {}, skip device", portText);
                continue;
            }
            logger->info("return first: {}", returnFirst);
            const std::string key = ip + portText + serial;
            if (!seen.insert(key).second) {
                logger->info("duplicate device discovered on {}:{} skipping", ip, devicePort);
                continue;
            }
            devices.push_back({ip, serial, static_cast<std::uint16_t>(devicePort)});
            logger->info("new device with SN {} can be found on {}:{}", serial, ip, devicePort);
            if (returnFirst)
                return devices;
        } catch (...) {
            // A datagram that cannot be read is dropped; listening goes on.
        }
    }
    return devices;
}

std::vector<DeviceDiscoverer::SerialDevice> DeviceDiscoverer::searchComPorts(bool protocolFlag, int timeoutMs)
{
    static const GetDeviceModelCommand getDeviceModel;
    static constexpr int kBaudRates[] = {115200, 57600, 38400, 19200, 9600, 4800, 2400};
    static const ng_tools::Logger logger = makeDiscoveryLogger("tarnek::DeviceDiscoverer::searchComPorts");
    std::vector<SerialDevice> devices;
    timeoutMs = std::max(timeoutMs, g_minimumSerialProbeMs.load());
    logger->info("begin discover serial ports, timeout: {}", timeoutMs);
    for (const auto &portName : ng_tools::listSerialPorts()) {
        for (const int baudRate : kBaudRates) {
            logger->info("trying port {} baudrate {}", portName, baudRate);
            auto io = ng_tools::IoLayer::createFromURI(fmt::format("serial://{}?baudrate={}", portName, baudRate));
            io->setTimeout(timeoutMs);
            ProtocolV1 protocol(std::move(io));
            protocol.setTimeout(timeoutMs);
            if (!protocol.connect()) {
                logger->info("unable to connect");
                continue;
            }
            logger->info("connect succeed!");
            logger->info("trying to get device model");
            const auto answer = protocol.execute(getDeviceModel);
            if (answer.result == 0) {
                devices.push_back({portName, baudRate, protocolFlag});
                logger->info("device {} can be found on port {} with baudrate {}", fromDeviceText(answer.name),
                             portName, baudRate);
                break;
            }
        }
    }
    return devices;
}

} // namespace tarnek
