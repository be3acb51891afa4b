#include "tarnek/factorypasswords.h"

#include "ng_tools/logging.h"

#include <cstdlib>
#include <optional>

namespace tarnek {

namespace {

// Digits only: no sign, no blanks, nothing after the number.
std::optional<std::uint32_t> passwordFromText(const std::string &text)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

void readOne(const char *name, const char *text, std::uint32_t &target, std::vector<std::string> &warnings)
{
    if (!text)
        return;
    if (const auto value = passwordFromText(text)) {
        target = *value;
        return;
    }
    warnings.push_back(fmt::format("{} is not a number from 0 to 4294967295, using the factory default", name));
}

} // namespace

FactoryPasswords readFactoryPasswords(const char *operatorText, const char *sysAdminText,
                                      std::vector<std::string> &warnings)
{
    FactoryPasswords passwords;
    readOne("TARNEK_OPERATOR_PASSWORD", operatorText, passwords.operatorPassword, warnings);
    readOne("TARNEK_SYSADMIN_PASSWORD", sysAdminText, passwords.sysAdminPassword, warnings);
    return passwords;
}

const FactoryPasswords &factoryPasswords()
{
    static const FactoryPasswords passwords = [] {
        std::vector<std::string> warnings;
        const FactoryPasswords read = readFactoryPasswords(std::getenv("TARNEK_OPERATOR_PASSWORD"),
                                                           std::getenv("TARNEK_SYSADMIN_PASSWORD"), warnings);
        if (!warnings.empty()) {
            const auto logger = ng_tools::getLogger("tarnek::factoryPasswords");
            for (const auto &warning : warnings)
                logger->warn(warning);
        }
        return read;
    }();
    return passwords;
}

} // namespace tarnek
