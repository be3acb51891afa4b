#pragma once

#include <QFuture>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include "kkt/printing/iprinterdevice.h"
#include "kkt/tasks/itask.h"

namespace Kkt {
class IDevice;
class IFactory;
} // namespace Kkt

namespace Printing {

// A fiscal register used as a printer ("kkt"): each document goes to the
// register named by "kkt_uuid" as a print task (the whole document as one
// image, or its primitives as the register's own print items, "type_print"
// "image" or "text"; an alcohol receipt always as an image), and is reported
// when the register reports that task. The register is found in the
// register list and kept by a guarded pointer; when the list has replaced
// or removed it, the printer looks it up again by uuid. A document sent to
// the register ends with the register's answer, whatever happens to the
// printer list meanwhile (hasDocumentsOut keeps the printer until then);
// every failure carries its reason. Lives on the GUI thread.
class KktPrinter : public IPrinterDevice
{
    Q_OBJECT
public:
    KktPrinter(const QJsonObject &json, Kkt::IFactory *kktFactory, QObject *parent = nullptr);
    // Reports the documents still with the register as failed: their
    // register's answer is not known here.
    ~KktPrinter() override;

    int actions() const override;
    bool hasDocumentsOut() const override { return !pending.isEmpty(); }
    bool isShared() const override;
    void print(QSharedPointer<Printing::AbstractPrintableDocument> doc) override;
    // Queues the drawer task on the register and returns at once: false
    // when no register has that uuid.
    bool openCashdrawer() override;
    // The register's answer to the drawer task (false without a register).
    QFuture<bool> openCashdrawerAsync() override;

    // Listens to the register's reports of its tasks (nothing for null).
    void connectKkt(Kkt::IDevice *kkt);
    // The register bound now, if any.
    Kkt::IDevice *boundKkt() const { return kkt; }

    const QString kktUuid;
    const QString typePrint;

private Q_SLOTS:
    void onKKTTaskExecuted(QSharedPointer<Kkt::ITask> task, QJsonDocument answerValue, int errorCode,
                           QString error);

private:
    // The register of kktUuid as the list holds it now; binds it.
    Kkt::IDevice *lookUpKkt();
    void printAs(QSharedPointer<Printing::AbstractPrintableDocument> doc, bool asJson);
    // Reports the document of `task` once; a failure carries the register's
    // own words as its reason (its code when it gave none).
    void finishTask(const QSharedPointer<Kkt::ITask> &task, int errorCode, const QString &error);
    // Reports a document that never reached the register, with the reason.
    void refuse(const QSharedPointer<Printing::AbstractPrintableDocument> &doc, const QString &reason);
    // The reason of a document whose register's answer will not be known.
    static QString noAnswerText();

    Kkt::IFactory *kktFactory = nullptr;
    QPointer<Kkt::IDevice> kkt;
    QHash<QSharedPointer<Kkt::ITask>, QSharedPointer<Printing::AbstractPrintableDocument>> pending;
};

} // namespace Printing
