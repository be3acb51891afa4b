#include "networkexception.h"

#include <QCoreApplication>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// The catalogue files the texts written in the class's members under the
// class, those of the helpers here under QObject.
QString tr(const char *text)
{
    const QString inClass = QCoreApplication::translate("NetworkException", text);
    if (inClass != QString::fromUtf8(text))
        return inClass;
    return QCoreApplication::translate("QObject", text);
}

// The body's "code" as a whole number: 0 when missing, null or not integral.
int integralCode(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}

} // namespace

NetworkException::NetworkException(CustomError code, int detail, const QJsonObject &body)
    : m_code(code)
    , m_detail(detail)
    , m_body(body)
{
}

void NetworkException::setReply(int httpStatus, const QByteArray &firstBytes)
{
    m_httpStatus = httpStatus;
    m_firstBytes = firstBytes.left(firstBytesKept);
}

QString NetworkException::message() const
{
    return textOf(m_code, m_detail);
}

QString NetworkException::description() const
{
    return {};
}

QString NetworkException::textOf(qint32 code, int detail)
{
    switch (code) {
    // The first letter of the next two texts is the Latin C.
    case 1:
        return tr("Cервер отказал в подключении");
    case 2:
        return tr("Cервер преждевременно разорвал соединение");
    case 3:
        return tr("Имя хоста не найдено");
    case 4:
        return tr("Время ожидания подключения к серверу истекло");
    case 5:
        return tr("Запрос был отменен");
    case 6:
        return tr("Не удалось установить связь по протоколу SSL/TLS");
    case 7:
    case 8:
        return tr("Соединение было прервано из-за отключения от сети");
    case 9:
        return tr("Запрос в настоящее время запрещен из-за политики платформы");
    case 10:
        return tr("Слишком много перенаправлений");
    case 11:
        return tr("При отслеживании перенаправлений API сетевого доступа обнаружил перенаправление с "
                  "зашифрованного протокола (https) на незашифрованный (http)");
    case 101:
        return tr("В подключении к прокси-серверу было отказано");
    case 102:
        return tr("Прокси-сервер преждевременно разорвал соединение");
    case 103:
        return tr("Имя прокси-сервера не было найдено");
    case 104:
        return tr("Время ожидания подключения к прокси-серверу истекло,");
    case 105:
        return tr("Прокси-сервер требует аутентификации для выполнения запроса");
    case 199:
        return tr("Неизвестная ошибка прокси");
    case 201:
        return tr("Требуется авторизация");
    case 202:
        return tr("Запрошенная операция с удаленным контентом запрещена");
    case 203:
        return tr("Контент не был найден на сервере");
    case 204:
        return tr("Требуется аутентификация");
    case 205:
        return tr("Запрос не удалось отправить повторно");
    case 206:
        return tr("Запрос не удалось выполнить из-за конфликта с текущим состоянием ресурса.");
    case 207:
        return tr("запрошенный ресурс больше не доступен на сервере");
    case 299:
        return tr("Неизвестная ошибка запроса");
    case 301:
        return tr("Неизвестный протокол");
    case 302:
        return tr("Операция невалидна на уровне протокола (%1)").arg(detail);
    case 399:
        return tr("Ошибка протокола");
    case 401:
        return tr("Внутрення ошибка сервера");
    case 402:
        return tr("Сервер не поддерживает функциональность, необходимую для выполнения запроса.");
    case 403:
        return tr("В данный момент сервер не может обработать запрос.");
    case 499:
        return tr("Неизвестная ошибка сервера");
    case UnknownDataType:
        return tr("Неизвестный тип данных от сервера");
    case ReplyParseError:
        return tr("Неудалось разобрать ответ от сервера");
    case UnexpectedReply:
        return tr("Ответ сервера не того вида, что ожидался");
    default:
        return tr("Неизвестная ошибка сети");
    }
}

NVAPIException::NVAPIException(qint32 networkError, const QJsonObject &replyBody)
    : NetworkException(CustomError(networkError), 1, QJsonObject())
    , m_replyBody(replyBody)
{
}

int NVAPIException::code() const
{
    const QJsonValue value = m_replyBody.value(QStringLiteral("code"));
    if (value.isNull())
        return 500;
    return integralCode(value);
}

QString NVAPIException::message() const
{
    switch (integralCode(m_replyBody.value(QStringLiteral("code")))) {
    case 1001:
        return tr("Требуется uuid");
    case 1002:
        return tr("Запрос на регистрацию уже отправлен");
    case 1003:
        return tr("Терминал с таким uuid уже зарегистрирован в системе");
    case 1004:
        return tr("X-App требуется в заголовке");
    case 1005:
        return tr("X-Version-Name требуется в заголовке");
    case 1006:
        return tr("X-Version-Code требуется в заголовке");
    case 1007:
        return tr("Версия программы устарела, обновите программу");
    case 1008:
        return tr("Терминал с таким uuid уже зарегистрирован в системе");
    default:
        return NetworkException::message();
    }
}

QString NVAPIException::description() const
{
    const QJsonValue value = m_replyBody.value(QStringLiteral("message"));
    return value.isString() ? value.toString() : QString();
}
