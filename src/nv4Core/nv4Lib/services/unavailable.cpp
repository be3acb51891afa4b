/*
 * Pairs one fixed, translated message with an untranslated description that names the refused
 * operation.
 */
#include "unavailable.h"

#include <QCoreApplication>

TextException Unavailable::error(const QString &operation)
{
    return TextException(QCoreApplication::translate("IService", "Операция недоступна"),
                         operation + QStringLiteral(": not available in this version"));
}
