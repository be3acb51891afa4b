#pragma once

// The JSON task layer: one task text in, one answer text out. The dispatcher
// (kkt_driver::entry) runs each task on a classic interface of its own,
// connected with the stored URI around the handler; the handlers read the
// task with the readers below and answer either their own data object or the
// standard answer object {"code","message","status"}.

#include "classic_interface/classic_interface.h"
#include "ng_tools/logging.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kkt_driver {

// Runs one task; never throws.
std::string entry(const std::string &task);
// Runs the zero-terminated task and keeps its answer as the one pending
// answer; returns the answer's size plus one.
std::int32_t request(const char *task);
// Copies the pending answer with its zero byte into `buffer` (at least the
// size request returned) and empties it; false, buffer untouched, when there
// is none.
bool response(char *buffer);

} // namespace kkt_driver

namespace japi {

using Json = nlohmann::json;

// Codes of the task layer itself.
inline constexpr std::int64_t kUnknownCommand = 80;
inline constexpr std::int64_t kMissingValue = 32769;
inline constexpr std::int64_t kNoDeviceFound = 32770;
inline constexpr std::int64_t kUnableConnect = 32771;
inline constexpr std::int64_t kSystemError = 32775;

// ---- answers and library-wide state

// The task layer's logger, "json_tarnek".
const ng_tools::Logger &taskLogger();

// {"code","message","status"} ("completed" for 0, else "failed"); logs
// "Response: {}" with it at error level.
Json makeResult(std::int64_t code, const std::string &message);
// The answer text: compact, keys in ascending order, UTF-8 unescaped; throws
// on a string that is not valid UTF-8.
std::string serialize(const Json &answer);
// The task text for the log, with the values of "password", "authkey" and
// "token" replaced by "***" (also in a text that is no JSON).
std::string maskTaskText(const std::string &text);

std::string storedConnectionUri();
void setStoredConnectionUri(const std::string &uri);
std::int32_t ffdVersion();
void setFfdVersion(std::int32_t version);

// Measures fonts 1 to 9 into the font metrics table (a font the register
// does not answer keeps its row); returns the last GetFontMetrics result.
std::int32_t loadFontMetrics(kkt_driver::classic_interface &ci);
// The first row whose font number is `font`; false when there is none.
bool fontMetrics(std::int32_t font, std::int32_t &charWidth, std::int32_t &printWidth);

// ---- request readers (key paths "a.b")

Json jsonValue(const Json &task, const std::string &path);
std::string readString(const Json &task, const std::string &path);
std::int64_t readInt(const Json &task, const std::string &path, std::int64_t fallback);
double readDouble(const Json &task, const std::string &path, double fallback);
bool readBool(const Json &task, const std::string &path, bool fallback);
// "password" with default -1; negative means none was given.
std::int64_t readPassword(const Json &task);

// ---- device table readers

std::int32_t readTableInt(kkt_driver::classic_interface &ci, int table, int row, int field, std::int64_t &out);
std::string readTableString(kkt_driver::classic_interface &ci, int table, int row, int field,
                            const std::string &fallback);

// ---- TLV blocks: tag (2 bytes), length (2 bytes), value

std::string tlvRawString(const std::vector<std::uint8_t> &block);
std::string tlvString(const std::vector<std::uint8_t> &block);
bool tlvBool(const std::vector<std::uint8_t> &block, bool &out);
bool tlvByte(const std::vector<std::uint8_t> &block, std::uint8_t &out);
bool tlvUint32(const std::vector<std::uint8_t> &block, std::uint32_t &out);

// ---- converters

// Code page 866 bytes to UTF-8 (NUL bytes dropped).
std::string cp866Text(const std::string &bytes);
// Local time as "%Y-%m-%dT%H:%M:%SZ"; the empty text when the instant has
// no local time.
std::string unixTimeToText(std::int64_t seconds);

struct TagKind
{
    std::uint16_t tag;
    std::int32_t kind;
    std::int32_t length;
};
// The fiscal tags with their kinds, ascending by tag.
const std::vector<TagKind> &tagKinds();
// The row of `tag` in tagKinds(), or -1.
int tagKindIndex(std::uint16_t tag);

// ---- handlers

using Handler = Json (*)(kkt_driver::classic_interface &, const Json &);

Json configure(kkt_driver::classic_interface &ci, const Json &task);
Json continuePrint(kkt_driver::classic_interface &ci, const Json &task);
Json getFnStatus(kkt_driver::classic_interface &ci, const Json &task);
Json getDeviceStatus(kkt_driver::classic_interface &ci, const Json &task);
Json getDeviceInfo(kkt_driver::classic_interface &ci, const Json &task);
Json ofdExchangeStatus(kkt_driver::classic_interface &ci, const Json &task);
Json getRegistrationInfo(kkt_driver::classic_interface &ci, const Json &task);
Json getFnInfo(kkt_driver::classic_interface &ci, const Json &task);

} // namespace japi
