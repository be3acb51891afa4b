#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

#include <functional>

#include "kkt/printing/iprinterdevice.h"
#include "kkt/printing/tcpprintjob.h"

namespace Printing {

// A printer on the local network that takes one raw TCP connection per job
// (the receipt and the label printer). One job at a time: documents that
// arrive meanwhile wait in `queue`, oldest first, and `status` stays 2 until
// the last of them has been reported. The job's bytes are built on the
// global thread pool once the connection is open; connecting, writing, the
// waits and the pauses are socket signals and timers on the printer's
// thread. A job is printed only when the printer took every byte of it
// (TcpPrintJob). Every accepted document gets exactly one printingFinished,
// a failed one with its reason in failureReason(); a printer destroyed first
// reports its running and waiting documents as failed.
class NetworkPrinter : public IPrinterDevice
{
    Q_OBJECT
public:
    // What one job sends, built on a pool thread from the document alone.
    using PlanBuilder = std::function<TcpPrintPlan()>;

    // The result of one job.
    struct PrintAnswer
    {
        bool ok = false;
        QSharedPointer<Printing::AbstractPrintableDocument> doc;
        // Why it failed, in the program's words.
        QString reason;
    };

    NetworkPrinter(const QJsonObject &json, quint16 defaultConnectTimeoutMs, QObject *parent = nullptr);
    ~NetworkPrinter() override;

    void print(QSharedPointer<Printing::AbstractPrintableDocument> doc) override;
    // "host:port".
    QString address() const override;

    QString ip_address;
    quint16 ip_port = 0;
    // As stored; a job waits TcpPrintJob::defaultConnectTimeoutMs for the
    // connection when it is 0.
    quint16 connect_timeout_ms = 0;

protected:
    // The builder of a document's job; it must not touch the printer.
    virtual PlanBuilder planFor(QSharedPointer<Printing::AbstractPrintableDocument> doc) const = 0;
    // The name that opens the printer's log records.
    virtual QString logName() const = 0;

    // The pause after every job before its outcome is reported.
    int afterJobPauseMs = 0;
    // How long a job waits for the printer to end the connection after it
    // took every byte.
    int closeWaitMs = TcpPrintJob::defaultCloseWaitMs;
    // How long a job waits while the printer takes no byte.
    int takeTimeoutMs = TcpPrintJob::defaultTakeTimeoutMs;
    QList<QSharedPointer<Printing::AbstractPrintableDocument>> queue;

private Q_SLOTS:
    void onDocPrintFinished();

private:
    void startJob(QSharedPointer<Printing::AbstractPrintableDocument> doc);
    void onJobEnded(bool ok);
    void report(const PrintAnswer &answer);

    QSharedPointer<Printing::AbstractPrintableDocument> m_current;
    QPointer<TcpPrintJob> m_job;
    PrintAnswer m_answer;
    QTimer m_pause;
};

} // namespace Printing
