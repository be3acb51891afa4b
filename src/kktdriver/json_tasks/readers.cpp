// Readers of task keys, device table fields and TLV blocks, and the
// converters of device data into answer values.

#include "json_tasks/japi.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <stdexcept>

namespace japi {

namespace {

// ---- code page 866

void appendUtf8(std::string &out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Bytes 0x80 to 0xFF. The box drawings 0xB5 to 0xBE are the register's own
// forms, not those of the code page.
constexpr std::array<std::uint16_t, 128> kCp866High = {
    // 0x80: А..П, Р..Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0: а..п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2521, 0x2522, 0x2516,
    0x2515, 0x253B, 0x253A, 0x2519, 0x2518, 0x253B, 0x253A, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

const std::array<std::string, 256> &cp866Table()
{
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (std::uint32_t b = 1; b < 0x80; ++b)
            appendUtf8(t[b], b);
        for (std::uint32_t b = 0x80; b < 0x100; ++b)
            appendUtf8(t[b], kCp866High[b - 0x80]);
        return t;
    }();
    return table;
}

// ---- TLV blocks

// The value bytes of a usable block: at least 5 bytes, the declared length
// within the block.
bool tlvValue(const std::vector<std::uint8_t> &block, std::size_t &offset, std::size_t &length)
{
    if (block.size() < 5)
        return false;
    length = static_cast<std::size_t>(block[2]) | (static_cast<std::size_t>(block[3]) << 8);
    if (length > block.size() - 4)
        return false;
    offset = 4;
    return true;
}

// ---- fiscal tag kinds

struct TagKindGroup
{
    std::int32_t kind;
    std::int32_t length;
    std::initializer_list<std::uint16_t> tags;
};

std::vector<TagKind> buildTagKinds()
{
    const TagKindGroup groups[] = {
        {0, 0, {1001, 1002, 1011, 1022, 1050, 1051, 1052, 1053, 1054, 1056, 1062, 1101, 1108, 1109, 1110, 1125,
                1126, 1173, 1189, 1190, 1193, 1199, 1207, 1209, 1212, 1214, 1221, 1236, 1271, 2003, 2006, 2100,
                2102, 2105, 2107, 2108, 2109, 2110, 2111}},
        {1, 0, {1213}},
        {2, 0, {1038, 1040, 1042, 1097, 1111, 1116, 1118, 1134, 1135, 1144, 2001, 2002, 2040, 2104}},
        {3, 0, {1020, 1031, 1043, 1079, 1081, 1082, 1102, 1103, 1104, 1105, 1106, 1107, 1136, 1138, 1139, 1140,
                1141, 1142, 1143, 1183, 1198, 1200, 1201, 1215, 1216, 1217, 1218, 1219, 1220, 1229, 1293, 1294}},
        {4, 0, {1023}},
        {5, 1, {1055, 1057, 1206, 1222, 2004, 2005, 2106, 2112, 2113, 2116}},
        {5, 4, {1205, 1290}},
        {6, 0, {1012, 1098, 1178, 1273, 2114}},
        {7, 0, {1005, 1008, 1009, 1013, 1016, 1017, 1018, 1021, 1026, 1030, 1036, 1037, 1041, 1044, 1046, 1048,
                1060, 1073, 1074, 1075, 1085, 1086, 1117, 1171, 1179, 1187, 1191, 1192, 1197, 1203, 1208, 1225,
                1226, 1227, 1228, 1230, 1231, 1237, 1238, 1243, 1244, 1245, 1246, 1254, 1262, 1263, 1264, 1265,
                1272, 1274, 1276, 1278, 1280, 1282, 1292, 1300, 1301, 1302, 1303, 1304, 1305, 1306, 1307, 1308,
                1309, 1320, 1321, 1322, 1323, 1324, 1325, 2000, 2101, 2115}},
        // 1163, the product codes of a receipt line, is a structure too.
        {8, 0, {1059, 1068, 1084, 1129, 1130, 1131, 1132, 1133, 1145, 1146, 1157, 1158, 1163, 1174, 1194, 1223, 1224,
                1232, 1233, 1234, 1235, 1256, 1260, 1261, 1270, 1291, 2007}},
        {9, 0, {1077, 1078, 1275, 1277, 1279, 1281, 1283}},
    };
    std::vector<TagKind> rows;
    for (const auto &group : groups)
        for (const std::uint16_t tag : group.tags)
            rows.push_back(TagKind{tag, group.kind, group.length});
    std::sort(rows.begin(), rows.end(), [](const TagKind &a, const TagKind &b) { return a.tag < b.tag; });
    return rows;
}

} // namespace

// ---- request readers

Json jsonValue(const Json &task, const std::string &path)
{
    try {
        std::size_t start = 0;
        std::size_t dot = path.find('.');
        const std::string first = path.substr(0, dot);
        if (!task.is_object())
            return nullptr;
        auto it = task.find(first);
        if (it == task.end())
            return nullptr;
        const Json *current = &*it;
        while (dot != std::string::npos) {
            start = dot + 1;
            dot = path.find('.', start);
            const std::string segment = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (segment.empty())
                continue;
            if (!current->is_object())
                return nullptr;
            auto next = current->find(segment);
            if (next == current->end())
                return nullptr;
            current = &*next;
        }
        return *current;
    } catch (const std::exception &) {
        return nullptr;
    }
}

std::string readString(const Json &task, const std::string &path)
{
    const Json value = jsonValue(task, path);
    switch (value.type()) {
    case Json::value_t::null:
        return {};
    case Json::value_t::string:
        return value.get<std::string>();
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float: {
        std::array<char, 512> text{};
        const int length = std::snprintf(text.data(), text.size(), "%f", value.get<double>());
        if (length < 0 || static_cast<std::size_t>(length) >= text.size())
            return std::to_string(value.get<double>());
        return std::string(text.data(), static_cast<std::size_t>(length));
    }
    default:
        // Objects and arrays: the JSON library's type error.
        return value.get<std::string>();
    }
}

std::int64_t readInt(const Json &task, const std::string &path, std::int64_t fallback)
{
    const std::string text = readString(task, path);
    if (text.empty())
        return fallback;
    try {
        return static_cast<std::int64_t>(std::stoll(text, nullptr, 10));
    } catch (const std::exception &) {
        return fallback;
    }
}

double readDouble(const Json &task, const std::string &path, double fallback)
{
    const std::string text = readString(task, path);
    if (text.empty())
        return fallback;
    try {
        return std::stod(text);
    } catch (const std::exception &) {
        return fallback;
    }
}

bool readBool(const Json &task, const std::string &path, bool fallback)
{
    std::string text;
    try {
        text = readString(task, path);
    } catch (...) {
        return fallback;
    }
    if (text.empty())
        return fallback;
    return text == "true";
}

std::int64_t readPassword(const Json &task)
{
    return readInt(task, "password", -1);
}

// ---- device tables

std::int32_t readTableInt(kkt_driver::classic_interface &ci, int table, int row, int field, std::int64_t &out)
{
    ci.Set_TableNumber(table);
    ci.Set_RowNumber(row);
    ci.Set_FieldNumber(field);
    const std::int32_t result = ci.ReadTable();
    if (result == 0)
        out = ci.Get_ValueOfFieldInteger();
    return result;
}

std::string readTableString(kkt_driver::classic_interface &ci, int table, int row, int field,
                            const std::string &fallback)
{
    ci.Set_TableNumber(table);
    ci.Set_RowNumber(row);
    ci.Set_FieldNumber(field);
    if (ci.ReadTable() == 0)
        return ci.Get_ValueOfFieldString();
    return fallback;
}

// ---- TLV

std::string tlvRawString(const std::vector<std::uint8_t> &block)
{
    std::size_t offset = 0;
    std::size_t length = 0;
    if (!tlvValue(block, offset, length))
        return {};
    return std::string(block.begin() + static_cast<std::ptrdiff_t>(offset),
                       block.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

std::string tlvString(const std::vector<std::uint8_t> &block)
{
    return cp866Text(tlvRawString(block));
}

bool tlvBool(const std::vector<std::uint8_t> &block, bool &out)
{
    std::uint8_t byte = 0;
    if (!tlvByte(block, byte))
        return false;
    out = byte != 0;
    return true;
}

bool tlvByte(const std::vector<std::uint8_t> &block, std::uint8_t &out)
{
    std::size_t offset = 0;
    std::size_t length = 0;
    if (!tlvValue(block, offset, length) || length != 1)
        return false;
    out = block[offset];
    return true;
}

bool tlvUint32(const std::vector<std::uint8_t> &block, std::uint32_t &out)
{
    std::size_t offset = 0;
    std::size_t length = 0;
    if (!tlvValue(block, offset, length) || length != 4)
        return false;
    out = static_cast<std::uint32_t>(block[offset]) | (static_cast<std::uint32_t>(block[offset + 1]) << 8) |
          (static_cast<std::uint32_t>(block[offset + 2]) << 16) |
          (static_cast<std::uint32_t>(block[offset + 3]) << 24);
    return true;
}

// ---- converters

std::string cp866Text(const std::string &bytes)
{
    std::string out;
    if (bytes.empty())
        return out;
    out.reserve(bytes.size() * 2);
    const auto &table = cp866Table();
    for (const char c : bytes)
        out += table[static_cast<unsigned char>(c)];
    return out;
}

std::string unixTimeToText(std::int64_t seconds)
{
    const auto when = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
        return {};
    std::array<char, 64> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &local);
    return std::string(text.data(), length);
}

const std::vector<TagKind> &tagKinds()
{
    static const std::vector<TagKind> rows = buildTagKinds();
    return rows;
}

int tagKindIndex(std::uint16_t tag)
{
    const auto &rows = tagKinds();
    int low = 0;
    int high = static_cast<int>(rows.size()) - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        if (rows[static_cast<std::size_t>(middle)].tag == tag)
            return middle;
        if (rows[static_cast<std::size_t>(middle)].tag < tag)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

} // namespace japi
