/*
 * Checks the value helpers and the copy behaviour that SyncEntityV2 and SyncEntityV3 give to the
 * records built on them. Two small structs with stubbed overrides make the bases usable as objects
 * without a database. The helpers share one rule, that zero and empty text become NULL, and differ
 * in the output form: SQL text, JSON or a bound value.
 */
#include <QTest>

#include "entities/baseentity.h"
#include "entities/syncentityv2.h"

namespace {
// The stubs return empty results because the tests use just the inherited helpers and fields;
// isValid() follows the uuid.
struct V2 : SyncEntityV2
{
    QString tableName() const override { return QStringLiteral("v2"); }
    void fromRow(const QSqlRecord &) override {}
    bool isValid() const override { return !uuid.isEmpty(); }
    QStringList columns() const override { return {}; }
    QString toRow() const override { return {}; }
    QJsonObject toJson() const override { return {}; }
    void fromJson(const QJsonObject &) override {}
    QJsonObject changedToJson() const override { return {}; }
    QVariantList rowValues() const override { return {}; }
};

// Differs from V2 in its base, whose created_at and updated_at hold text and not numbers.
struct V3 : SyncEntityV3
{
    QString tableName() const override { return QStringLiteral("v3"); }
    void fromRow(const QSqlRecord &) override {}
    bool isValid() const override { return !uuid.isEmpty(); }
    QStringList columns() const override { return {}; }
    QString toRow() const override { return {}; }
    QJsonObject toJson() const override { return {}; }
    void fromJson(const QJsonObject &) override {}
    QJsonObject changedToJson() const override { return {}; }
    QVariantList rowValues() const override { return {}; }
};
} // namespace

class TstEntityBases : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowValues();
    void jsonValues();
    void escape();
    void bindValues();
    void v2DefaultsAndCopies();
    void v3Assignment();
};

void TstEntityBases::rowValues()
{
    V2 e;
    QCOMPARE(e.rowValue(qint64(0)), QStringLiteral("NULL"));
    QCOMPARE(e.rowValue(qint64(-5)), QStringLiteral("-5"));
    // This is 2^53 + 1, which a double cannot hold, so a detour through floating point would
    // change the last digit.
    QCOMPARE(e.rowValue(qint64(9007199254740993LL)), QStringLiteral("9007199254740993"));
    QCOMPARE(e.rowValue(QString()), QStringLiteral("NULL"));
    QCOMPARE(e.rowValue(QStringLiteral("")), QStringLiteral("NULL"));
    QCOMPARE(e.rowValue(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    // A blank is not empty: it is kept and quoted, not turned into NULL.
    QCOMPARE(e.rowValue(QStringLiteral(" ")), QStringLiteral("' '"));
}

void TstEntityBases::jsonValues()
{
    V3 e;
    QVERIFY(e.jsonValue(qint64(0)).isNull());
    // 2^32 would become 0 if cut to 32 bits, and toInteger() reads it back without going through a
    // double.
    QCOMPARE(e.jsonValue(qint64(4294967296LL)).toInteger(), 4294967296LL);
    QVERIFY(e.jsonValue(QString()).isNull());
    QVERIFY(e.jsonValue(QStringLiteral("")).isNull());
    QCOMPARE(e.jsonValue(QStringLiteral(" ")).toString(), QStringLiteral(" "));
}

// Doubles the quotes inside the text but adds none around it; rowValue() returns the enclosed
// form.
void TstEntityBases::escape()
{
    V2 e;
    QCOMPARE(e.escapeSql(QStringLiteral("plain")), QStringLiteral("plain"));
    QCOMPARE(e.escapeSql(QStringLiteral("'")), QStringLiteral("''"));
    QCOMPARE(e.escapeSql(QStringLiteral("a'b'c")), QStringLiteral("a''b''c"));
}

void TstEntityBases::bindValues()
{
    V2 e;
    QVERIFY(e.bindValue(qint64(0)).isNull());
    QCOMPARE(e.bindValue(qint64(7)).toLongLong(), 7);
    QVERIFY(e.bindValue(QString()).isNull());
    // A bound value is never parsed as SQL, so the quote stays single here, unlike in rowValue().
    QCOMPARE(e.bindValue(QStringLiteral("O'Brien")).toString(), QStringLiteral("O'Brien"));
}

void TstEntityBases::v2DefaultsAndCopies()
{
    V2 e;
    QCOMPARE(e.created_at, 0);
    QCOMPARE(e.updated_at, 0);
    QCOMPARE(e.changedMask, quint64(0));
    QVERIFY(!e.isValid());

    e.uuid = QStringLiteral("u-1");
    e.created_at = 5000000000LL;
    e.updated_at = 6000000000LL;
    // Sets bit 63 and bit 0, so a copy through a 32-bit type would lose the top bit and leave 1.
    e.changedMask = 0x8000000000000001ULL;
    V2 copy(e);
    QCOMPARE(copy.uuid, e.uuid);
    QCOMPARE(copy.created_at, e.created_at);
    QCOMPARE(copy.updated_at, e.updated_at);
    QCOMPARE(copy.changedMask, e.changedMask);

    V2 assigned;
    assigned = e;
    QCOMPARE(assigned.changedMask, e.changedMask);
    QCOMPARE(assigned.updated_at, e.updated_at);
}

void TstEntityBases::v3Assignment()
{
    V3 a;
    a.uuid = QStringLiteral("u");
    a.created_at = QStringLiteral("2024-01-01 10:00:00");
    a.updated_at = QStringLiteral("2024-01-02 10:00:00");
    a.changedMask = 6;
    V3 b;
    b = a;
    QCOMPARE(b.uuid, a.uuid);
    QCOMPARE(b.created_at, a.created_at);
    QCOMPARE(b.updated_at, a.updated_at);
    QCOMPARE(b.changedMask, quint64(6));
    // Without a value the V3 time is an empty string, where V2 has 0.
    QCOMPARE(V3().created_at, QString());
}

QTEST_GUILESS_MAIN(TstEntityBases)
#include "tst_entitybases.moc"
