#pragma once

#include <QJsonObject>
#include <QString>

#include "entities/baseentity.h"

namespace Printing {

class IPrinterDevice;

// The stored and uploaded form of one printer: a row of `printer` and the
// body of its "printer" outbox record. The settings travel as indented JSON
// text, in the row and in the outbox body alike. Values are bound
// (rowValues); the text form (toRow) doubles single quotes inside its
// literals.
class SyncPrinterDevice : public SyncEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("printer");

    SyncPrinterDevice() = default;

    // Copies the row values of a live printer.
    void fromIPrinterDevice(const IPrinterDevice *device);

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return !uuid.isEmpty(); }
    QStringList columns() const override;
    QString toRow() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;
    QVariantList rowValues() const override;

    qint32 terminal_user_id = 0;
    QString type;
    QString name;
    QJsonObject data;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};

// A reduced view of the same table, without owner and type, with the
// settings kept as the stored text. Nothing reads rows into it.
class PrinterDevice : public SyncEntity
{
public:
    PrinterDevice() = default;

    QString tableName() const override { return SyncPrinterDevice::staticTableName; }
    void fromRow(const QSqlRecord &) override {}
    bool isValid() const override { return !uuid.isEmpty(); }
    QStringList columns() const override;
    QString toRow() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &) override {}
    QVariantList rowValues() const override;

    QString name;
    QString data;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};

} // namespace Printing
