#pragma once

#include <QAbstractListModel>
#include <QJSValue>
#include <QList>
#include <QString>

#include "services/iservice.h"

namespace Kkt {
class AbstractService;
class IFactory;
} // namespace Kkt
namespace Printing {
class IPrintService;
class BasePrintFactory;
} // namespace Printing

// One cash drawer: on a fiscal register ("kkt") or on a receipt printer
// ("printer").
struct CashdrawDevice
{
    QString type;
    QString name;
    QString uuid;
};

// The terminal's cash drawers, registers first.
class CashdrawModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles : int {
        TypeRole = Qt::UserRole + 1,
        NameRole,
        UuidRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The drawer at the row; the row must lie inside the list.
    CashdrawDevice at(int row) const;
    void append(const CashdrawDevice &device);
    // One model reset, also when the list was empty.
    void clear();

private:
    QList<CashdrawDevice> m_devices;
};

class ICashdrawService : public IService
{
    Q_OBJECT
public:
    using IService::IService;
    // Opens the drawer of the register with that uuid.
    virtual void open(const QString &uuid) = 0;
};

// Lists the drawers of the registers and ESC/POS printers that have one
// (rebuilt whenever either list changes) and opens them. Lives on the GUI
// thread; nothing here waits for a device.
class CashdrawService : public ICashdrawService
{
    Q_OBJECT
    Q_PROPERTY(CashdrawModel *model READ model NOTIFY modelChanged)
public:
    CashdrawService(Kkt::AbstractService *kkt, Printing::IPrintService *print, QObject *parent = nullptr);

    CashdrawModel *model() { return &m_model; }
    void open(const QString &uuid) override;

Q_SIGNALS:
    void modelChanged();

private Q_SLOTS:
    void updateModel();

public Q_SLOTS:
    void run() override;
    void stop() override;
    // Opens the drawer of the model's row; cb(false) when a register opened
    // it, cb(true) when it did not, cb() when a printer took the command and
    // cb(true) when it did not. A row outside the model does nothing.
    void open(int row, QJSValue cb);

private:
    Kkt::IFactory *m_kkts = nullptr;
    Printing::BasePrintFactory *m_printers = nullptr;
    CashdrawModel m_model;
};
