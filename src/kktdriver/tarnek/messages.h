#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// The texts the driver library shows, in Russian (language 1) or English
// (any other language value). Every table is built once, on first use, and
// holds pointers to static UTF-8 literals; lookups never fail and never
// return null.
namespace tarnek {

using MessageTable = std::unordered_map<int, const char *>;

// 1 Russian, 0 English: TARNEK_LANG when it decides, else the user locale.
// Decided once per process.
int currentLanguage();
// The decision of a TARNEK_LANG value: "ru" anywhere gives 1, else "en"
// anywhere 0; null, or anything else (one character, "EN"), decides nothing.
std::optional<int> languageFromEnvironment(const char *value);
// The language of the user locale (its message category); 1 when the locale
// cannot be made.
int languageFromLocale();
// The language of a locale name: 1 when it begins with "ru" in any case.
int languageFromLocaleName(std::string_view name);

const char *unknownErrorText();   // "Unknown error"
const char *unknownErrorTextRu(); // "Неопознанная ошибка"

// Numbered configuration messages (1..15), format texts with "{}" fields.
const MessageTable &englishConfigMessages();
const MessageTable &russianConfigMessages();
// Message `number` of the language with `text` as its one argument, or the
// language's fallback text when there is no such message. Throws
// fmt::format_error for a message that needs more arguments (1 and 14).
std::string formatConfigMessage(int number, int language, const char *text);
std::string formatConfigMessage(int number, int language, const char *text, std::size_t length);
// The message with one or two unsigned numbers.
std::string formatConfigMessage(int number, int language, unsigned value);
std::string formatConfigMessage(int number, int language, std::uint64_t first, std::uint64_t second);

// Register modes (the whole mode byte) and submodes.
const MessageTable &englishModeNames();
const MessageTable &russianModeNames();
const MessageTable &englishSubmodeNames();
const MessageTable &russianSubmodeNames();
const char *deviceModeName(std::uint8_t mode, int language);
const char *deviceSubmodeName(std::uint8_t submode, int language);

// Result codes: the register's (positive), the library's and the marking
// check's (negative).
const MessageTable &englishFnErrors();
const MessageTable &russianFnErrors();
const MessageTable &russianDeviceErrors();
const MessageTable &englishErrors();
const MessageTable &russianErrors();
// Russian: device table, FN table, general table; English: FN table, general
// table; then the fallback text.
const char *errorDescription(int code, int language);

// Register command names (two-byte codes FExx/FFxx with their first byte
// high) and the 256 cash registers.
const MessageTable &englishCommandNames();
const MessageTable &russianCommandNames();
const MessageTable &englishCashRegisterNames();
const MessageTable &russianCashRegisterNames();
const char *commandName(int code, int language);
const char *cashRegisterName(int number, int language);

} // namespace tarnek
