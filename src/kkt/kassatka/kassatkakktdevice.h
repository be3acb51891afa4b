#pragma once

#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include "kkt/device/idevice.h"
#include "kkt/kassatka/kassatkakktdriver.h"
#include "kkt/kassatka/kassatkataskbuilder.h"
#include "kkt/tasks/tasks.h"

namespace Kassatka {

// A Kassatka fiscal register (device type 1), driven over its HTTP(S) JSON
// API: each task becomes one command (TaskBuilder) sent by the transport
// (KassatkaKkt_driver); the three status commands fill the register's row
// and status. The register settings JSON gives "address", "certificate",
// "private_key", "user_id" and "name_device".
//
// One request at a time: the device stays busy while a request is in
// flight, so tasks reach the register in their order. A request whose reply
// does not come in time ends its task with code 4 and "Время ожидания
// подключения к серверу истекло"; nothing is resent, so the register's state
// is read before anything else is sent. Replies that arrive after the device
// is gone are dropped.
class KktDevice : public Kkt::IDevice
{
    Q_OBJECT
public:
    explicit KktDevice(const QJsonObject &settings, QObject *parent = nullptr);
    ~KktDevice() override;

    QSharedPointer<Kkt::ITask> statusCommand() const override;
    // Queues the exchange status as an ordinary task and reads "ErrorCode",
    // "ErrorMessages" and "notSentCount" out of its answer.
    QFuture<QJsonObject> ofdDiagnostics() override;
    // "NoOperation"; false (with nothing sent) when no address is set, and
    // false when the check fails or times out.
    QFuture<bool> kktConnect() override;
    QFuture<bool> kktDisconnect() override;
    void taskExecute(const QSharedPointer<Kkt::ITask> &task) override;
    QList<QSharedPointer<Kkt::ITask>> statusInfoCommands() const override;
    // The shortened fields, and "preTextNotPrinted" / "postTextNotPrinted"
    // for a sale whose texts before or after the receipt hold more than
    // separator lines: the register prints no text from the program.
    QJsonObject taskWarnings(const Kkt::ITask &task) const override;

    // The time-out of one request in ms (30000 by default).
    void setRequestTimeout(int ms) { transport.setTimeout(ms); }
    const KassatkaKkt_driver &driver() const { return transport; }

    // The answers of "LongDeviceStatus", "GetFDOExchangeStatus" and
    // "GetTableData" (run for the status tasks that answered 0).
    void readLongStatus(const QJsonDocument &answer);
    void readExchangeStatus(const QJsonDocument &answer);
    void readTableData(const QJsonDocument &answer);

    // Where a command's values lie: "Response" when it is an object, else
    // the answer itself.
    static QJsonObject payloadOf(const QJsonObject &answer);

    // The register may be this far (s) from the terminal's clock.
    static constexpr int clockToleranceS = 300;

private:
    void finishTask(const QSharedPointer<Kkt::ITask> &task, const QString &requestId,
                    const QFuture<KassatkaKkt_driver::KassatkaAnswer> &reply);

    KassatkaKkt_driver transport;
    TaskBuilder taskBuilder;
    QSharedPointer<Kkt::CustomTask> longStatusTask;
    QSharedPointer<Kkt::CustomTask> exchangeStatusTask;
    QSharedPointer<Kkt::CustomTask> tableDataTask;
    QMap<int, QString> fnWarningTexts;
    QStringList taxationNames;
};

} // namespace Kassatka
