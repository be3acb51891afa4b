#pragma once

#include <QString>

namespace Kkt {

// The registers' factory passwords, one place for every register family of
// this library: the operator's (a one-digit number) and the system
// administrator's (a two-digit number). They are settings with a default,
// read from the same environment variables as the driver library's,
// TARNEK_OPERATOR_PASSWORD and TARNEK_SYSADMIN_PASSWORD (defaults 1 and 30);
// a value that is not a decimal number keeps the default. Never log them.
struct FactoryPasswords
{
    int operatorPassword = 1;
    int sysAdminPassword = 30;
};

// The passwords of this process, read once.
const FactoryPasswords &factoryPasswords();

// The passwords from two setting texts (empty: not set).
FactoryPasswords readFactoryPasswords(const QString &operatorText, const QString &sysAdminText);

} // namespace Kkt
