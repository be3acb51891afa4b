// Settings tables, model parameters and the search for a register.

#include "classic_interface/impl.h"

#include "tarnek/devicediscoverer.h"

#include <cctype>
#include <stdexcept>
#include <string>

namespace kkt_driver {

namespace {

constexpr std::uint8_t kTablesAdminPasswordType = 30;
constexpr int kFindDeviceNetworkMs = 5000;
constexpr int kFindDeviceSerialMs = 300;

} // namespace

void classic_interface::Impl::ReadTable()
{
    const auto table = checkedCast<std::uint8_t>(TableNumber, "TableNumber");
    const auto field = checkedCast<std::uint8_t>(FieldNumber, "FieldNumber");
    const auto row = checkedCast<std::uint16_t>(RowNumber, "RowNumber");
    auto *tables = device->tables();
    const tarnek::FieldInfo info = tables->getFieldStructure(table, field);
    if (info.type != 0)
        ValueOfFieldString.set(tables->readFieldAsString(table, row, field, kTablesAdminPasswordType));
    else
        ValueOfFieldInteger.set(
            static_cast<int>(tables->readFieldAsNumber(table, row, field, kTablesAdminPasswordType)));
}

void classic_interface::Impl::writeTableBody()
{
    const auto table = checkedCast<std::uint8_t>(TableNumber, "TableNumber");
    const auto field = checkedCast<std::uint8_t>(FieldNumber, "FieldNumber");
    const auto row = checkedCast<std::uint16_t>(RowNumber, "RowNumber");
    auto *tables = device->tables();
    const tarnek::FieldInfo info = tables->getFieldStructure(table, field);
    if (info.type != 0)
        tables->writeField(table, row, field, ValueOfFieldString.get(), kTablesAdminPasswordType);
    else
        tables->writeFieldNumber(table, row, field, static_cast<std::uint32_t>(ValueOfFieldInteger.get()),
                                 kTablesAdminPasswordType);
}

void classic_interface::Impl::WriteTable()
{
    writeTableBody();
}

void classic_interface::Impl::ReadModelParamValue()
{
    const int number = ModelParamNumber.get();
    if (number > 83)
        throwInvalidProperty("ModelParamNumber");
    const tarnek::DeviceProperties &p = device->deviceProperties();
    const auto signedByte = [](std::uint8_t value) { return static_cast<int>(static_cast<std::int8_t>(value)); };
    int value = 0;
    if (number <= 63) {
        value = static_cast<int>((p.flags() >> (static_cast<unsigned>(number) & 63u)) & 1u);
    } else {
        switch (number) {
        case 64: value = signedByte(p.font1Width()); break;
        case 65: value = signedByte(p.font2Width()); break;
        case 66: value = signedByte(p.firstDrawLine()); break;
        case 67: value = signedByte(p.innDigitCount()); break;
        case 68: value = signedByte(p.rnmDigitCount()); break;
        case 69:
        case 70: value = signedByte(p.longRnmDigitCount()); break;
        case 71: value = static_cast<int>(p.defaultTaxPassword()); break;
        case 72: value = static_cast<int>(p.defaultAdminPassword()); break;
        case 73: value = p.bluetoothTableNumber(); break;
        case 74: value = p.taxFieldNumber(); break;
        case 75: value = p.maxCmdLength(); break;
        case 76: value = p.maxDrawLineWidth(); break;
        case 77: value = p.maxDrawLineWidth512(); break;
        case 78: value = p.maxDrawLineCount512(); break;
        case 79: value = p.FsTableNmb(); break;
        case 80: value = p.OfdTableNmb(); break;
        case 81: value = p.embeddedTableNmb(); break;
        case 82: value = p.FFDVersionTableNumber(); break;
        default: value = p.FFDVersionFieldNumber(); break;
        }
    }
    ModelParamValue.setNotify(value);
}

void classic_interface::Impl::FindDevice()
{
    deviceFound = false;
    if (ConnectionType.get() == 6) {
        const auto found = tarnek::DeviceDiscoverer::listenNetwork(kFindDeviceNetworkMs, true);
        if (found.empty())
            return;
        IPAddress.set(found.front().ip);
        ComputerName.set(found.front().ip);
        TCPPort.set(found.front().port);
        buildConnectionURI();
        deviceFound = true;
        return;
    }
    const auto found = tarnek::DeviceDiscoverer::searchComPorts(ProtocolType.get() == 1, kFindDeviceSerialMs);
    if (found.empty())
        return;
    const auto &port = found.front();
    int index = -1;
    for (int i = 0; i < static_cast<int>(std::size(kBaudTable)); ++i) {
        if (kBaudTable[i] == port.baudRate)
            index = i;
    }
    BaudRate.set(index);
    const std::string &name = port.portName;
    std::size_t digit = 0;
    while (digit < name.size() && !std::isdigit(static_cast<unsigned char>(name[digit])))
        ++digit;
    if (digit < name.size()) {
        try {
            ComNumber.set(std::stoi(name.substr(digit)));
        } catch (const std::out_of_range &) {
            // A number too long for ComNumber leaves it as it was.
        }
    }
    ComPath.set(name);
    buildConnectionURI();
    deviceFound = true;
}

} // namespace kkt_driver
