#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QPromise>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <functional>

#include "kkt/device/idevice.h"
#include "kkt/nordek/nordekdriver.h"
#include "kkt/nordek/nordektaskbuilder.h"
#include "shared/localclock.h"

namespace Nordek {

// A Nordek fiscal register (device type 3): each task becomes a list of text
// commands, sent one after another over a serial port or TCP; the first
// command that fails ends the task with its number and the register's text
// for it. A success answer is another command's only on positive evidence
// (see answerFits). Before its payment a receipt's total as the register
// holds it is compared with the sum of the lines sent: a difference cancels
// it and fails the task with both sums; a total answered without its sum
// leaves the check to the closing's total, and a made receipt whose total
// differs says so: "warnings" {"totalDiffers": true}. A document (receipt,
// text document) that fails after its opening is cancelled before the task
// answers; when a command's answer is lost or another's, the line is
// drained and the register's document state read (for at most the settle
// time from the task's first settle), and the task answers what the
// register did. An answer whose document was cancelled says so: "warnings"
// {"receiptCancelled": true}. A text document (a print task) exists to be
// printed: its print refused fails the task, its print's answer lost is an
// unknown outcome; a receipt or cash document stays made when its print
// fails, with "warnings" {"notPrinted": true}, and so does a shift opened
// or closed. Eight status commands keep
// the register's row up to date; the
// document state starts the register's start commands (an open receipt
// cancelled, the time zone, the device jobs). Marking codes are checked
// (and always declined again) or accepted one by one; a step whose journal
// row cannot be stored after earlier steps went out ends the task with
// what reached the register (a check's decline goes out without its row). A print task as a
// picture fails unsent: the register prints no pictures. The register is
// connected for queued work and let go when the queue runs empty.
// GUI thread only.
//
// Settings: "interface" exactly "tcp/ip" selects TCP to "ip":"ip_port"
// (default port "32040"); anything else the serial port "com_file" at
// "baud_rate" (default "115200"); "time_zone" the register's time-zone
// number (1 UTC+2 ... 11 UTC+12, default 1).
class KktDevice : public Kkt::IDevice
{
    Q_OBJECT
public:
    using NordekAnswer = IDriver::NordekAnswer;

    explicit KktDevice(const QJsonObject &settings, QObject *parent = nullptr);
    ~KktDevice() override;

    QSharedPointer<Kkt::ITask> statusCommand() const override;
    QFuture<QJsonObject> ofdDiagnostics() override;
    QFuture<bool> kktConnect() override;
    QFuture<bool> kktDisconnect() override;
    void taskExecute(const QSharedPointer<Kkt::ITask> &task) override;
    QList<QSharedPointer<Kkt::ITask>> statusInfoCommands() const override;
    // The document state: a receipt left open is cancelled.
    QSharedPointer<Kkt::ITask> stateCommand() const override { return documentStateTask; }
    bool readsStateAfter(const Kkt::ITask *task) const override;

    IDriver *transport() const { return driver; }
    const TaskBuilder &builder() const { return taskBuilder; }
    QString timeZoneNumber() const { return timeZone; }
    // The clock the register's clock is compared with (empty: the system's).
    void setClock(const LocalClock &clock) { m_clock = clock; }
    // How long a document whose command lost its answer is settled by
    // reading the register before its outcome is unknown (20 s by default).
    void setSettleTime(int ms) { m_settleMs = ms; }

