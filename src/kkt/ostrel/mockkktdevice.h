#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QString>

#include "kkt/device/idevice.h"
#include "kkt/ostrel/taskbuilder.h"

// The checks and answers of the emulated OSTREL register.
class MockKktOstrelCommon : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit MockKktOstrelCommon(QObject *parent = nullptr) : QObject(parent) {}

    // The structure of a receipt request: payments of cash ("0") or
    // cashless ("1") only, and the keys every receipt needs. A flag and the
    // message of the first fault (empty on success).
    static QPair<bool, QString> checkOstrelJson(const QJsonDocument &request);
    // The sums of a receipt request, in whole kopecks: each position's
    // quantity x price against its amount, the positions against "total",
    // and a change that only cash can give.
    static QPair<bool, QString> checkOstrelSum(const QJsonDocument &request);
    // A made-up fiscal answer to a receipt request.
    static QJsonObject answer(const QJsonDocument &request);
    // The answer to every other task: an exchange status without errors.
    static QJsonObject custom();
};

namespace Mock {

// An OSTREL register without hardware or driver library: receipt tasks are
// built as OSTREL requests, checked and answered with made-up fiscal data;
// every other task is answered at once without errors. Its status fields
// keep their initial values.
class KktDevice : public Kkt::IDevice
{
    Q_OBJECT
public:
    explicit KktDevice(const QJsonObject &settings, QObject *parent = nullptr);

    QSharedPointer<Kkt::ITask> statusCommand() const override;
    bool isShared() const override { return false; }
    QFuture<QJsonObject> ofdDiagnostics() override;
    QFuture<bool> kktConnect() override;
    QFuture<bool> kktDisconnect() override;
    void taskExecute(const QSharedPointer<Kkt::ITask> &task) override;
    QList<QSharedPointer<Kkt::ITask>> statusInfoCommands() const override;

private:
    Ostrel::TaskBuilder m_builder;
    QSharedPointer<Kkt::ITask> m_deviceInfo;
    QSharedPointer<Kkt::ITask> m_deviceStatus;
    QSharedPointer<Kkt::ITask> m_fnInfo;
    QSharedPointer<Kkt::ITask> m_ofdExchangeStatus;
    QSharedPointer<Kkt::ITask> m_registrationInfo;
};

} // namespace Mock
