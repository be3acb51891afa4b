/*
 * Turns the texts of two environment variables into password numbers, each parsed on its own so
 * that a bad text leaves the other value in force.
 */
#include "kkt/device/factorypasswords.h"

#include <QtGlobal>

namespace {

// Digits only, at most nine of them; anything else keeps `fallback`.
int factoryPasswordFrom(const QString &text, int fallback)
{
    // Nine digits are the limit because 999999999 still fits an int, while a tenth digit could
    // overflow the sum below.
    if (text.isEmpty() || text.size() > 9)
        return fallback;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return fallback;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

namespace Kkt {

FactoryPasswords readFactoryPasswords(const QString &operatorText, const QString &sysAdminText)
{
    FactoryPasswords passwords;
    passwords.operatorPassword = factoryPasswordFrom(operatorText, passwords.operatorPassword);
    passwords.sysAdminPassword = factoryPasswordFrom(sysAdminText, passwords.sysAdminPassword);
    return passwords;
}

const FactoryPasswords &factoryPasswords()
{
    // Read at the first call; later changes of the environment go unseen.
    static const FactoryPasswords passwords = readFactoryPasswords(
        qEnvironmentVariable("TARNEK_OPERATOR_PASSWORD"), qEnvironmentVariable("TARNEK_SYSADMIN_PASSWORD"));
    return passwords;
}

} // namespace Kkt
