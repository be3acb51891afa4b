#pragma once

#include <QString>

#include "flows/iflow.h"

class IPointService;

// "auth_qr": pairs this device with a host terminal from the data of the
// host's pairing code ("host_ip", "port", "user_id", or candidate addresses
// "ip_hosts"), takes the host as the session's waiter configuration, locks
// the terminal uuid and declares the session established by emitting
// IPointService::logged. No connection is made here: the waiter
// synchronisation connects once the session is established.
//
// The host name "demodata" instead fills the local database with a small
// demonstration data set and establishes the session the same way. The data
// set never overwrites real rows: a database holding rows other than the
// demonstration rows in any table it writes is refused and left alone.
//
// Answers [false]; ["Не удалось подключиться к серверу.", "Проверте настройки
// сети!"] without a usable host address; ["Невозможно загрузить
// демонстрационные данные", "База данных не пуста"] when the demonstration
// data would overwrite rows; ["Не удалось подключиться к серверу.",
// message] on a failure. A session command: never run for another terminal.
class AuthQRFlow : public IFlow
{
public:
    AuthQRFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    static QString commandName() { return QStringLiteral("auth_qr"); }
    // The host name that selects the demonstration data.
    static QString demoHost() { return QStringLiteral("demodata"); }
    // The `config` key of the demonstration user's PIN, and its default.
    static QString demoPinKey() { return QStringLiteral("demo-pin"); }
    static QString defaultDemoPin() { return QStringLiteral("4826"); }

    QFuture<QList<QJSValue>> run() override;

    // Writes the demonstration rows in one transaction on the calling
    // thread's connection and announces the tables "shift", "order", "hall"
    // and "table". Returns false, writing nothing, when a table it writes
    // holds rows other than the demonstration rows. Throws AppException.
    bool insertDemoData();

private:
    IPointService *m_pointService;
};
