#pragma once

// The register list's tests: a fake register family ("ostrel", built as a
// scripted FakeKktDevice from the row's or editor's settings) and a
// temporary database with the tables the register service writes.
//
// Settings keys the fake reads: "fail_connect" (its connects fail),
// "answer_code"/"answer_error"/"answer_delay" (its default answer).

#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>

#include "fakekktdevice.h"
#include "kkt/device/kktfamilies.h"
#include "kkt/shared/appexception.h"
#include "shared/appexception.h"
#include "outboxtestsupport.h"
#include "testsupport.h"

namespace kktlisttest {

class TestKkt : public kkttest::FakeKktDevice
{
public:
    explicit TestKkt(const QJsonObject &settings)
        : kkttest::FakeKktDevice(true, settings)
    {
        connectDefault = !settings.value(QStringLiteral("fail_connect")).toBool(false);
        defaultAnswer.errorCode = settings.value(QStringLiteral("answer_code")).toInt(forcedAnswerCode);
        defaultAnswer.error = settings.value(QStringLiteral("answer_error")).toString();
        defaultAnswer.delayMs = settings.value(QStringLiteral("answer_delay")).toInt(0);
        // No scan tasks: a settings scan only connects (and stays open), so
        // it stores nothing of its own.
        m_shiftStateName = shiftState;
    }
    using Kkt::IDevice::m_fnFfdVersion;
    using Kkt::IDevice::m_fnMemoryOverflow;
    using Kkt::IDevice::m_fnNumberOfRegistrations;
    using Kkt::IDevice::m_fnRegistrationsRemaining;
    using Kkt::IDevice::m_shiftStateName;
    using Kkt::IDevice::m_fnOfdTimeout;
    using Kkt::IDevice::clearTasks;
    // The answer code of registers built from settings without "answer_code"
    // (the editor's JSON carries no test keys).
    static inline int forcedAnswerCode = 0;
    // The shift state every register of the family reports; with
    // `shiftFollowsTasks` an opening or closing that answers 0 sets it, as
    // the register's next status would (registers built later start there).
    static inline QString shiftState;
    static inline bool shiftFollowsTasks = false;
    // The bodies of the custom tasks it ran.
    QList<QJsonValue> customBodies;
    void taskExecute(const QSharedPointer<Kkt::ITask> &task) override
    {
        if (auto *custom = dynamic_cast<Kkt::CustomTask *>(task.get()); custom && !scanTasks.contains(task))
            customBodies << custom->body;
        lastTask = task;
        const QString name = task->getNameTask();
        if (shiftFollowsTasks && answers.value(name, defaultAnswer).errorCode == 0
            && (name == QLatin1String("OpenShift") || name == QLatin1String("CloseShift"))) {
            shiftState = name == QLatin1String("OpenShift") ? QStringLiteral("opened") : QStringLiteral("closed");
            m_shiftStateName = shiftState;
        }
        kkttest::FakeKktDevice::taskExecute(task);
    }
    QSharedPointer<Kkt::ITask> lastTask;
};

// Registers the fake as the "ostrel" family for the life of the object.
struct FakeFamily
{
    FakeFamily()
    {
        Kkt::DeviceFamilies::add({QStringLiteral("ostrel"), Kkt::DeviceFamilies::Mock::Any,
                                  [](const QJsonObject &settings) -> Kkt::IDevice * { return new TestKkt(settings); }});
    }
    ~FakeFamily() { Kkt::DeviceFamilies::removeAdded(); }
};

inline TestKkt *testKkt(Kkt::IDevice *device)
{
    return dynamic_cast<TestKkt *>(device);
}

// One `kkt` row.
inline bool insertKktRow(const QSqlDatabase &db, const QString &uuid, const QString &name, const QVariant &terminalUserId,
                         const QString &type = QStringLiteral("ostrel"), const QJsonObject &data = {},
                         int legalEntityId = 0, int fiscalUserId = 0, const QVariant &deletedAt = QVariant())
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO kkt (uuid, terminal_user_id, type, name, data, legal_entity_id, "
                             "fiscal_user_id, created_at, updated_at, deleted_at, not_sent_count) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, 100, 100, ?, 0)"));
    for (const QVariant &v : {QVariant(uuid), terminalUserId, QVariant(type), QVariant(name),
                              QVariant(QString::fromUtf8(QJsonDocument(data).toJson())), QVariant(legalEntityId),
                              QVariant(fiscalUserId), deletedAt})
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning("kkt row: %s", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

inline int count(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

inline QSqlRecord firstRow(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return QSqlRecord();
    return q.record();
}

// The message of a failed future of either exception family; "<ok>" when it
// succeeded, "<not finished>" when it did not finish in time.
template<typename T>
QString failureOf(const QFuture<T> &future)
{
    if (!testsupport::waitForFinished(future))
        return QStringLiteral("<not finished>");
    try {
        QFuture<T>(future).waitForFinished();
    } catch (const AppException &e) {
        return e.message();
    } catch (const KktPrintingShared::AppException &e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("<other>");
    }
    return QStringLiteral("<ok>");
}

} // namespace kktlisttest
