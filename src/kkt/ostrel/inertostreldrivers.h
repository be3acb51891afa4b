#pragma once

#include <QJsonObject>
#include <QTimer>

#include "kkt/ostrel/abstractostrelkktdriver.h"

// The mobile ways of reaching the maker's driver (a bound service, an
// intent) do not exist on the desktop: these transports only answer the
// interface with fixed results, and nothing in the program creates them.

// Never connects; every task is answered at once with an empty answer.
class OstrelKkt_AIDL : public AbstractOstrelKktDriver
{
    Q_OBJECT
public:
    explicit OstrelKkt_AIDL(QObject *parent = nullptr);

    void ostrelConnect() override {}
    void ostrelDisconnect() override {}
    QFuture<OstrelAnswer> execTask(const QString &task) override;
    bool connected() override { return m_connected; }

private:
    bool m_connected = false;
    QTimer connectTimer; // wired to ostrelConnect, never started
};

// Never connects; settings are ignored; every task is answered at once with
// an empty answer.
class OstrelKKT_Android : public AbstractOstrelKktDriver
{
    Q_OBJECT
public:
    explicit OstrelKKT_Android(QObject *parent = nullptr);

    void setSettings(const QJsonObject &) {}
    void ostrelConnect() override {}
    void ostrelDisconnect() override {}
    QFuture<OstrelAnswer> execTask(const QString &task) override;
    bool connected() override { return m_connected; }

private:
    bool m_connected = false;
};

// Always reports a connection (connect and disconnect alike); a task is
// answered at once with an empty answer, or refused with KktException -8
// while busy.
class OstrelKkt_Intent : public AbstractOstrelKktDriver
{
    Q_OBJECT
public:
    explicit OstrelKkt_Intent(QObject *parent = nullptr);

    void ostrelConnect() override { emit connectStateChanged(true); }
    void ostrelDisconnect() override { emit connectStateChanged(true); }
    QFuture<OstrelAnswer> execTask(const QString &task) override;
    bool connected() override { return true; }

private:
    const QString intentAction = QStringLiteral("ru.ostrel.kdrv.PROCESS_TASK");
};
