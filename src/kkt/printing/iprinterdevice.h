#pragma once

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "kkt/printing/abstractprintabledocument.h"
#include "kkt/printing/primitives.h"

namespace Printing {

// One configured printer (network receipt or label printer, operating-system
// printer, or a register used as a printer): its `printer` row, the routing
// flags that say which documents it takes, the kitchen departments it serves
// and the state of its print queue. Lives on the GUI thread.
class IPrinterDevice : public QObject
{
    Q_OBJECT
public:
    enum Action : int {
        NoAction = 0,
        Cashdrawer = 1,
    };

    explicit IPrinterDevice(QObject *parent = nullptr);
    // Type, name and the whole object as data; the routing keys of the object
    // ("for_predcheck", "for_department" with "dapartment_ids",
    // "for_x_report", "for_acquring", "for_fake_fiscal", "for_egais"; each a
    // JSON boolean) set the routing flags.
    IPrinterDevice(const QJsonObject &json, QObject *parent = nullptr);
    ~IPrinterDevice() override = default;

    static const QString staticTableName;

    // --- the printer's own behaviour ---------------------------------------
    virtual int actions() const = 0;
    // True when the printer belongs to every terminal.
    virtual bool isShared() const;
    // Rows ("key", "value", optional "colorText") of the printer's card.
    virtual QJsonArray info() const;
    // Starts printing; the outcome comes later through printingFinished.
    virtual void print(QSharedPointer<Printing::AbstractPrintableDocument> doc) = 0;
    // Starts opening the cash drawer and returns at once.
    virtual bool openCashdrawer() = 0;
    virtual int getStatus();
    // Opens the cash drawer without blocking the caller; the future tells
    // whether the printer took the command. Here false at once: the printer
    // has no drawer.
    virtual QFuture<bool> openCashdrawerAsync();
    // Where the printer is reached, for messages ("host:port" of a network
    // printer); empty when it has no address of its own.
    virtual QString address() const;

    // Whether documents it has started are still to be reported (a register
    // printing them): a list that drops the printer keeps it until they
    // are, so that each ends with the printer's own outcome.
    virtual bool hasDocumentsOut() const { return false; }

    // Why the document now being reported as not printed failed, in the
    // program's words ("соединение отклонено", ...); set only while
    // printingFinished(doc, false) is emitted, empty when the printer gives
    // no reason.
    QString failureReason() const { return m_failureReason; }

    // --- routing ----------------------------------------------------------------
    // The flags hold every bit of the document's type; a kitchen ticket also
    // needs its department among the printer's departments.
    bool canHandleDocument(QSharedPointer<Printing::AbstractPrintableDocument> doc) const;
    bool docTypeBitCheck(Printing::DocType type) const;
    void setDocType(const Printing::DocType &type);
    void addDocType(const Printing::DocTypes &types);
    Printing::DocTypes docTypes() const { return m_docTypes; }
    QSet<int> departments() const { return m_departments; }

    // --- actions ------------------------------------------------------------------
    // 1 for exactly "cashdrawer", else 0.
    static int actionFromString(const QString &text);
    // {"cashdrawer": whether the printer drives a cash drawer}.
    QJsonObject jsonActions() const;

    // --- record -------------------------------------------------------------------
    QString tableName() const { return staticTableName; }
    bool isValid() const { return !uuid.isEmpty(); }
    // "uuid", "terminal_user_id", "type", "name", "data", "created_at",
    // "updated_at", "deleted_at".
    static const QStringList &columns();
    // The values of columns() in order, to be bound to a statement: no owner
    // and no deletion are NULL, "data" its indented JSON text.
    QVariantList toRow() const;
    // Reads every column by name; a NULL or missing number gives 0, a "data"
    // text that does not parse an empty object. Routing flags stay as they are.
    void fromRow(const QSqlRecord &record);
    QJsonObject toJson() const;
    // "data" must be a JSON object (a text gives an empty one). Routing
    // flags stay as they are.
    void fromJson(const QJsonObject &json);

    // A value bound as NULL when 0 or empty.
    static QVariant rowValue(qint64 value);
    static QVariant rowValue(const QString &value);
    // A JSON null when 0 or empty.
    static QJsonValue jsonValue(qint64 value);
    static QJsonValue jsonValue(const QString &value);

    qint32 terminal_user_id = 0;
    // "pos", "zpl", "system" or "kkt".
    QString type;
    QString name;
    QJsonObject data;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
    QString uuid;

Q_SIGNALS:
    void changed(bool needSave);
    void error(QString errorMessage);
    void printingFinished(QSharedPointer<Printing::AbstractPrintableDocument> doc, bool ok);

protected:
    // 0 after construction, 2 while a job runs or documents wait, 1 once the
    // last job has ended; the concrete printers set it.
    int status = 0;
    // See failureReason(); the printer sets it around its printingFinished.
    QString m_failureReason;

private:
    Printing::DocTypes m_docTypes = Printing::DocCommon;
    QSet<int> m_departments;
};

} // namespace Printing
