#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnek {

// The register's factory passwords: one place for the whole library (and the
// register emulator of the tests). Never log them.
struct FactoryPasswords
{
    std::uint32_t operatorPassword = 1;   // password type 1
    std::uint32_t sysAdminPassword = 30;  // password type 30
};

// The passwords from two setting texts (null: not set). A text that is not a
// decimal number from 0 to 4294967295 keeps that password's default and adds
// a warning to `warnings` that names the setting but not its value.
FactoryPasswords readFactoryPasswords(const char *operatorText, const char *sysAdminText,
                                      std::vector<std::string> &warnings);

// The passwords of this process: the defaults, overridden by the environment
// variables TARNEK_OPERATOR_PASSWORD and TARNEK_SYSADMIN_PASSWORD. Read once;
// a bad value is warned about in the log (without the value).
const FactoryPasswords &factoryPasswords();

} // namespace tarnek
