/*
 * Checks that ENVRepo writes key and value pairs to the config table and reads them back, both
 * through its direct calls and through the calls that return a QFuture. Each test, and each data
 * row of a test, starts with a new temporary database holding just that table, so no row carries
 * over. The support helpers look at the table by plain SQL, and outcome() turns a future into
 * text: empty for a normal end, the exception's name and message for a failure.
 */
#include <QJsonObject>
#include <QMetaMethod>
#include <QTest>

#include <memory>

#include "outboxtestsupport.h"
#include "repos/envrepo.h"

using namespace outboxtest;
using testsupport::TempDatabase;

class TstEnvRepo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void valuesRoundTripThroughBothForms_data();
    void valuesRoundTripThroughBothForms();
    void secondWriteReplacesTheRow();
    void missingKeyGivesNullOrInvalid();
    void nullValueIsRefusedSynchronously();
    void failuresAreReported();
    void workerCallsRunAtOnce();
    void slotsArePublished();

private:
    std::unique_ptr<TempDatabase> m_db;
};

void TstEnvRepo::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(createTables(m_db->db(), {"config"}));
}

void TstEnvRepo::cleanup()
{
    // Pool tasks may still be using the database, above all when a test stopped early at a failed
    // check, so they have to end before m_db is destroyed.
    QThreadPool::globalInstance()->waitForDone();
    m_db.reset();
}

void TstEnvRepo::valuesRoundTripThroughBothForms_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // A null syncText means the direct form is not tried with this value; the test then runs its
    // asynchronous half alone.
    QTest::addColumn<QString>("syncText");   // stored by insertENV
    QTest::addColumn<QString>("asyncText");  // stored by asyncInsertENV

    QTest::newRow("text") << "domain" << QVariant("demo.nevtora") << "demo.nevtora" << "demo.nevtora";
    // The number does not fit in 32 bits, so a narrowing conversion on the way to text would show.
    QTest::newRow("64-bit number") << "last_update" << QVariant(qint64(4102444800123))
                                   << "4102444800123" << "4102444800123";
    // Quotes would break SQL built by pasting text together, and %1 would be replaced if the key
    // or value passed through QString::arg.
    QTest::newRow("quotes and placeholders") << "it's %1 key" << QVariant("O'Neil %1 %2 '); --")
                                             << "O'Neil %1 %2 '); --" << "O'Neil %1 %2 '); --";
    const QJsonObject object{{"host", "h"}, {"port", 8080}, {"note", "it's %1"}};
    const QString compact = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QTest::newRow("JSON object") << "point-config" << QVariant(object) << QString() << compact;
    QTest::newRow("variant map") << "map" << QVariant(QVariantMap{{"a", 1}}) << QString() << "{\"a\":1}";
    QTest::newRow("JSON text stays text") << "json-text" << QVariant(compact) << compact << compact;
    // "" makes an empty but non-null QString, so the direct half runs for this row, unlike the
    // QString() rows above.
    QTest::newRow("empty text") << "empty" << QVariant(QStringLiteral("")) << "" << "";
}

void TstEnvRepo::valuesRoundTripThroughBothForms()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, syncText);
    QFETCH(QString, asyncText);

    // Taken before the writes and in whole seconds, so a row written within the same second still
    // passes the >= checks.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    if (!syncText.isNull()) {
        ENVRepo::insertENV(key, value);
        QCOMPARE(ENVRepo::selectENV(key), syncText);
        // QCOMPARE treats a null and an empty QString as equal; this line is what tells stored
        // empty text from an absent key.
        QVERIFY(!ENVRepo::selectENV(key).isNull());
        QFuture<QVariant> read = ENVRepo::asyncSelectENV(key);
        QCOMPARE(outcome(read), QString());
        QCOMPARE(read.result().toString(), syncText);
        QVERIFY(scalar("SELECT updated_at FROM config WHERE key = ?", {key}).toLongLong() >= before);
    }

    // A key of its own keeps the row written by insertENV from satisfying the asynchronous checks.
    const QString otherKey = key + QStringLiteral("-async");
    QCOMPARE(outcome(ENVRepo::asyncInsertENV(otherKey, value)), QString());
    QCOMPARE(ENVRepo::selectENV(otherKey), asyncText);
    QFuture<QVariant> read = ENVRepo::asyncSelectENV(otherKey);
    QCOMPARE(outcome(read), QString());
    // Numbers and JSON objects also come back as text; the original type is not restored.
    QCOMPARE(read.result().typeId(), QMetaType::QString);
    QCOMPARE(read.result().toString(), asyncText);
    QVERIFY(scalar("SELECT updated_at FROM config WHERE key = ?", {otherKey}).toLongLong() >= before);
}

