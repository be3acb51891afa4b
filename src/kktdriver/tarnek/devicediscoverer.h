#pragma once

#include "ng_tools/logging.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Finding registers without a configured address: networked registers
// announce themselves by UDP datagrams ("KKT SN <digits>; IP <address>;
// port <port>"), and registers on serial ports answer the device-type
// command over protocol version 1 at one of the supported baud rates.
namespace tarnek {

// Receives one UDP datagram per call on its own freshly bound socket.
class UdpBroadcastRecevier
{
public:
    static constexpr std::size_t kBufferSize = 1024;

    UdpBroadcastRecevier(std::string address, std::uint16_t port);

    // The datagram's length (its bytes in data(), followed by a zero byte),
    // or -1 on failure or time-out (lastError() tells why).
    int waitForMessage(int timeoutMs);
    const char *data() const { return reinterpret_cast<const char *>(m_buffer.data()); }
    std::uint16_t port() const { return m_port; }
    int lastError() const { return m_lastError; }

private:
    int m_lastError = 0;
    std::string m_address;
    std::uint16_t m_port;
    std::array<std::uint8_t, kBufferSize> m_buffer{};
    ng_tools::Logger m_logger;
};

class DeviceDiscoverer
{
public:
    struct NetworkDevice
    {
        std::string ip;
        std::string serialNumber;
        std::uint16_t port = 0;
    };
    struct SerialDevice
    {
        std::string portName;
        int baudRate = 0;
        bool protocolFlag = false;
    };

    // Listens for announcements until the time-out (or the first new device
    // with returnFirst).
    static std::vector<NetworkDevice> listenNetwork(int timeoutMs, bool returnFirst);
    // Probes every serial port at 115200, 57600, 38400, 19200, 9600, 4800
    // and 2400 baud until a register answers; protocolFlag is only copied
    // into the results.
    static std::vector<SerialDevice> searchComPorts(bool protocolFlag, int timeoutMs);

    // Where listenNetwork listens, for the whole process (0.0.0.0 and 16327
    // unless changed).
    static void setListenEndpoint(const std::string &address, std::uint16_t port);
    static std::pair<std::string, std::uint16_t> listenEndpoint();

    // The least time-out of one serial probe attempt, for the whole process
    // (0, the default: the caller's time-out alone). A busy machine can
    // delay a register's answer past the short time-out of the search; a
    // late answer would then be taken at the next, wrong baud rate.
    static void setMinimumSerialProbeTimeout(int ms);
    static int minimumSerialProbeTimeout();
};

} // namespace tarnek
