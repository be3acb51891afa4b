/*
 * Sends documents to a printer one at a time and answers for each with printingFinished. print()
 * hands a document to startJob(), or queues it while another is in progress. The job's connected
 * signal has the plan built on the pool and passed back to run(); its finished signal brings
 * onJobEnded(), which stores the outcome and starts m_pause. When the pause runs out,
 * onDocPrintFinished() reports the outcome and takes the next document from the queue.
 */
#include "kkt/printing/networkprinter.h"

#include <QDebug>
#include <QFuture>

#include "shared/handoff.h"
#include "shared/ownerlink.h"

namespace Printing {

NetworkPrinter::NetworkPrinter(const QJsonObject &json, quint16 defaultConnectTimeoutMs, QObject *parent)
    : IPrinterDevice(json, parent)
    , ip_address(json.value(QLatin1String("ip_address")).toString())
    , ip_port(quint16(json.value(QLatin1String("ip_port")).toInt()))
    , connect_timeout_ms(json.contains(QLatin1String("connect_timeout_ms"))
                             ? quint16(json.value(QLatin1String("connect_timeout_ms")).toInt())
                             : defaultConnectTimeoutMs)
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &NetworkPrinter::onDocPrintFinished);
}

NetworkPrinter::~NetworkPrinter()
{
    m_pause.stop();
    if (m_job) {
        m_job->disconnect(this);
        delete m_job;
    }
    QList<QSharedPointer<Printing::AbstractPrintableDocument>> unreported = queue;
    queue.clear();
    // A job that has ended keeps its outcome: a ticket the printer took is
    // printed, whatever happens to the printer afterwards.
    const PrintAnswer ended = m_answer;
    // m_current holds the document while the job runs, m_answer during the pause after it.
    // Destroyed in the pause with two documents waiting, the printer reports one real outcome and
    // then two failures.
    if (!ended.doc && m_current)
        unreported.prepend(m_current);
    m_answer = {};
    m_current.reset();
    if (ended.doc)
        report(ended);
    const QString reason = TcpPrintJob::failureText(TcpPrintJob::Interrupted);
    for (const auto &doc : unreported)
        report({false, doc, reason});
}

QString NetworkPrinter::address() const
{
    return QStringLiteral("%1:%2").arg(ip_address).arg(ip_port);
}

void NetworkPrinter::report(const PrintAnswer &answer)
{
    // The reason is there just while the signal is emitted, so a slot has to read it in a direct
    // connection; a queued one comes too late.
    m_failureReason = answer.ok ? QString() : answer.reason;
    emit printingFinished(answer.doc, answer.ok);
    m_failureReason.clear();
}

void NetworkPrinter::print(QSharedPointer<Printing::AbstractPrintableDocument> doc)
{
    if (!doc)
        return;
    if (status == 2) {
        queue.append(doc);
        return;
    }
    status = 2;
    startJob(doc);
}

void NetworkPrinter::startJob(QSharedPointer<Printing::AbstractPrintableDocument> doc)
{
    m_current = doc;
    m_answer = {};
    auto *job = new TcpPrintJob(ip_address, ip_port, connect_timeout_ms, this);
    job->setCloseWaitMs(closeWaitMs);
    job->setTakeTimeoutMs(takeTimeoutMs);
    m_job = job;
    connect(job, &TcpPrintJob::connected, this, [this, job, doc] {
        qDebug().noquote() << logName() << "connected to printer" << ip_address << "queue.count:" << queue.size();
        const PlanBuilder build = planFor(doc);
        // The job may be gone by the time the plan is ready; the QPointer is then null and the
        // plan is dropped.
        thenOn(this, poolRun(build), [job = QPointer<TcpPrintJob>(job)](const TcpPrintPlan &plan) {
            if (job)
                job->run(plan);
        });
    });
    connect(job, &TcpPrintJob::finished, this, &NetworkPrinter::onJobEnded);
    job->start();
}

void NetworkPrinter::onJobEnded(bool ok)
{
    QString reason;
    if (m_job) {
        reason = m_job->failureText();
        m_job->disconnect(this);
        m_job->deleteLater();
        m_job = nullptr;
    }
    if (!ok)
        qWarning().noquote() << logName() << "job failed on" << name << address() << reason;
    m_answer = {ok, m_current, reason};
    m_current.reset();
    m_pause.start(qMax(0, afterJobPauseMs));
}

void NetworkPrinter::onDocPrintFinished()
{
    const PrintAnswer answer = m_answer;
    m_answer = {};
    // status is still 2 here, so a print() called from a slot of this signal appends to the queue,
    // and the check below picks it up.
    report(answer);
    if (queue.isEmpty()) {
        status = 1;
        return;
    }
    startJob(queue.takeFirst());
}

} // namespace Printing
