#pragma once

#include "ng_tools/asiolayer.h"

#include <boost/asio/serial_port.hpp>

#include <functional>
#include <string>
#include <vector>

namespace ng_tools {

// A register on a serial port (a tty device). A port name that does not begin
// with "/" is a name under /dev (ttyS0 opens /dev/ttyS0).
class SerialIO : public ASIOLayer<boost::asio::serial_port>
{
public:
    enum StopBits { OneStop = 1, TwoStop = 2, OneAndHalfStop = 3 };
    enum Parity { NoParity = 0, EvenParity = 2, OddParity = 3, SpaceParity = 4, MarkParity = 5 };
    enum FlowControl { NoFlowControl = 0, HardwareControl = 1, SoftwareControl = 2 };

    SerialIO(std::string portName, int baudRate, int dataBits, int stopBits, int parity, int flowControl);
    ~SerialIO() override;

    bool hasOption(const std::string &name) const override;
    int getOption(const std::string &name) const override;
    void setOption(const std::string &name, int value) override;

    bool openImpl() override;
    void closeImpl() override;
    bool clearReceiveBuffer() override;
    std::int64_t available() override;

    const std::string &portName() const { return m_portName; }
    int baudRate() const { return m_baudRate; }
    int dataBits() const { return m_dataBits; }
    int stopBits() const { return m_stopBits; }
    int parity() const { return m_parity; }
    int flowControl() const { return m_flowControl; }

    // The device path a port name opens.
    static std::string devicePath(const std::string &portName);

private:
    // Sets the baud rate on the port; a refusal (a closed port among them)
    // is logged.
    void applyBaudRate();
    // Gives up the exclusive hold and closes the port.
    void releasePort();

    std::string m_portName;
    int m_baudRate;
    int m_dataBits;
    int m_stopBits;
    int m_parity;
    int m_flowControl;
};

using SerialPortLister = std::function<std::vector<std::string>()>;

// The machine's serial ports, through the current lister (by default
// listSysfsSerialPorts("/sys/class/tty")).
std::vector<std::string> listSerialPorts();
// Replaces the lister (an empty function restores the default); returns the
// previous one.
SerialPortLister setSerialPortLister(SerialPortLister lister);
// The entries of a sysfs tty class folder that have a "device" link (real
// ports, not virtual terminals), by name, sorted.
std::vector<std::string> listSysfsSerialPorts(const std::string &classFolder);

} // namespace ng_tools
