#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The register's settings tables: each table's and field's description is
// asked once and kept; values are read and written in the field's own form
// (number or Windows-1251 text), checked against the field size before
// anything is sent, and a command is repeated while the register is busy
// (answer 80), for at most the protocol time-out.
namespace tarnek {

class VelkorFiscalPrinter;

struct TableInfo
{
    std::uint8_t table = 0;
    std::string name; // UTF-8
    std::uint8_t fieldCount = 0;
    std::uint16_t rowCount = 0;
    bool filled = false;
};

struct FieldInfo
{
    std::uint8_t table = 0;
    std::uint8_t field = 0;
    std::string name; // UTF-8
    std::uint8_t type = 0; // 0 number, 1 text
    std::uint8_t size = 0;
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    bool valid = false;
};

class DeviceTables
{
public:
    explicit DeviceTables(VelkorFiscalPrinter *device);
    DeviceTables(const DeviceTables &) = delete;
    DeviceTables &operator=(const DeviceTables &) = delete;

    TableInfo getTableStructure(std::uint8_t table);
    const FieldInfo &getFieldStructure(std::uint8_t table, std::uint8_t field);
    std::string readFieldAsString(std::uint8_t table, std::uint16_t row, std::uint8_t field,
                                  std::uint8_t passwordType);
    std::uint64_t readFieldAsNumber(std::uint8_t table, std::uint16_t row, std::uint8_t field,
                                    std::uint8_t passwordType);
    // A field of the fiscal storage table joined with its continuation field
    // (7 -> 17, 9 -> 18, 10 -> 19, 14 -> 20) on models of kind 0 and 2.
    std::string readFieldsAsString(std::uint8_t field, std::uint8_t passwordType);
    void writeField(std::uint8_t table, std::uint16_t row, std::uint8_t field, const std::string &text,
                    std::uint8_t passwordType);
    void writeFieldNumber(std::uint8_t table, std::uint16_t row, std::uint8_t field, std::uint64_t value,
                          std::uint8_t passwordType);

private:
    // Sends `send` again while it answers 80, until the protocol time-out has
    // passed; a non-zero answer other than that raises its code.
    template<class Send>
    auto untilNotBusy(Send send);
    // The text write of an already converted text, with the size check.
    void writeDeviceText(std::uint8_t table, std::uint16_t row, std::uint8_t field, const std::string &deviceText,
                         std::uint8_t passwordType);

    VelkorFiscalPrinter *m_device;
    std::vector<TableInfo> m_tableCache;
    std::unordered_map<std::uint16_t, FieldInfo> m_fieldCache;
    std::recursive_mutex m_mutex;
};

} // namespace tarnek
