#include "kkt/shared/networkexception.h"

#include <QCoreApplication>

namespace KktPrintingShared {

NetworkException::NetworkException(QNetworkReply::NetworkError error, int code, const QJsonObject &body)
    : m_error(error)
    , m_code(code)
    , m_body(body)
{
}

QString NetworkException::message() const
{
    return textOf(m_error);
}

QString NetworkException::description() const
{
    return {};
}

QString NetworkException::textOf(QNetworkReply::NetworkError error)
{
    // The catalogue files these texts under the class, where they are written.
    const auto tr = [](const char *text) {
        return QCoreApplication::translate("KktPrintingShared::NetworkException", text);
    };
    switch (int(error)) {
    // The texts of 1 and 2 begin with a Latin "C", as the devices' users know them.
    case 1: return tr("Cервер отказал в подключении");
    case 2: return tr("Cервер преждевременно разорвал соединение");
    case 3: return tr("Имя хоста не найдено");
    case 4: return tr("Время ожидания подключения к серверу истекло");
    case 5: return tr("Запрос был отменен");
    case 6: return tr("Не удалось установить связь по протоколу SSL/TLS");
    case 7:
    case 8: return tr("Соединение было прервано из-за отключения от сети");
    case 9: return tr("Запрос в настоящее время запрещен из-за политики платформы");
    case 10: return tr("Слишком много перенаправлений");
    case 11:
        return tr("При отслеживании перенаправлений API сетевого доступа обнаружил перенаправление с "
                  "зашифрованного протокола (https) на незашифрованный (http)");
    case 101: return tr("В подключении к прокси-серверу было отказано");
    case 102: return tr("Прокси-сервер преждевременно разорвал соединение");
    case 103: return tr("Имя прокси-сервера не было найдено");
    case 104: return tr("Время ожидания подключения к прокси-серверу истекло,");
    case 105: return tr("Прокси-сервер требует аутентификации для выполнения запроса");
    case 199: return tr("Неизвестная ошибка прокси");
    case 201: return tr("Требуется авторизация");
    case 202: return tr("Запрошенная операция с удаленным контентом запрещена");
    case 203: return tr("Контент не был найден на сервере");
    case 204: return tr("Требуется аутентификация");
    case 206: return tr("Запрос не удалось выполнить из-за конфликта с текущим состоянием ресурса.");
    case 207: return tr("запрошенный ресурс больше не доступен на сервере");
    case 299: return tr("Неизвестная ошибка запроса");
    case 301: return tr("Неизвестный протокол");
    case 399: return tr("Ошибка протокола");
    case 401: return tr("Внутрення ошибка сервера");
    case 402: return tr("Сервер не поддерживает функциональность, необходимую для выполнения запроса.");
    case 403: return tr("В данный момент сервер не может обработать запрос.");
    case 499: return tr("Неизвестная ошибка сервера");
    default: return tr("Неизвестная ошибка сети");
    }
}

} // namespace KktPrintingShared
