#pragma once

#include <QString>

namespace Nordek {

// The texts of the register's error numbers.
class Exception
{
public:
    // The (translatable) message of the register's error number;
    // "Неизвестная ошибка" for a number the register does not define.
    static QString parseError(int code);
};

} // namespace Nordek