void TstEnvRepo::secondWriteReplacesTheRow()
{
    // The seeded updated_at of 5 lets the later check prove that a replacing write renews the time
    // as well as the value.
    QVERIFY(exec("INSERT INTO config (key, value, updated_at) VALUES ('domain', 'old', 5)"));
    ENVRepo::insertENV("domain", "new");
    QCOMPARE(count("config"), 1);
    QCOMPARE(ENVRepo::selectENV("domain"), QStringLiteral("new"));
    QVERIFY(scalar("SELECT updated_at FROM config").toLongLong() > 5);

    QCOMPARE(outcome(ENVRepo::asyncInsertENV("domain", "newer")), QString());
    QCOMPARE(count("config"), 1);
    QCOMPARE(ENVRepo::selectENV("domain"), QStringLiteral("newer"));
}

void TstEnvRepo::missingKeyGivesNullOrInvalid()
{
    ENVRepo::insertENV("present", "x");
    QVERIFY(ENVRepo::selectENV("absent").isNull());
    QFuture<QVariant> read = ENVRepo::asyncSelectENV("absent");
    QCOMPARE(outcome(read), QString());
    // An absent key is no error: the future ends normally with an invalid QVariant, where
    // selectENV gives a null QString.
    QVERIFY(!read.result().isValid());
}

void TstEnvRepo::nullValueIsRefusedSynchronously()
{
    bool thrown = false;
    try {
        ENVRepo::insertENV("k", QVariant());
    } catch (const DBException &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(count("config"), 0);

    // The asynchronous form stores the variant's text form: empty.
    QCOMPARE(outcome(ENVRepo::asyncInsertENV("k", QVariant())), QString());
    // typeof tells empty text from SQL NULL. With a NULL value the whole concatenation would be
    // NULL and read as "", not "text:".
    QCOMPARE(scalar("SELECT typeof(value) || ':' || value FROM config WHERE key = 'k'").toString(),
             QStringLiteral("text:"));
}

void TstEnvRepo::failuresAreReported()
{
    QVERIFY(exec("DROP TABLE config"));
    // True only for a DBException whose description names the table; a call that returns normally
    // gives false.
    const auto throwsDb = [](auto call) {
        try {
            call();
        } catch (const DBException &e) {
            return e.description().contains("config");
        }
        return false;
    };
    QVERIFY(throwsDb([] { ENVRepo::insertENV("k", "v"); }));
    QVERIFY(throwsDb([] { ENVRepo::selectENV("k"); }));
    // The asynchronous forms must not throw at the call itself; the error arrives through the
    // future.
    QVERIFY(outcome(ENVRepo::asyncInsertENV("k", "v")).startsWith("DBException"));
    QVERIFY(outcome(ENVRepo::asyncSelectENV("k")).startsWith("DBException"));
}

void TstEnvRepo::workerCallsRunAtOnce()
{
    // On a worker thread both futures must already be finished when the calls return. The text
    // joins the two reads: "1" from the number and "two" from the string.
    const auto [finished, text] = onWorker([] {
        ENVRepo::insertENV("a", 1);
        QFuture<void> w = ENVRepo::asyncInsertENV("b", "two");
        QFuture<QVariant> r = ENVRepo::asyncSelectENV("b");
        return std::make_pair(w.isFinished() && r.isFinished(),
                              ENVRepo::selectENV("a") + r.result().toString());
    });
    QVERIFY(finished);
    QCOMPARE(text, QStringLiteral("1two"));
}

void TstEnvRepo::slotsArePublished()
{
    const QMetaObject &mo = ENVRepo::staticMetaObject;
    QStringList names;
    // Starting at methodOffset() leaves out inherited methods. The comparison below depends on
    // order, so adding, renaming or reordering a public slot in ENVRepo fails this test.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        if (mo.method(i).methodType() == QMetaMethod::Slot && mo.method(i).access() == QMetaMethod::Public)
            names << QString::fromLatin1(mo.method(i).name());
    }
    QCOMPARE(names, (QStringList{"insertENV", "selectENV", "asyncInsertENV", "asyncSelectENV"}));
}

QTEST_GUILESS_MAIN(TstEnvRepo)
#include "tst_envrepo.moc"
