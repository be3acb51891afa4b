#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "entities/baseentity.h"

namespace Kkt {

class IDevice;

// The stored and uploaded form of one fiscal register: a row of `kkt` and
// the body of its "kkt" outbox record. Values are bound (rowValues); the
// text form (toRow) doubles single quotes inside its literals. The row keeps
// the register's secrets; the uploaded body (toJson) holds them masked.
class SyncKktDevice : public SyncEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("kkt");

    SyncKktDevice() = default;

    // The settings keys that hold a secret: every password and token key
    // and "private_key".
    static bool isSecretSetting(const QString &key);
    // The settings with every secret masked, as they are uploaded.
    static QJsonObject maskedSettings(const QJsonObject &settings);
    // The received settings with each masked secret replaced by the stored
    // one, so that a received row never overwrites a secret with its mask.
    static QJsonObject withStoredSecrets(const QJsonObject &received, const QJsonObject &stored);

    // Copies the 29 row values of the device.
    void fromIKktDevice(const IDevice *device);

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return !uuid.isEmpty(); }
    QStringList columns() const override;
    QString toRow() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;
    QVariantList rowValues() const override;

    int terminal_user_id = 0;
    int legal_entity_id = 0;
    int fiscal_user_id = 0;
    QString name;
    QString type;
    QJsonObject data;
    QString configuration_version;
    QString serial_number;
    QString model_name;
    QString ffd_version;
    QString fn_number;
    qint64 fn_validity_date = 0;
    QString fn_version;
    QString organization_name;
    QString organization_inn;
    QString organization_address;
    QString registration_number;
    QString ofd_name;
    QJsonArray taxation_types;
    qint64 last_success_connection_at = 0;
    qint64 not_sent_first_doc_number = 0;
    qint64 not_sent_count = 0;
    QString network_error;
    QString ofd_error;
    QString fn_error;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
};

} // namespace Kkt
