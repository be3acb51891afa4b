#include "kkt/printing/tcpprintjob.h"

#include <QDebug>
#include <QTcpSocket>

namespace Printing {

void TcpPrintPlan::append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (!steps.isEmpty() && steps.last().kind == TcpPrintStep::Write)
        steps.last().bytes.append(bytes);
    else
        steps.append(TcpPrintStep::write(bytes));
}

QByteArray TcpPrintPlan::bytes() const
{
    QByteArray all;
    for (const TcpPrintStep &step : steps)
        if (step.kind == TcpPrintStep::Write)
            all.append(step.bytes);
    return all;
}

TcpPrintJob::TcpPrintJob(const QString &host, quint16 port, int connectTimeoutMs, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
    , m_connectTimeoutMs(connectTimeoutMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TcpPrintJob::onTimer);
}

TcpPrintJob::~TcpPrintJob()
{
    finish(false);
}

void TcpPrintJob::start()
{
    if (m_phase != Phase::Idle)
        return;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &TcpPrintJob::onConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpPrintJob::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpPrintJob::onDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TcpPrintJob::onBytesWritten);
    m_phase = Phase::Connecting;
    m_timer.start(qMax(0, m_connectTimeoutMs));
    m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TcpPrintJob::run(const TcpPrintPlan &plan)
{
    if (m_done || m_running)
        return;
    if (!plan.ok) {
        finish(false);
        return;
    }
    m_running = true;
    m_steps = plan.steps;
    m_steps.append(TcpPrintStep::drain(finalDrainMs));
    if (m_phase == Phase::Open)
        next();
}

void TcpPrintJob::fail()
{
    finish(false);
}

bool TcpPrintJob::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void TcpPrintJob::onConnected()
{
    if (m_phase != Phase::Connecting)
        return;
    m_timer.stop();
    m_phase = Phase::Open;
    emit connected();
    if (m_running && m_phase == Phase::Open)
        next();
}

void TcpPrintJob::onSocketError()
{
    if (m_done || m_closing)
        return;
    qWarning().noquote() << Q_FUNC_INFO << "PosPrinter TcpSocket onError. error:" << m_socket->error()
                         << m_socket->errorString();
    finish(false);
}

void TcpPrintJob::onDisconnected()
{
    if (m_done || m_closing)
        return;
    qWarning().noquote() << Q_FUNC_INFO << "printer connection closed by the printer" << m_host << m_port;
    finish(false);
}

void TcpPrintJob::onBytesWritten()
{
    if (m_phase == Phase::Draining && m_socket->bytesToWrite() == 0) {
        m_timer.stop();
        m_phase = Phase::Open;
        next();
    }
}

void TcpPrintJob::onTimer()
{
    switch (m_phase) {
    case Phase::Connecting:
        qWarning().noquote() << Q_FUNC_INFO << "printer connection timed out" << m_host << m_port;
        finish(false);
        break;
    case Phase::Draining:
        qWarning().noquote() << Q_FUNC_INFO << "printer did not take the bytes in time" << m_host << m_port
                             << "left:" << m_socket->bytesToWrite();
        finish(false);
        break;
    case Phase::Pausing:
        m_phase = Phase::Open;
        next();
        break;
    default:
        break;
    }
}

void TcpPrintJob::next()
{
    while (!m_done && m_phase == Phase::Open) {
        if (m_steps.isEmpty()) {
            m_closing = true;
            m_socket->disconnectFromHost();
            finish(true);
            return;
        }
        const TcpPrintStep step = m_steps.takeFirst();
        switch (step.kind) {
        case TcpPrintStep::Write:
            if (!isConnected() || m_socket->write(step.bytes) != step.bytes.size()) {
                qWarning().noquote() << Q_FUNC_INFO << "write to the printer failed" << m_host << m_port;
                finish(false);
                return;
            }
            break;
        case TcpPrintStep::Drain:
            if (m_socket->bytesToWrite() > 0) {
                m_phase = Phase::Draining;
                m_timer.start(qMax(0, step.ms));
            }
            break;
        case TcpPrintStep::Pause:
            if (step.ms > 0) {
                m_phase = Phase::Pausing;
                m_timer.start(step.ms);
            }
            break;
        }
    }
}

void TcpPrintJob::finish(bool ok)
{
    if (m_done)
        return;
    m_done = true;
    m_phase = Phase::Done;
    m_timer.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        if (ok)
            m_socket->close();
        else
            m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    emit finished(ok);
}

} // namespace Printing
