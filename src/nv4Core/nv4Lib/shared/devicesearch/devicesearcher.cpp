#include "devicesearcher.h"

#include <QJsonArray>
#include <QNetworkInterface>
#include <QThreadPool>

#include "networkdevicescanner.h"

DeviceSearcher::DeviceSearcher(QObject *parent)
    : QObject(parent)
    , m_ports(DeviceTyped::allPorts())
    , m_scannerCount(qMax(1, QThreadPool::globalInstance()->maxThreadCount()))
{
    connect(&m_bluetooth, &BluetoothDeviceScanner::newDevice, this, &DeviceSearcher::deviceSearched,
            Qt::DirectConnection);
    connect(this, &DeviceSearcher::started, &m_bluetooth, &BluetoothDeviceScanner::start);
}

DeviceSearcher::~DeviceSearcher()
{
    // The scanners report here: they stop and go first.
    for (NetworkDeviceScanner *scanner : std::as_const(m_scanners)) {
        scanner->disconnect(this);
        scanner->stop();
        delete scanner;
    }
    m_scanners.clear();
}

void DeviceSearcher::setRangeIP()
{
    m_addresses.clear();
    const QJsonArray networks = m_interfaces ? NetworkUtils::selectNetworkParams(*m_interfaces)
                                             : NetworkUtils::selectNetworkParams();
    for (const QJsonValue &value : networks) {
        const QJsonObject network = value.toObject();
        const QString ip = network.value(QStringLiteral("ip")).toString();
        const QString mask = network.value(QStringLiteral("mask")).toString();
        const quint32 first = QHostAddress(NetworkUtils::getNetworkAddress(ip, mask)).toIPv4Address();
        const quint32 last = first | ~QHostAddress(mask).toIPv4Address();
        const quint64 count = qMin<quint64>(quint64(last) - first + 1, maxAddressesPerNetwork);
        for (quint64 i = 0; i < count; ++i)
            m_addresses.append(QHostAddress(quint32(first + i)));
    }
}

QList<QHostAddress> DeviceSearcher::sliceAddresses(int from, int to) const
{
    const int end = qMin(to, int(m_addresses.size()));
    if (from < 0 || from >= end)
        return {};
    return m_addresses.mid(from, end - from);
}

void DeviceSearcher::start()
{
    setRangeIP();
    if (m_addresses.isEmpty())
        return;
    const int chunk = int((m_addresses.size() + m_scannerCount - 1) / m_scannerCount);
    m_finishedScanners = 0;
    QList<NetworkDeviceScanner *> run;
    for (int i = 0; i < m_scannerCount; ++i) {
        auto *scanner = new NetworkDeviceScanner(sliceAddresses(i * chunk, i * chunk + chunk), m_ports, this);
        scanner->setTimeout(m_probeTimeout);
        m_scanners.append(scanner);
        run.append(scanner);
        connect(scanner, &NetworkDeviceScanner::newDevice, this, &DeviceSearcher::deviceSearched,
                Qt::DirectConnection);
        connect(scanner, &NetworkDeviceScanner::finished, this, &DeviceSearcher::onScannerFinished,
                Qt::DirectConnection);
    }
    for (NetworkDeviceScanner *scanner : std::as_const(run))
        scanner->start();
    m_started = true;
    Q_EMIT started();
    Q_EMIT isStartChanged();
}

void DeviceSearcher::onScannerFinished()
{
    ++m_finishedScanners;
    if (m_finishedScanners == m_scannerCount)
        Q_EMIT finished();
}

void DeviceSearcher::stop()
{
    if (!m_started)
        return;
    m_bluetooth.stop();
    for (NetworkDeviceScanner *scanner : std::as_const(m_scanners)) {
        scanner->disconnect(this);
        scanner->stop();
        // A scanner may be the one whose signal led here.
        scanner->deleteLater();
    }
    m_scanners.clear();
    m_addresses.clear();
    m_started = false;
    Q_EMIT stopped();
    Q_EMIT isStartChanged();
}

QHostAddress DeviceSearcher::filterLocal(const QList<QHostAddress> &list) const
{
    for (const QHostAddress &address : list) {
        if (address.toString().contains(QLatin1String("192.168")))
            return address;
    }
    return QHostAddress();
}

QString DeviceSearcher::rangeLocal()
{
    const QHostAddress local = filterLocal(QNetworkInterface::allAddresses());
    if (local.isNull())
        return QString();
    QStringList parts = local.toString().split(QLatin1Char('.'));
    parts.last() = QStringLiteral("0");
    const QString low = parts.join(QLatin1Char('.'));
    parts.last() = QStringLiteral("255");
    return low + QLatin1Char('-') + parts.join(QLatin1Char('.'));
}
