#include "tarnek/devicetables.h"

#include "ng_tools/numparse.h"
#include "tarnek/codepages.h"
#include "tarnek/deviceproperties.h"
#include "tarnek/exceptions.h"
#include "tarnek/nativefiscalprinter.h"
#include "tarnek/protocol.h"
#include "tarnek/velkorfiscalprinter.h"

#include <array>
#include <utility>

namespace tarnek {

namespace {

constexpr int kRegisterBusy = 80;
constexpr std::uint8_t kAdminPasswordType = 30;

// The continuation of a fiscal storage field on models of kind 0 and 2.
int continuationField(std::uint8_t field)
{
    switch (field) {
    case 7: return 17;
    case 9: return 18;
    case 10: return 19;
    case 14: return 20;
    default: return 0;
    }
}

// A table text as a 64-bit number, the way strtoull reads it.
std::uint64_t tableTextAsNumber(const std::string &text)
{
    try {
        return ng_tools::stoull64(text);
    } catch (const std::exception &) {
        throw Exception(kResultOutOfRange, "can't convert string to unsigned long");
    }
}

} // namespace

DeviceTables::DeviceTables(VelkorFiscalPrinter *device)
    : m_device(device)
{
    m_fieldCache.max_load_factor(1.0f);
    m_fieldCache.reserve(8);
}

template<class Send>
auto DeviceTables::untilNotBusy(Send send)
{
    const Deadline deadline(m_device->nativePrinter()->protocol()->timeout());
    for (;;) {
        auto answer = send();
        if (answer.result == kRegisterBusy && !deadline.expired())
            continue;
        if (answer.result != 0)
            throw BadCommandResultException(answer.result);
        return answer;
    }
}

TableInfo DeviceTables::getTableStructure(std::uint8_t table)
{
    auto &native = m_device->nativePrinter();
    const ScopedPassword password(*native, m_device->sysAdminPassword());
    std::lock_guard lock(m_mutex);
    // Entries are kept by number - 1: table 0 does not exist.
    if (table == 0)
        throw BadCommandResultException(kResultOutOfRange);
    if (m_tableCache.size() >= table && m_tableCache[table - 1].filled)
        return m_tableCache[table - 1];
    const auto answer = untilNotBusy([&] { return m_device->nativePrinter()->tableStructure(table); });
    if (m_tableCache.size() < table)
        m_tableCache.resize(table);
    auto &entry = m_tableCache[table - 1];
    entry.table = table;
    entry.name = fromDeviceText(answer.name);
    entry.rowCount = answer.rowCount;
    entry.fieldCount = answer.fieldCount;
    entry.filled = true;
    return entry;
}

const FieldInfo &DeviceTables::getFieldStructure(std::uint8_t table, std::uint8_t field)
{
    auto &native = m_device->nativePrinter();
    const ScopedPassword password(*native, m_device->sysAdminPassword());
    std::lock_guard lock(m_mutex);
    getTableStructure(table);
    const auto key = static_cast<std::uint16_t>((table << 8) | field);
    if (const auto it = m_fieldCache.find(key); it != m_fieldCache.end())
        return it->second;
    const auto answer =
        untilNotBusy([&] { return m_device->nativePrinter()->tableFieldStructure(table, field); });
    FieldInfo info;
    info.table = table;
    info.field = field;
    info.name = fromDeviceText(answer.name);
    info.type = answer.type;
    info.size = answer.size;
    info.min = answer.min;
    info.max = answer.max;
    info.valid = true;
    return m_fieldCache.emplace(key, std::move(info)).first->second;
}

std::string DeviceTables::readFieldAsString(std::uint8_t table, std::uint16_t row, std::uint8_t field,
                                            std::uint8_t passwordType)
{
    auto &native = m_device->nativePrinter();
    const ScopedPassword password(*native, m_device->passwordFor(passwordType));
    const FieldInfo info = getFieldStructure(table, field);
    const bool isNumber = info.type == 0;
    const auto answer = untilNotBusy(
        [&] { return m_device->nativePrinter()->readTable(table, row, field, info.size, isNumber); });
    if (isNumber)
        return std::to_string(answer.number);
    return fromDeviceText(answer.text);
}

std::uint64_t DeviceTables::readFieldAsNumber(std::uint8_t table, std::uint16_t row, std::uint8_t field,
                                              std::uint8_t passwordType)
{
    auto &native = m_device->nativePrinter();
    const ScopedPassword password(*native, m_device->passwordFor(passwordType));
    const FieldInfo info = getFieldStructure(table, field);
    const bool isNumber = info.type == 0;
    const auto answer = untilNotBusy(
        [&] { return m_device->nativePrinter()->readTable(table, row, field, info.size, isNumber); });
    if (isNumber)
        return answer.number;
    return tableTextAsNumber(fromDeviceText(answer.text));
}

std::string DeviceTables::readFieldsAsString(std::uint8_t field, std::uint8_t passwordType)
{
    // The properties first, before any lock of the device: a properties load
    // takes its own lock before the device lock.
    auto &properties = m_device->deviceProperties();
    const std::uint8_t table = properties.FsTableNmb();
    std::vector<std::uint8_t> fields{field};
    if (properties.modelKind() != 1) {
        if (const int next = continuationField(field))
            fields.push_back(static_cast<std::uint8_t>(next));
    }
    for (const auto f : fields)
        getFieldStructure(table, f);
    std::string text;
    for (const auto f : fields)
        text += readFieldAsString(table, 1, f, passwordType);
    return text;
}

void DeviceTables::writeField(std::uint8_t table, std::uint16_t row, std::uint8_t field, const std::string &text,
                              std::uint8_t passwordType)
{
    const std::string converted = toDeviceText(text, 0);
    auto &native = m_device->nativePrinter();
    const ScopedPassword password(*native, m_device->passwordFor(passwordType));
    const FieldInfo info = getFieldStructure(table, field);
    if (info.type != 0) {
        writeDeviceText(table, row, field, converted, passwordType);
        return;
    }
    std::uint64_t value = 0;
    try {
        value = ng_tools::stoull64(converted);
    } catch (const std::exception &) {
        throw BadCommandResultException(kResultOutOfRange);
    }
    writeFieldNumber(table, row, field, value, kAdminPasswordType);
}

void DeviceTables::writeDeviceText(std::uint8_t table, std::uint16_t row, std::uint8_t field,
                                   const std::string &deviceText, std::uint8_t passwordType)
{
    auto &native = m_device->nativePrinter();
    const ScopedPassword password(*native, m_device->passwordFor(passwordType));
    const FieldInfo info = getFieldStructure(table, field);
    if (deviceText.size() > info.size)
        throw BadCommandResultException(kResultOutOfRange);
    untilNotBusy([&] { return m_device->nativePrinter()->writeTable(table, row, field, deviceText, info.size); });
}

void DeviceTables::writeFieldNumber(std::uint8_t table, std::uint16_t row, std::uint8_t field, std::uint64_t value,
                                    std::uint8_t passwordType)
{
    auto &native = m_device->nativePrinter();
    const ScopedPassword password(*native, m_device->passwordFor(passwordType));
    const FieldInfo info = getFieldStructure(table, field);
    if (info.type != 0) {
        writeDeviceText(table, row, field, std::to_string(value), kAdminPasswordType);
        return;
    }
    std::uint64_t limit = UINT32_MAX;
    if (info.size == 1)
        limit = 0xFF;
    else if (info.size == 2)
        limit = 0xFFFF;
    if (value > limit)
        throw BadCommandResultException(kResultOutOfRange);
    untilNotBusy([&] {
        return m_device->nativePrinter()->writeTable(table, row, field, static_cast<std::uint32_t>(value), info.size);
    });
}

} // namespace tarnek
