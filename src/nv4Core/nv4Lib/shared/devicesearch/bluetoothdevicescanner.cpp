#include "bluetoothdevicescanner.h"

#include "services/logs/logger.h"

BluetoothDeviceScanner::BluetoothDeviceScanner(QObject *parent)
    : QObject(parent)
{
    connect(&m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            &BluetoothDeviceScanner::deviceDiscovered);
    connect(&m_agent, &QBluetoothDeviceDiscoveryAgent::finished, this, &BluetoothDeviceScanner::finished,
            Qt::DirectConnection);
    // No adapter, or one switched off: the search is over.
    connect(&m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
            [this](QBluetoothDeviceDiscoveryAgent::Error error) {
                NV_LOG_DEBUG("[NETWORK] op=bluetooth status=error error=" << int(error)
                                                                          << " msg=" << m_agent.errorString());
                Q_EMIT finished();
            });
}

void BluetoothDeviceScanner::start()
{
    m_agent.start(QBluetoothDeviceDiscoveryAgent::supportedDiscoveryMethods());
}

void BluetoothDeviceScanner::stop()
{
    m_agent.stop();
}

void BluetoothDeviceScanner::deviceDiscovered(QBluetoothDeviceInfo deviceInfo)
{
    Q_EMIT newDevice(m_typer.getInfoBluetooth(deviceInfo.address().toString()));
}
