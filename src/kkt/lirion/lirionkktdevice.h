#pragma once

#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPromise>
#include <QSharedPointer>
#include <QString>

#include "kkt/device/idevice.h"
#include "kkt/lirion/liriondriver.h"
#include "kkt/lirion/liriontaskbuilder.h"
#include "kkt/tasks/tasks.h"

namespace Lirion {

// A Lirion fiscal register (device type 2), reached through the driver
// library classic_json_tarnekx (LirionDriver): the register settings give
// "ComFile" and "BaudRate" (a serial port, which wins when set) or
// "IPAddress" and "IPPort"; a configure task hands the library the device
// URI, five status tasks fill the register's row and status, and each queued
// task becomes JSON tasks of the library (TaskBuilder).
//
// One task at a time (the busy flag stays set until its last answer); the
// core connects the register when work begins. Marking codes: a check
// (kind 10) is a begin and a decline, its result the begin's answer; an
// acceptance (kind 11) is a begin and an accept per non-empty code, its
// result the first failed accept, else the last one (no code: 0 at once).
// A step whose journal row cannot be stored after earlier steps went out
// ends the task with what reached the register: a begun check is declined
// first (the decline goes out without its row).
// Answers reach the device on its own thread; a device destroyed while a
// task runs drops them. Nothing is resent: a task whose answer was lost ends
// with the library's -1 or "Нет ответа от драйвера ККТ" (-1).
class KktDevice : public Kkt::IDevice
{
    Q_OBJECT
public:
    explicit KktDevice(const QJsonObject &settings, QObject *parent = nullptr);
    ~KktDevice() override;

    QSharedPointer<Kkt::ITask> statusCommand() const override;
    // The exchange status as a flat object: the "errors" and "status"
    // groups' fields (null where the group lacks one), {} when it fails.
    QFuture<QJsonObject> ofdDiagnostics() override;
    // False at once (with an error) without a serial port or LAN address;
    // true at once once configured; else the configure's outcome (a second
    // call while it runs gets the same future).
    QFuture<bool> kktConnect() override;
    QFuture<bool> kktDisconnect() override;
    void taskExecute(const QSharedPointer<Kkt::ITask> &task) override;
    QList<QSharedPointer<Kkt::ITask>> statusInfoCommands() const override;

    const LirionDriver &driver() const { return m_driver; }
    const TaskBuilder &builder() const { return m_builder; }

    // The status answers, read into the row and the status.
    void readDeviceStatus(const QJsonDocument &answer);
    void readDeviceInfo(const QJsonDocument &answer);
    void readFnInfo(const QJsonDocument &answer);
    void readOfdExchangeStatus(const QJsonDocument &answer);
    void readRegistrationInfo(const QJsonDocument &answer);
    static QJsonObject ofdDiagnosticsOf(const QJsonObject &answer);

    // The register's clock may be this far (s) from the terminal's.
    static constexpr int clockToleranceS = 300;

private Q_SLOTS:
    void onKktConnectedChanged(bool connected);

private:
    struct Chain;

    // Sends the task and hands the answer to `next` on this thread.
    template<typename Next>
    void send(const QJsonObject &task, Next next);
    void finish(const QSharedPointer<Kkt::ITask> &task, const LirionDriver::LirionAnswer &answer);
    void runPlain(const QSharedPointer<Kkt::ITask> &task);
    void runCheck(const QSharedPointer<Kkt::ITask> &task);
    void runAccept(const QSharedPointer<Chain> &chain);
    static QJsonDocument documentOf(const LirionDriver::LirionAnswer &answer);
    static QString journalId();

    LirionDriver m_driver;
    TaskBuilder m_builder;
    QSharedPointer<QPromise<bool>> pendingConnect;
    QSharedPointer<Kkt::CustomTask> deviceInfoTask;
    QSharedPointer<Kkt::CustomTask> deviceStatusTask;
    QSharedPointer<Kkt::CustomTask> fnInfoTask;
    QSharedPointer<Kkt::CustomTask> ofdExchangeStatusTask;
    QSharedPointer<Kkt::CustomTask> registrationInfoTask;
};

} // namespace Lirion
