#include "ng_tools/serialio.h"

#include <boost/asio/read.hpp>

#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace ng_tools {

namespace {

const char *stopBitsName(int code)
{
    switch (code) {
    case SerialIO::OneStop: return "OneStop";
    case SerialIO::TwoStop: return "TwoStop";
    case SerialIO::OneAndHalfStop: return "OneAndHalfStop";
    default: return "Unknown";
    }
}

const char *parityName(int code)
{
    switch (code) {
    case SerialIO::NoParity: return "NoParity";
    case SerialIO::EvenParity: return "EvenParity";
    case SerialIO::OddParity: return "OddParity";
    case SerialIO::SpaceParity: return "SpaceParity";
    case SerialIO::MarkParity: return "MarkParity";
    default: return "Unknown";
    }
}

const char *flowControlName(int code)
{
    switch (code) {
    case SerialIO::NoFlowControl: return "NoFlowControl";
    case SerialIO::HardwareControl: return "HardwareControl";
    case SerialIO::SoftwareControl: return "SoftwareControl";
    default: return "Unknown";
    }
}

std::mutex g_listerMutex;
SerialPortLister g_lister;

} // namespace

SerialIO::SerialIO(std::string portName, int baudRate, int dataBits, int stopBits, int parity, int flowControl)
    : ASIOLayer(getLogger(fmt::format("SerialIO_{}", pointerText(this))), (cachedLogFlags() & kLogSplitTraffic) == 0)
    , m_portName(std::move(portName))
    , m_baudRate(baudRate)
    , m_dataBits(dataBits)
    , m_stopBits(stopBits)
    , m_parity(parity)
    , m_flowControl(flowControl)
{
}

SerialIO::~SerialIO()
{
    close();
}

std::string SerialIO::devicePath(const std::string &portName)
{
    if (!portName.empty() && portName.front() == '/')
        return portName;
    return "/dev/" + portName;
}

bool SerialIO::hasOption(const std::string &name) const
{
    return name == "baudrate";
}

int SerialIO::getOption(const std::string &name) const
{
    return name == "baudrate" ? m_baudRate : 0;
}

void SerialIO::setOption(const std::string &name, int value)
{
    m_logger->info("set option {} = {}", name, value);
    if (name != "baudrate") {
        m_logger->error("unknown option {}", name);
        return;
    }
    m_baudRate = value;
    applyBaudRate();
}

void SerialIO::applyBaudRate()
{
    boost::system::error_code ec;
    if (m_baudRate < 0)
        m_logger->error("set_option: invalid baud_rate value");
    else if (m_stream.set_option(boost::asio::serial_port::baud_rate(static_cast<unsigned>(m_baudRate)), ec); ec)
        m_logger->error("set_option: {}", ec.message());
}

bool SerialIO::openImpl()
{
    using boost::asio::serial_port;
    m_logger->info("port: {}, baudrate: {}, stop bits: {}, parity {}, flow control: {}", m_portName, m_baudRate,
                   stopBitsName(m_stopBits), parityName(m_parity), flowControlName(m_flowControl));
    boost::system::error_code ec;
    m_stream.open(devicePath(m_portName), ec);
    if (ec) {
        m_logger->error("open: {}", ec.message());
        return false;
    }
    // The port is ours alone while open: another transport (of this or any
    // process) that finds it taken fails to open instead of sharing the line.
    const int fd = m_stream.native_handle();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        m_logger->error("open: {}", error == EWOULDBLOCK ? "port is busy" : std::strerror(error));
        boost::system::error_code ignored;
        m_stream.close(ignored);
        return false;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        m_logger->error("open: {}", std::strerror(errno));
        releasePort();
        return false;
    }
    const auto set = [&](const auto &option) {
        if (!ec)
            m_stream.set_option(option, ec);
    };
    std::string problem;
    if (m_baudRate < 0)
        problem = "invalid baud_rate value";
    set(serial_port::baud_rate(static_cast<unsigned>(m_baudRate)));
    set(serial_port::parity(m_parity == EvenParity  ? serial_port::parity::even
                            : m_parity == OddParity ? serial_port::parity::odd
                                                    : serial_port::parity::none));
    set(serial_port::stop_bits(m_stopBits == TwoStop          ? serial_port::stop_bits::two
                               : m_stopBits == OneAndHalfStop ? serial_port::stop_bits::onepointfive
                                                              : serial_port::stop_bits::one));
    set(serial_port::flow_control(m_flowControl == HardwareControl   ? serial_port::flow_control::hardware
                                  : m_flowControl == SoftwareControl ? serial_port::flow_control::software
                                                                     : serial_port::flow_control::none));
    if (!ec && problem.empty()) {
        if (m_dataBits < 5 || m_dataBits > 8)
            problem = "invalid character_size value";
        else
            set(serial_port::character_size(static_cast<unsigned>(m_dataBits)));
    }
    if (ec || !problem.empty()) {
        m_logger->error("set_option: {}", problem.empty() ? ec.message() : problem);
        // Let the port go, so that a later open of this transport can take it.
        releasePort();
        return false;
    }
    return true;
}

void SerialIO::releasePort()
{
    const int fd = m_stream.native_handle();
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    boost::system::error_code ignored;
    m_stream.close(ignored);
}

void SerialIO::closeImpl()
{
    if (!m_stream.is_open())
        return;
    const int fd = m_stream.native_handle();
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    boost::system::error_code ec;
    m_stream.close(ec);
    if (ec)
        m_logger->error("close: {}", ec.message());
}

std::int64_t SerialIO::available()
{
    int waiting = 0;
    if (!m_stream.is_open() || ::ioctl(m_stream.native_handle(), FIONREAD, &waiting) != 0)
        return 0;
    return waiting > 0 ? waiting : 0;
}

bool SerialIO::clearReceiveBuffer()
{
    int waiting = 0;
    if (!m_stream.is_open() || ::ioctl(m_stream.native_handle(), FIONREAD, &waiting) != 0) {
        m_logger->error("{}", std::strerror(m_stream.is_open() ? errno : EBADF));
        return false;
    }
    if (waiting <= 0)
        return true;
    m_logger->warn("{} bytes in recv buffer, clearing now", waiting);
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(waiting));
    const std::int64_t n = readRaw(scratch.data(), scratch.size());
    if (n == waiting) {
        m_logger->debug("cleared ok");
        return true;
    }
    m_logger->debug("unable to clear ok");
    return false;
}

std::vector<std::string> listSysfsSerialPorts(const std::string &classFolder)
{
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(classFolder, ec);
    if (ec)
        return names;
    for (const auto &entry : it) {
        std::error_code linkError;
        if (std::filesystem::exists(entry.path() / "device", linkError))
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> listSerialPorts()
{
    SerialPortLister lister;
    {
        std::lock_guard<std::mutex> lock(g_listerMutex);
        lister = g_lister;
    }
    if (lister)
        return lister();
    return listSysfsSerialPorts("/sys/class/tty");
}

SerialPortLister setSerialPortLister(SerialPortLister lister)
{
    std::lock_guard<std::mutex> lock(g_listerMutex);
    std::swap(g_lister, lister);
    return lister;
}

} // namespace ng_tools
