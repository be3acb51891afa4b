#include "kkt/device/kktexception.h"

#include <QCoreApplication>

KktException::KktException(KktError code, int registerCode, const QString &registerMessage)
    : registerCode(registerCode)
    , registerMessage(registerMessage)
    , m_code(code)
{
}

QString KktException::unknownErrorText()
{
    return QCoreApplication::translate("QObject", "Неизвестная ошибка ККТ");
}

QString KktException::message() const
{
    switch (int(m_code)) {
    case NotSelected: return QCoreApplication::translate("QObject", "ККТ не выбран");
    case NotConnected: return QCoreApplication::translate("QObject", "ККТ не подключен");
    case SettingsNotFound: return QCoreApplication::translate("QObject", "Настройки ККТ не найдены");
    case StatusRequestFailed: return QCoreApplication::translate("QObject", "Не удалось запросить состояние ККТ");
    case TaskFailed:
        return QCoreApplication::translate("QObject", "ККТ не смог выполнить задание ") + QLatin1Char('\n')
            + QCoreApplication::translate("QObject", " Код ошибки: %1 ").arg(registerCode) + QLatin1Char('\n')
            + registerMessage;
    case NotSupported: return QCoreApplication::translate("QObject", "ККТ не поддерживает эту команду");
    case UserNotFound: return QCoreApplication::translate("QObject", "Не найден пользователь ККТ");
    default: return unknownErrorText();
    }
}

QString KktException::description() const
{
    switch (int(m_code)) {
    case NotSelected: return QCoreApplication::translate("QObject", "Проверьте настройки ККТ");
    case NotConnected: return QCoreApplication::translate("QObject", "Проверьте ККТ");
    default: return {};
    }
}
