#pragma once

#include "baseentity.h"

// One online check of a marking code with the national marking system
// (table `chz_logs`, keyed by req_id without replacement: a second record
// with a stored req_id is refused). The record builds its own row and JSON
// forms; the base's uuid is not used.
class ChzLog : public SyncEntity
{
public:
    inline static const QString staticTableName = QStringLiteral("chz_logs");

    ChzLog() = default;
    // The code is stored without surrounding white space.
    ChzLog(const QString &req_id, const QString &req_timestamp, const QString &code,
           const QString &inst, const QString &version);
    // The same with the request time given as Unix seconds.
    ChzLog(const QString &req_id, long long req_timestamp, const QString &code,
           const QString &inst, const QString &version);
    // A copy carries the five texts; it is not marked synchronised.
    ChzLog(const ChzLog &other);
    ChzLog &operator=(const ChzLog &other) = default;
    ~ChzLog() override = default;

    QString tableName() const override { return staticTableName; }
    void fromRow(const QSqlRecord &row) override;
    bool isValid() const override { return !req_id.isEmpty(); }

    QStringList columns() const override;
    // (req_id, req_timestamp, code always quoted; inst and version NULL when
    // empty; is_sync 1 or 0), values separated by ", ".
    QString toRow() const override;
    QVariantList rowValues() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    QString req_id;
    QString req_timestamp;
    QString code;
    QString inst;
    QString version;
    bool is_sync = false;
};
