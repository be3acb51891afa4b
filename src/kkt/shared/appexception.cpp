/*
 * Supplies the error texts: the root class answers with a generic translated message and an empty
 * description, while TextException hands back the pair it was built with.
 */
#include "kkt/shared/appexception.h"

#include <QCoreApplication>

namespace KktPrintingShared {

QString AppException::message() const
{
    return QCoreApplication::translate("QObject", "Неизвестная ошибка");
}

QString AppException::description() const
{
    return {};
}

TextException::TextException(const QString &message, const QString &description)
    : m_message(message)
    , m_description(description)
{
}

QString TextException::message() const
{
    return m_message;
}

QString TextException::description() const
{
    return m_description;
}

} // namespace KktPrintingShared
