#pragma once

#include <QAbstractListModel>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPromise>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include "kkt/printing/abstractprintabledocument.h"
#include "kkt/printing/iprinterdevice.h"

namespace Kkt {
class IFactory;
} // namespace Kkt

namespace Printing {

// The printers as the rest of the system asks for them.
class IPrintFactory : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Whether some printer takes the document / drives a cash drawer.
    Q_INVOKABLE virtual bool canPrintDoc(QSharedPointer<Printing::AbstractPrintableDocument> doc) const = 0;
    Q_INVOKABLE virtual bool canOpenCashdraw() const = 0;

    // The printer of exactly that uuid; null when none.
    virtual IPrinterDevice *byUuid(const QString &uuid) const = 0;
    // Its row; -1 when absent.
    virtual int indexOf(const QString &uuid) const = 0;
    // The printer at a row; null outside the list.
    virtual IPrinterDevice *at(int row) const = 0;
};

// A printer that did not print a document: its name, its address (empty
// when it has none) and the reason in the program's words (empty when the
// printer gave none).
struct PrinterFailure
{
    QString printer;
    QString address;
    QString reason;

    bool operator==(const PrinterFailure &other) const
    {
        return printer == other.printer && address == other.address && reason == other.reason;
    }
};

// One document's outcome over the printers it went to: ok when every one
// printed it (false when none took it), the printers that failed, and the
// uuids of those that printed it, in the order they reported.
struct PrintOutcome
{
    bool ok = false;
    QList<PrinterFailure> failures;
    QStringList printed;
};

// The outcome of one document on the printers it went to.
struct PrintTaskInspector
{
    enum ETaskState : int { Started = 0, Succeeded = 1, Failed = 2 };

    // The caller's future comes from it; finished by tryFinish.
    QSharedPointer<QPromise<PrintOutcome>> promise;
    QMap<IPrinterDevice *, ETaskState> states;
    // The printers that failed, in the order they reported.
    QList<PrinterFailure> failures;
    // The uuids of the printers that printed, in the order they reported.
    QStringList printed;

    void printtingStarted(IPrinterDevice *device) { states.insert(device, Started); }
    // Only a printer started for the document counts; a failed one is
    // recorded with its reason.
    void printtingFinished(IPrinterDevice *device, bool ok);
    bool isEmpty() const { return states.isEmpty(); }
    bool allOk() const;
    // Once no printer is still at work: gives the promise allOk() and
    // finishes it; true then.
    bool tryFinish();
    // Ends the promise with `ok` whatever the printers do.
    void finishNow(bool ok);
};

// The printer list without its storage: the printers in row order as a list
// model, the printer built for a printer JSON by its "type", the routing of
// a document to every printer whose flags take it with one outcome for the
// caller, the cash drawers, and insert-or-update and removal for the printer
// editor. A subclass loads and stores the rows.
//
// Everything runs on the list's thread (the GUI thread). The list owns its
// printers: a printer replaced or removed is deleted once its replacement
// has taken its row (or its row is gone), and reports the documents it still
// had as failed, so every routing future resolves. A printer whose documents
// are still out with a register (hasDocumentsOut) stays, out of the list,
// until it has reported them with the register's outcome; documents printed
// after the change go to the printers listed then.
class BasePrintFactory : public IPrintFactory
{
    Q_OBJECT
public:
    enum Roles : int {
        UuidRole = Qt::UserRole + 1,
        NameRole,
        TypeRole,
        JsonDataRole,
        ActionsRole,
        InfoRole,
    };

    explicit BasePrintFactory(Kkt::IFactory *kktFactory, QObject *parent = nullptr);
    // Resolves the documents still out as failed and deletes the printers.
    ~BasePrintFactory() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool canPrintDoc(QSharedPointer<Printing::AbstractPrintableDocument> doc) const override;
    bool canOpenCashdraw() const override;
    IPrinterDevice *byUuid(const QString &uuid) const override;
    int indexOf(const QString &uuid) const override;
    IPrinterDevice *at(int row) const override;

    void setTerminalUserId(int id) { terminalUserId = id; }
    QList<IPrinterDevice *> getList() const { return devices; }
    Kkt::IFactory *kktList() const { return kktFactory; }

