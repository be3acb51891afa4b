#pragma once

#include <QJsonObject>
#include <QSharedPointer>
#include <QThreadPool>

#include "kkt/ostrel/abstractostrelkktdriver.h"
#include "kkt/ostrel/kdrv.h"

// The OSTREL transport through the maker's driver library. Its library calls
// block until the register answers, so they run one at a time on a
// one-thread pool of the transport's own; the outcome is taken back on the
// transport's thread. Each call holds the library wrapper, so the handle is
// closed and destroyed once, after the last call returned.
class OstrelKkt_Driver : public AbstractOstrelKktDriver
{
    Q_OBJECT
public:
    // Loads "libkdrv10.so" from `folder` and creates the driver handle;
    // throws std::runtime_error when it cannot.
    explicit OstrelKkt_Driver(const QString &folder, QObject *parent = nullptr);
    ~OstrelKkt_Driver() override;

    // Hands every setting to the driver; skipped while busy.
    void setSettings(const QJsonObject &settings);

    void ostrelConnect() override;
    void ostrelDisconnect() override;
    QFuture<OstrelAnswer> execTask(const QString &task) override;
    bool connected() override { return m_connected.load(); }

private:
    void runConnection(bool open);
    void releaseBusy();

    QSharedPointer<Ostrel::Kdrv::Kdrv> m_kdrv;
    std::atomic<bool> m_connected{false};
    // Declared last, destroyed first: waits for a running call.
    QThreadPool m_pool;
};