    // Runs the commands one after another; the future holds every answer
    // when all succeed, or only the failed one, its error replaced by the
    // register's text for its number.
    QFuture<QList<NordekAnswer>> executeCommand(const Commands &commands, const QList<NordekAnswer> &answers = {});
    // The commands as one text for the journal, apostrophes doubled.
    static QString buildXmlDocument(const Commands &commands);
    // The task's answer: every text followed by a blank (apostrophes
    // doubled), the last failure's number and every failure's text followed
    // by a blank.
    static NordekAnswer parseAnswer(const QList<NordekAnswer> &answers);

private Q_SLOTS:
    void onKktConnectedChanged(bool connected);

private:
    void executeStandardTask(const QSharedPointer<Kkt::ITask> &task);
    void executeCheckKmTask(const QSharedPointer<Kkt::ITask> &task);
    void executeAcceptKm(const QSharedPointer<Kkt::ITask> &task);
    void acceptNextCode(const QSharedPointer<Kkt::ITask> &task, const ChainSent &sent, const QList<QByteArray> &codes,
                        int index, Kkt::ITask::EstimatedKmStatus status, const QList<NordekAnswer> &collected);
    void finishTask(const QSharedPointer<Kkt::ITask> &task, const NordekAnswer &combined);
    struct CommandRun;
    void runCommands(const QSharedPointer<QPromise<QList<NordekAnswer>>> &promise, Commands commands,
                     QList<NordekAnswer> answers);
    void runNext(const QSharedPointer<CommandRun> &run);
    void takeAnswer(const QSharedPointer<CommandRun> &run, NordekAnswer answer);
    // Whether a success answer can be the command's own: a state read's
    // holds the state, a receipt's closing its document, no cash closing a
    // state, and inside a document no other command's answer holds a state
    // or a receipt's document.
    bool answerFits(const CommandRun &run, int index, const NordekAnswer &answer) const;
    // The register's total differs from the lines sent: the receipt is
    // cancelled and the task fails with both sums.
    void cancelOnTotal(const QSharedPointer<CommandRun> &run, NordekAnswer answer, qint64 registerTotal);
    // Sends the cancel of the open document; `done` learns whether its own
    // answer confirmed it.
    void sendCancel(const std::function<void(bool, const NordekAnswer &)> &done);
    // After a document's command failed with no answer of its own: drains
    // the line, reads the register's document state (for the settle time)
    // and cancels a document found open; the task then answers what the
    // register did. `mayBeMade`: the closing went out.
    void settleDocument(const QSharedPointer<CommandRun> &run, const NordekAnswer &failed, bool mayBeMade,
                        int cancels);
    // The document state (-1 when it cannot be read within the settle time).
    void readState(const QSharedPointer<CommandRun> &run, const std::function<void(int)> &done);
    void finishRun(const QSharedPointer<CommandRun> &run, const QList<NordekAnswer> &answers);
    void finishRefused(const QSharedPointer<CommandRun> &run, NordekAnswer answer, bool cancelled);
    void finishNotMade(const QSharedPointer<CommandRun> &run, NordekAnswer answer, bool cancelled);
    void finishUnknown(const QSharedPointer<CommandRun> &run, NordekAnswer answer);
    // Queues the start commands; `first`: before every task waiting.
    void setStartItems(const QJsonArray &items, bool first);
    // The journal body of a task: {"xml": the commands' text, "commands":
    // [each command]}.
    static QJsonDocument journalBody(const Commands &commands);
    void registerStatusHandlers();
    QStringList taxationNames(const QString &value) const;

    IDriver *driver = nullptr;
    TaskBuilder taskBuilder;
    QString timeZone;
    QPromise<bool> *pendingConnect = nullptr;
    QSharedPointer<Kkt::ITask> dateTimeTask;
    QSharedPointer<Kkt::ITask> versionTask;
    QSharedPointer<Kkt::ITask> deviceTask;
    QSharedPointer<Kkt::ITask> fiscalStorageTask;
    QSharedPointer<Kkt::ITask> registrationTask;
    QSharedPointer<Kkt::ITask> shiftStateTask;
    QSharedPointer<Kkt::ITask> ofdExchangeTask;
    QSharedPointer<Kkt::ITask> documentStateTask;
    QMap<QString, QString> taxSystems;
    // The start-command tasks under way.
    QSet<const Kkt::ITask *> m_startItemTasks;
    // Cleared when the device goes: the register core answers what is left
    // in its queue while it is destroyed, after this class's members.
    QSharedPointer<bool> m_alive = QSharedPointer<bool>::create(true);
    LocalClock m_clock;
    int m_settleMs = 20000;
};

} // namespace Nordek
