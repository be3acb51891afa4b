#pragma once

#include "services/kkt/kktabstractservice.h"
#include "services/kkt/kktfactory.h"
#include "services/kkt/kktsettings.h"

#include <QDateTime>
#include <QHash>
#include <QJSValue>
#include <QJsonDocument>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>

class AppEnv;
class KktTaskModel;

namespace Kkt {

// The fiscal-register service: owns the register list, routes tasks to the
// register of a legal entity (with its cashier) or to every register,
// journals journalled tasks in `kkt_task` and repeats them.
//
// Threads: the service and its list live on the GUI thread; exec() and
// execByAllKkts() may be called from any thread and do their look-ups and
// queueing there, chaining on the registers' answers (no thread waits).
//
// Never fiscalise twice: a journal row is sent again only when it ended
// with an error whose outcome is known. A completed row, a row without an
// end (its task was cut off: its outcome is unknown) and a fiscal task that
// ended with an unknown outcome are refused (the mark its family put in the
// stored answer, never words of the error). A repeat claims its row before it sends (completed_at 0, stored
// later than the row was and queued), so a row reaches the register once however often it is asked; a second
// repeat while the first runs is refused, and a row left claimed reads as unknown (no copy that is not newer
// than the claim is laid over it). Every end of a repeat is stored later than its claim and queued.
// Every later state of a row (a task's end, a late answer's settlement, a repeat's claim and end) is
// stamped after the copy stored (changeStamp), so that the server's and the peers' copies, which take
// only a newer copy, end in the same state as this terminal's.
// Journal bodies are stored and uploaded with the register secrets masked
// (TaskBodyMask).
class Service : public AbstractService
{
    Q_OBJECT
    Q_PROPERTY(Kkt::KktSettings *settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(Kkt::KktFactory *factory READ factory NOTIFY factoryChanged)
    Q_PROPERTY(KktTaskModel *kktTaskModel READ kktTaskModel CONSTANT)
public:
    explicit Service(AppEnv *env, QObject *parent = nullptr);
    ~Service() override;

    IFactory *getKktFactory() override { return &m_factory; }
    KktFactory *factory() { return &m_factory; }
    KktSettings *settings() { return &m_settings; }
    KktTaskModel *kktTaskModel() const { return m_kktTaskModel; }
    int kktCount() const override;
    IDevice *kktByLegalEntity(const QString &legalEntityUuid) const override;
    void updateStatus() override;

    QFuture<QJsonObject> exec(const QString &legalEntityUuid, const QSharedPointer<ITask> &task) override;
    QFuture<QList<IDevice::PromiseAnswer>> execByAllKkts(const QSharedPointer<ITask> &task) override;
    QFuture<void> repeatTask(const QString &kktName, const QString &uuid, const KktTask &task) override;

    // Repeats the journal row of that uuid (read afresh from `kkt_task`):
    // the answer texts, empty on success, else ["Задача не найдена"] or
    // ["Не удалось повторить задачу", why]. Never fails.
    QFuture<QStringList> repeatByUuid(const QString &uuid);

    // The journal rows of tasks that started and have not ended.
    int runningTaskCount() const { return int(m_tasks.size()); }

    // Whether the row's outcome is unknown: its stored answer carries the
    // family's mark, or a fiscal task (by name) ended with -1 or -7.
    static bool isOutcomeUnknown(const KktTask &row);
    // Why the row may not be sent again (empty when it may): completed,
    // outcome unknown (no end, or the mark), or stored without its commands.
    static QString repeatRefusal(const KktTask &row);

    // Chooses the mass operation's file on the GUI thread: a path, or an
    // empty text when the operator cancelled. Default: the file dialog.
    using FileChooser = std::function<QString()>;
    void setFileChooser(FileChooser chooser);

    // Builds again, in the language installed now, the texts made here in
    // C++: the register editor and the register list's translated words.
    void retranslate();

Q_SIGNALS:
    void settingsChanged();
    void factoryChanged();

private Q_SLOTS:
    void dateTimeIsError(Kkt::IDevice *device, QDateTime datetime, bool needCloseShift);
    void syncDateTime(QString uuid);
    void serialNumberChanged(QString kktName, QString oldValue, QString newValue);
    void onDeviceStartExecute(QString deviceUuid, QString taskUuid, QString taskName, QJsonDocument task);
    void onDeviceEndExecute(QString deviceUuid, QString taskUuid, QJsonDocument answer, int errorCode, QString error);
    // A task that ended with an unknown outcome was answered late: its row
    // takes the answer if it still says unknown (nothing else settled it).
    void onDeviceTaskSettledLate(QString deviceUuid, QString taskUuid, QJsonDocument answer, int errorCode,
                                 QString error);

public Q_SLOTS:
    void run() override;
    void stop() override;
    void closeKktShift(QString uuid, QJSValue cb);
    void openKKtShift(QString uuid, QJSValue cb);
    void ofdDiagnostics(QString uuid, QJSValue cb);
    void xReport(QString uuid, QJSValue cb);
    void syncDateTime(QString uuid, QJSValue cb);
    // Sends each request of a chosen file to the register. A cancelled
    // choice answers (false, false): no error and nothing done.
    void massOperation(QString uuid, QJSValue cb);
    void edit(QString uuid, QJSValue cb);
    void add();
    void save(bool needCheck, QJSValue cb);
    void remove(QString uuid, QJSValue cb);
    void stopUpdateSettings();
    void repeatTaskByUuid(QString uuid, QJSValue cb);

private:
    struct AllKkts;
    // Runs `step` on the list's thread (inline when already there).
    template<typename Step>
    void onListThread(Step step);
    void execNext(const QSharedPointer<AllKkts> &state);
    struct Repeating;
    // Sends a claimed row to its register and stores the outcome, which
    // gives the claim back.
    void sendRepeat(const QString &kktName, const KktTask &row, const QSharedPointer<QPromise<void>> &promise,
                    const std::function<void(const std::exception_ptr &)> &fail);
    // Stores the start row of a task a register announces; the future ends
    // once it is committed, or fails (a KktPrintingShared exception) when
    // it could not be stored.
    QFuture<void> storeTaskStart(const QString &deviceUuid, const QString &taskUuid, const QString &taskName,
                                 const QJsonDocument &task);
    // Reloads the journal list, so that a claimed row's repeat is inactive.
    void refreshJournal();
    // Logs, once per start, the journal rows whose task never ended.
    void reportUnfinishedTasks();
    // Queues a shift task on the register of `uuid` and answers `cb`.
    void shiftTask(const QString &uuid, const QSharedPointer<ITask> &task, const QString &op, const QString &failed,
                   const QString &done, QJSValue cb);
    static QObject *guiContext();
    // The texts of a failed operation (either exception family, or an
    // unknown one), logged as a warning.
    static QStringList operationFailure(const QString &op, const std::exception_ptr &error);
    struct MassRun;
    void massDispatch(IDevice *device, const QSharedPointer<MassRun> &run, const QJsonObject &request, int total,
                      int number);

    AppEnv *m_env;
    // Journal writes, one at a time and in order, so that a task's end
    // never lands before its start. Declared before the list: the registers
    // it destroys answer their tasks, and a repeat's answer is still stored.
    QThreadPool m_journalPool;
    KktSettings m_settings;
    KktFactory m_factory;
    KktTaskModel *m_kktTaskModel = nullptr;
    QHash<QString, KktTask> m_tasks;
    std::shared_ptr<Repeating> m_repeating;
    FileChooser m_fileChooser;
};

} // namespace Kkt

using KktService = Kkt::Service;
