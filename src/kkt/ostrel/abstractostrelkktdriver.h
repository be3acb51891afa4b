#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <atomic>

// A way of reaching an OSTREL register: it takes JSON tasks in the maker's
// published task format and answers each with the driver's reply, error code
// and error text. At most one connect, disconnect or task runs at a time.
class AbstractOstrelKktDriver : public QObject
{
    Q_OBJECT
public:
    struct OstrelAnswer
    {
        QString answer;    // the reply JSON; null when the driver did not process the task
        int errorCode = 0; // the driver's last error code; 0 is success
        QString error;     // the driver's text for that code
        // The library's call broke off (threw) after it had the task: the
        // register may have done the command.
        bool outcomeUnknown = false;
        // Non-zero when the call had not returned within its limit: this
        // answer stands for it, and what the call brings when it returns
        // comes later under this id (OstrelKkt_Driver::lateAnswer).
        quint64 lateCallId = 0;
    };

    explicit AbstractOstrelKktDriver(QObject *parent = nullptr);
    ~AbstractOstrelKktDriver() override;

    virtual void ostrelConnect() = 0;
    virtual void ostrelDisconnect() = 0;
    // Never throws: a refusal is a future failed with KktException -8.
    virtual QFuture<OstrelAnswer> execTask(const QString &task) = 0;
    virtual bool connected() = 0;
    bool isBusy() const { return busy.load(); }

    const QString deviceInfoTask = QStringLiteral("{\"type\":\"getDeviceInfo\"}");
    const QString deviceStatusTask = QStringLiteral("{\"type\":\"getDeviceStatus\"}");

signals:
    void connectStateChanged(bool connected);
    void taskExecuted(QString task, QString answer, int errorCode, QString error);
    void busyChanged(bool busy);
    void error(QString error);

protected:
    // Sets the flag when it was clear; false when the transport is busy.
    bool tryTakeBusy();
    // A future already failed with KktException -8 (busy).
    static QFuture<OstrelAnswer> busyRefusal();

    std::atomic<bool> busy{false};
};

Q_DECLARE_METATYPE(AbstractOstrelKktDriver::OstrelAnswer)
