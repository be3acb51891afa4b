/*
 * Writes two records in turn to an EnvVariable and checks whether the second write fires
 * changed(). Each table row names a kind of record and one edit to it; equality() builds the first
 * record, takes an edited copy through the changed() helper and hands both to emissions(), which
 * returns the signal count. The row strings must match the comparisons in the code: an unknown
 * edit leaves the copy identical, and an unknown kind is handled as a user.
 */
#include <QSignalSpy>
#include <QTest>

#include "appcore/envvariable.h"
#include "entities/order.h"
#include "entities/shift.h"
#include "entities/user.h"

// The session variables of shifts, orders and users announce a change only
// for another record or a newer state of the same one.
class TstEnvRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void equality_data();
    void equality();
};

void TstEnvRecords::equality_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("emits");
    for (const QString kind : {QStringLiteral("shift"), QStringLiteral("order")}) {
        QTest::addRow("%s same", qPrintable(kind)) << kind << "same" << false;
        QTest::addRow("%s other field", qPrintable(kind)) << kind << "field" << false;
        QTest::addRow("%s newer", qPrintable(kind)) << kind << "newer" << true;
        QTest::addRow("%s other uuid", qPrintable(kind)) << kind << "identity" << true;
        QTest::addRow("%s empty", qPrintable(kind)) << kind << "empty" << true;
    }
    QTest::addRow("user same") << "user" << "same" << false;
    QTest::addRow("user other field") << "user" << "field" << false;
    QTest::addRow("user newer") << "user" << "newer" << true;
    QTest::addRow("user other id") << "user" << "identity" << true;
    QTest::addRow("user empty") << "user" << "empty" << true;
}

namespace {
template<typename T>
int emissions(const T &held, const T &next)
{
    EnvVariable<T> var;
    var.set(held);
    // The spy is attached after the first write, so only the write of next can be counted.
    QSignalSpy spy(&var, &PrivateEnvVariable::changed);
    var.set(next);
    return spy.size();
}

template<typename T>
T changed(T base, const QString &change)
{
    // Handles the edits that are the same for all three types; "field" and "identity" pass through
    // untouched, because the members they set differ by type and are left to the caller.
    if (change == QLatin1String("newer"))
        base.updated_at += 1;
    else if (change == QLatin1String("empty"))
        base = T();
    return base;
}
} // namespace

void TstEnvRecords::equality()
{
    QFETCH(QString, kind);
    QFETCH(QString, change);
    QFETCH(bool, emits);

    int count = -1;
    if (kind == QLatin1String("shift")) {
        Shift a;
        a.uuid = QStringLiteral("s-1");
        // Too large for 32 bits, so the time must stay 64-bit throughout; the "newer" row turns it
        // into 5000000001.
        a.updated_at = 5000000000LL;
        a.number = 7;
        Shift b = changed(a, change);
        if (change == QLatin1String("field"))
            b.number = 8;
        if (change == QLatin1String("identity"))
            b.uuid = QStringLiteral("s-2");
        count = emissions(a, b);
    } else if (kind == QLatin1String("order")) {
        Order a;
        a.uuid = QStringLiteral("o-1");
        a.updated_at = 100;
        a.status = QStringLiteral("new");
        Order b = changed(a, change);
        if (change == QLatin1String("field"))
            b.status = QStringLiteral("packaged");
        if (change == QLatin1String("identity"))
            b.uuid = QStringLiteral("o-2");
        count = emissions(a, b);
    } else {
        // A user is told apart by a numeric id instead of a uuid, so "identity" changes 5 to 6 and
        // leaves the time at 100.
        User a;
        a.id = 5;
        a.updated_at = 100;
        a.phone_number = QStringLiteral("+70000000001");
        User b = changed(a, change);
        if (change == QLatin1String("field"))
            b.phone_number = QStringLiteral("+70000000002");
        if (change == QLatin1String("identity"))
            b.id = 6;
        count = emissions(a, b);
    }
    QCOMPARE(count, emits ? 1 : 0);
}

QTEST_GUILESS_MAIN(TstEnvRecords)
#include "tst_envrecords.moc"
