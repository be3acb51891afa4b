#include "appexception.h"

#include <QObject>

QString AppException::message() const
{
    return QObject::tr("Неизвестная ошибка");
}

QString AppException::description() const
{
    return {};
}

DBException::DBException(const QSqlError &error)
    : m_error(error)
{
}

QString DBException::message() const
{
    switch (m_error.type()) {
    case QSqlError::ConnectionError:
        return QObject::tr("Ошибка подключения к базе данных");
    case QSqlError::StatementError:
        return QObject::tr("Синтаксическая ошибка SQL");
    case QSqlError::TransactionError:
        return QObject::tr("Ошибка транзакции");
    case QSqlError::UnknownError:
        return QObject::tr("Ошибка подключения к базе данных");
    default:
        return QObject::tr("Неизвестная ошибка базы данных");
    }
}

QString DBException::description() const
{
    return m_error.text();
}

NVException::NVException(qint32 code)
    : m_code(code)
{
}

QString NVException::message() const
{
    switch (m_code) {
    case RowNotFound:
        return QObject::tr("Не удалось найти строку");
    case ShiftLongerThan24Hours:
        return QObject::tr("Смена открыта больше чем 24 часа");
    case KktNotSelected:
        return QObject::tr("ККТ не выбран");
    case KktError:
        return QObject::tr("Ошибка ККТ");
    default:
        return QObject::tr("Неизвестная бизнес ошибка");
    }
}

QString NVException::description() const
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