    // A printer of the JSON's "type" ("pos", "system", "zpl", "kkt") with a
    // fresh uuid, the times now and as data the JSON without "uuid",
    // "name" and "type"; null for any other type.
    IPrinterDevice *createDevice(QJsonObject json) const;
    // Wires a printer to the list; every listed printer passes through it.
    void makeConnections(IPrinterDevice *device);

    // Adds a printer (empty "uuid") or replaces the listed one from the
    // editor's JSON. Fails with "Устройство не найдено" or "Неизвестный тип
    // устройства" (the list stays as it is).
    QFuture<IPrinterDevice *> upsert(const QJsonObject &json);
    // Removes a printer: "Устройство не найдено", or the subclass's storing.
    QFuture<void> remove(const QString &uuid);

    // --- storage, by the subclass ---
    virtual QFuture<void> update() = 0;
    // Store the new printer, then appendDevice it.
    virtual QFuture<IPrinterDevice *> upsertInsert(IPrinterDevice *device) = 0;
    // Store the replacing printer, then replaceDevice it.
    virtual QFuture<IPrinterDevice *> upsertUpdate(IPrinterDevice *device, int row) = 0;
    virtual void updateDevice(IPrinterDevice *device) = 0;
    // Store the removal (updated_at and deleted_at are set), then
    // takeDevice it.
    virtual QFuture<void> removeDevice(IPrinterDevice *device) = 0;

Q_SIGNALS:
    void error(QString message);

private Q_SLOTS:
    void onPrintingFinished(QSharedPointer<Printing::AbstractPrintableDocument> doc, bool ok);
    void deviceChanged(bool needSave);
    void deviceChanged();

public Q_SLOTS:
    // True once every printer that took the document printed it; false at
    // once when none takes it.
    QFuture<bool> printDocument(QSharedPointer<Printing::AbstractPrintableDocument> doc);
    // On that printer whatever its flags; PrintingException code 0 for an
    // unknown uuid.
    QFuture<bool> printDocument(QString uuid, QSharedPointer<Printing::AbstractPrintableDocument> doc);

public:
    // The same with the printers that failed and why, and those that
    // printed. The printers whose uuids are in `skip` are passed over: the
    // document is ok when every other printer that takes it printed it
    // (also when there is no other).
    QFuture<PrintOutcome> printDocumentOutcome(QSharedPointer<Printing::AbstractPrintableDocument> doc,
                                               const QSet<QString> &skip = {});
    QFuture<PrintOutcome> printDocumentOutcome(QString uuid, QSharedPointer<Printing::AbstractPrintableDocument> doc);

public Q_SLOTS:
    // Starts the drawer of every printer that has one; PrintingException
    // code 2 on an empty list.
    QFuture<void> openCashdrawer();

protected:
    // List changes for the subclass. Replaces the whole list (the printers
    // dropped are deleted).
    void resetDevices(const QList<IPrinterDevice *> &list);
    void appendDevice(IPrinterDevice *device);
    // Puts the printer in place of the listed one of its uuid and deletes
    // that one; false (nothing changed) when none is listed.
    bool replaceDevice(IPrinterDevice *device);
    // Takes the printer of that uuid out and deletes it; false when none.
    bool takeDevice(const QString &uuid);

    Kkt::IFactory *kktFactory = nullptr;
    int terminalUserId = 0;
    QList<IPrinterDevice *> devices;
    // Counts the list's changes other than a reload's (a printer stored,
    // replaced or removed). A reload that began before one of them may have
    // read the table before it and reads it again.
    quint64 listChanges = 0;
    QMap<Printing::AbstractPrintableDocument *, PrintTaskInspector> inspectors;

private:
    // A new collection for the document; an earlier one still pending ends
    // with false.
    PrintTaskInspector &beginCollection(Printing::AbstractPrintableDocument *doc);
    // A printer whose storing failed is deleted (the failure goes on).
    QFuture<IPrinterDevice *> dropIfNotListed(QFuture<IPrinterDevice *> stored, IPrinterDevice *device);
    void retire(IPrinterDevice *device);
    // Deletes a retired printer once it has nothing more to report.
    void releaseRetired(IPrinterDevice *device);

    // Printers out of the list that still report documents they had.
    QList<IPrinterDevice *> retired;
};

} // namespace Printing
