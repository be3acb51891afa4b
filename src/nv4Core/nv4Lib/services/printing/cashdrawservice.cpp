#include "cashdrawservice.h"

#include <QFuture>
#include <QSharedPointer>

#include "kkt/device/idevice.h"
#include "kkt/device/ifactory.h"
#include "kkt/printing/baseprintfactory.h"
#include "kkt/printing/iprinterdevice.h"
#include "kkt/printing/sposprinter.h"
#include "kkt/tasks/tasks.h"
#include "services/kkt/kktabstractservice.h"
#include "services/logs/logger.h"
#include "services/printing/iprintservice.h"
#include "shared/ownerlink.h"

int CashdrawModel::rowCount(const QModelIndex &) const
{
    return int(m_devices.size());
}

QVariant CashdrawModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_devices.size())
        return {};
    const CashdrawDevice &d = m_devices.at(index.row());
    switch (role) {
    case TypeRole:
        return d.type;
    case NameRole:
        return d.name;
    case UuidRole:
        return d.uuid;
    default:
        return {};
    }
}

QHash<int, QByteArray> CashdrawModel::roleNames() const
{
    return {{TypeRole, "type"}, {NameRole, "name"}, {UuidRole, "uuid"}};
}

CashdrawDevice CashdrawModel::at(int row) const
{
    return m_devices.at(row);
}

void CashdrawModel::append(const CashdrawDevice &device)
{
    const int n = int(m_devices.size());
    beginInsertRows(QModelIndex(), n, n);
    m_devices.append(device);
    endInsertRows();
}

void CashdrawModel::clear()
{
    beginResetModel();
    m_devices.clear();
    endResetModel();
}

CashdrawService::CashdrawService(Kkt::AbstractService *kkt, Printing::IPrintService *print, QObject *parent)
    : ICashdrawService(parent)
    , m_kkts(kkt ? kkt->getKktFactory() : nullptr)
    , m_printers(print ? print->getPrintFactory() : nullptr)
{
    if (m_kkts) {
        connect(m_kkts, &QAbstractItemModel::modelReset, this, &CashdrawService::updateModel);
        connect(m_kkts, &QAbstractItemModel::rowsInserted, this, &CashdrawService::updateModel);
        connect(m_kkts, &QAbstractItemModel::rowsRemoved, this, &CashdrawService::updateModel);
        connect(m_kkts, &QAbstractItemModel::dataChanged, this, &CashdrawService::updateModel);
    }
    if (m_printers) {
        connect(m_printers, &QAbstractItemModel::modelReset, this, &CashdrawService::updateModel);
        connect(m_printers, &QAbstractItemModel::dataChanged, this, &CashdrawService::updateModel);
        connect(m_printers, &QAbstractItemModel::rowsInserted, this, &CashdrawService::updateModel);
        connect(m_printers, &QAbstractItemModel::rowsRemoved, this, &CashdrawService::updateModel);
    }
}

void CashdrawService::run() {}

void CashdrawService::stop()
{
    m_model.clear();
}

void CashdrawService::updateModel()
{
    m_model.clear();
    if (m_kkts) {
        for (int i = 0; i < m_kkts->rowCount(); ++i) {
            const Kkt::IDevice *device = m_kkts->kkt(i);
            if (device && device->isHaveCashdraw)
                m_model.append({QStringLiteral("kkt"), device->kktName(), device->uuid});
        }
    }
    if (m_printers) {
        for (int i = 0; i < m_printers->rowCount(); ++i) {
            Printing::IPrinterDevice *printer = m_printers->at(i);
            if (qobject_cast<Printing::SPosPrinter *>(printer) && (printer->actions() & Printing::IPrinterDevice::Cashdrawer))
                m_model.append({QStringLiteral("printer"), printer->name, printer->uuid});
        }
    }
}

void CashdrawService::open(int row, QJSValue cb)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const CashdrawDevice drawer = m_model.at(row);
    NV_LOG_DEBUG("[CASHDRAW] op=open type=" << drawer.type << " uuid=" << drawer.uuid);
    if (drawer.type == QLatin1String("kkt")) {
        Kkt::IDevice *device = m_kkts ? m_kkts->byUuid(drawer.uuid) : nullptr;
        if (!device)
            return;
        auto task = QSharedPointer<Kkt::OpenCashDrawTask>::create();
        onFailedOn(this, thenOn(this, device->addTask(task, false), [cb](const Kkt::IDevice::PromiseAnswer &answer) mutable {
                cb.call({QJSValue(answer.errorCode != 0)});
            }), [cb]() mutable { cb.call({QJSValue(true)}); });
    } else if (drawer.type == QLatin1String("printer")) {
        Printing::IPrinterDevice *printer = m_printers ? m_printers->byUuid(drawer.uuid) : nullptr;
        if (!printer)
            return;
        onFailedOn(this, thenOn(this, printer->openCashdrawerAsync(), [cb](bool opened) mutable {
                if (opened)
                    cb.call();
                else
                    cb.call({QJSValue(true)});
            }), [cb]() mutable { cb.call({QJSValue(true)}); });
    }
}

void CashdrawService::open(const QString &uuid)
{
    NV_LOG_DEBUG("[CASHDRAW] op=open uuid=" << uuid);
    Kkt::IDevice *device = m_kkts ? m_kkts->byUuid(uuid) : nullptr;
    if (!device)
        return;
    auto task = QSharedPointer<Kkt::OpenCashDrawTask>::create();
    thenOn(this, device->addTask(task, false), [](const Kkt::IDevice::PromiseAnswer &answer) {
        if (answer.errorCode != 0)
            NV_LOG_CRITICAL("[CASHDRAW] op=open status=error reason=" << answer.error);
    });
}
