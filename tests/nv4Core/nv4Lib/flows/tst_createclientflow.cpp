/*
 * Tests CreateClientFlow at two levels. Its static helpers for splitting a name and for the
 * birthday window are called directly with table data. The other tests run the whole flow on a
 * FlowRig, then read back the client table, the rows queued in sync and the tablesChanged signal.
 * A successful run returns an empty result, while a refusal returns a title and a description and
 * leaves the stored clients and the queue as they were. Expected dates are computed from the
 * current day, because the window is measured against it.
 */
#include <QDate>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "entities/client.h"
#include "entities/discount.h"
#include "flows/createclientflow.h"

#include "sessionflowsupport.h"

using namespace sessionflowtest;

namespace {

// Turns the result into plain texts, for comparing a refusal's title and description and for
// showing them when a run fails unexpectedly.
QStringList resultTexts(const FlowResult &result)
{
    QStringList texts;
    for (const QJSValue &v : result)
        texts << v.toString();
    return texts;
}

// Returns a default Client unless exactly one row matches, so a missing or doubled row shows up as
// wrong field values in the caller. The condition is pasted into the statement; its values are
// bound separately.
Client storedClient(const QString &where, const QVariantList &values = {})
{
    Client client;
    const QList<QSqlRecord> r = rows(QStringLiteral("SELECT * FROM client WHERE ") + where, values);
    if (r.size() == 1)
        client.fromRow(r.first());
    return client;
}

// A loyalty programme with a welcome bonus of 500 and a birthday bonus of
// 1000 in a window of three days before and two after the date.
bool addProgramme(int id, qlonglong birthdayBonus = 1000)
{
    return exec(QStringLiteral("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, "
                               "calc_type, welcome_bonus, birthday_bonus, birthday_before_days, "
                               "birthday_after_days, created_at, updated_at) "
                               "VALUES (?, 'client_bonus', 'Бонусы', 0, 0, 'non_entity', 'in', 'percent', 500, ?, "
                               "3, 2, 1, 1)"),
                {id, birthdayBonus});
}

// A Discount held in memory with just the fields the window check needs, so that check runs
// without a stored programme.
Discount programme(qlonglong birthdayBonus, int before, int after)
{
    Discount d;
    d.id = 1;
    d.birthday_bonus = birthdayBonus;
    d.birthday_before_days = before;
    d.birthday_after_days = after;
    return d;
}

// The day the given number of days from today, in the format the flow recognises as a birth date.
QString dayText(int offset)
{
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

class TstCreateClientFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void splitFullName_data();
    void splitFullName();
    void isBirthdayPeriod_data();
    void isBirthdayPeriod();

    void createsClientWithWelcomeBonus_data();
    void createsClientWithWelcomeBonus();
    void storesNamesWhole();
    void refusesDuplicatePhone();
    void rewritesStoredClient();
    void refusesUnknownStoredClient();
    void rollsBackWhenOutboxFails();

private:
    // The log capture is declared first and so destroyed last, the same order as in cleanup().
    std::unique_ptr<dbtest::LogCapture> m_log;
    std::unique_ptr<FlowRig> m_rig;
};

void TstCreateClientFlow::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_createclientflow"));
}

void TstCreateClientFlow::init()
{
    // Capturing starts before the rig exists, so records written while it is being built are
    // caught as well.
    m_log = std::make_unique<dbtest::LogCapture>();
    m_rig = std::make_unique<FlowRig>();
}

void TstCreateClientFlow::cleanup()
{
    m_rig.reset();
    m_log.reset();
}

void TstCreateClientFlow::splitFullName_data()
{
    QTest::addColumn<QString>("fullname");
    QTest::addColumn<QString>("lastname");
    QTest::addColumn<QString>("firstname");
    QTest::addColumn<QString>("patronymic");

    // Runs of blanks and tabs count as one separator, and blanks at either end are ignored.
    QTest::newRow("three words, blanks around") << "  Иванов  Иван\tИванович " << "Иванов" << "Иван" << "Иванович";
    QTest::newRow("fourth word dropped") << "  Иванов  Иван Иванович  Лишнее" << "Иванов" << "Иван" << "Иванович";
    QTest::newRow("two words") << "Иванов Иван" << "Иванов" << "Иван" << "";
    // With a single word nothing is split or trimmed: the text becomes the last name with its
    // blanks intact.
    QTest::newRow("one word kept as received") << " Иванов " << " Иванов " << "" << "";
    QTest::newRow("empty") << "" << "" << "" << "";
}

void TstCreateClientFlow::splitFullName()
{
    QFETCH(QString, fullname);
    const CreateClientFlow::Name name = CreateClientFlow::splitFullName(fullname);
    QTEST(name.lastname, "lastname");
    QTEST(name.firstname, "firstname");
    QTEST(name.patronymic, "patronymic");
}

void TstCreateClientFlow::isBirthdayPeriod_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<qlonglong>("bonus");
    QTest::addColumn<bool>("inWindow");

    // With 3 days before and 2 after, the date must lie from today - 3 to today + 2, both ends
    // included. A date of three days ago is in, four days ago is out; two days ahead is in, three
    // is out.
    const QDate today = QDate::currentDate();
    QTest::newRow("today") << today << 1000LL << true;
    QTest::newRow("first day of the window") << today.addDays(-3) << 1000LL << true;
    QTest::newRow("before the window") << today.addDays(-4) << 1000LL << false;
    QTest::newRow("last day of the window") << today.addDays(2) << 1000LL << true;
    QTest::newRow("after the window") << today.addDays(3) << 1000LL << false;
    // The whole date counts: the birthday decades ago is outside.
    QTest::newRow("same day, other year") << today.addYears(-30) << 1000LL << false;
    // A zero bonus gives false even on the day itself, as does an invalid date.
    QTest::newRow("no birthday bonus") << today << 0LL << false;
    QTest::newRow("invalid date") << QDate() << 1000LL << false;
}

void TstCreateClientFlow::isBirthdayPeriod()
{
    QFETCH(QDate, date);
    QFETCH(qlonglong, bonus);
    QTEST(CreateClientFlow::isBirthdayPeriod(date, programme(bonus, 3, 2)), "inWindow");
}

void TstCreateClientFlow::createsClientWithWelcomeBonus_data()
{
    QTest::addColumn<int>("discountId");
    QTest::addColumn<QString>("bornDate");
    QTest::addColumn<qlonglong>("bonus");

    // The expected balance is the welcome bonus of 500, plus the birthday bonus of 1000 if the
    // date falls in the window. Yesterday's date gives 500 + 1000 = 1500.
    QTest::newRow("welcome bonus") << 1 << "1990-01-15" << 500LL;
    QTest::newRow("birthday in the window") << 1 << dayText(-1) << 1500LL;
    // Today's date written day first earns no birthday bonus, so 500 remains. The text itself is
    // still stored as received.
    QTest::newRow("birth date in another format") << 1 << QDate::currentDate().toString("dd.MM.yyyy") << 500LL;
    // Without a programme the balance is 0, although the date lies in the window.
    QTest::newRow("no programme") << 0 << dayText(0) << 0LL;
}

void TstCreateClientFlow::createsClientWithWelcomeBonus()
{
    QFETCH(int, discountId);
    QFETCH(QString, bornDate);
    QFETCH(qlonglong, bonus);
    // The programme is stored for the row with discountId 0 too, so the zero balance there comes
    // from the id and not from an empty table.
    QVERIFY(addProgramme(1));
    QSignalSpy tables(&m_rig->env, &AppEnv::tablesChanged);

    // Lower bound for created_at, taken before the flow reads the time.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const FlowResult result = m_rig->run<CreateClientFlow>(QJsonObject{
        {"fullname", "  Иванов  Иван Иванович  Лишнее"},
        {"discountId", discountId},
        {"bornDate", bornDate},
        {"phone", "+79990000001"},
        {"isMale", true},
        {"email", "ivanov@example.com"},
        {"cardNumber", "C-1"},
        {"comment", "Постоянный гость"},
    });
    QVERIFY2(result.isEmpty(), qPrintable(resultTexts(result).join('|')));

    QCOMPARE(count(QStringLiteral("client")), 1);
    // The condition matches the whole table, which holds one client by now.
    const Client client = storedClient(QStringLiteral("1 = 1"));
    QVERIFY(!client.uuid.isEmpty());
    QCOMPARE(client.lastname, QStringLiteral("Иванов"));
    QCOMPARE(client.firstname, QStringLiteral("Иван"));
    QCOMPARE(client.patronymic, QStringLiteral("Иванович"));
    QCOMPARE(client.phone_number, QStringLiteral("+79990000001"));
    QCOMPARE(client.date_birth, bornDate);
    QVERIFY(client.is_male);
    QCOMPARE(client.email, QStringLiteral("ivanov@example.com"));
    QCOMPARE(client.card_number, QStringLiteral("C-1"));
    QCOMPARE(client.comment, QStringLiteral("Постоянный гость"));
    QCOMPARE(client.discount_id, discountId);
    QCOMPARE(client.bonus_balance, bonus);
    QVERIFY(client.is_active);
    QCOMPARE(client.total_spent, 0);
    QVERIFY(client.created_at >= before);
    // A new client carries one and the same time in both fields.
    QCOMPARE(client.updated_at, client.created_at);

    const QList<Sync> queued = outbox();
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued[0].name, Client::staticTableName);
    QCOMPARE(queued[0].entity_uuid, client.uuid);
    QCOMPARE(queued[0].body.value("lastname").toString(), QStringLiteral("Иванов"));
    QCOMPARE(queued[0].body.value("phone_number").toString(), QStringLiteral("+79990000001"));
    // The queued body has the balance only when the client joined a programme, and never the total
    // spent.
    QCOMPARE(queued[0].body.contains(QStringLiteral("bonus_balance")), discountId != 0);
    QVERIFY(!queued[0].body.contains(QStringLiteral("total_spent")));

    // The signal is counted after settling, so a late or repeated notice would be seen. It must
    // come once and name the client table alone.
    FlowRig::settle();
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables.first().value(0).value<TableSet>(), TableSet{Client::staticTableName});
}

void TstCreateClientFlow::storesNamesWhole()
{
    // Quotes and SQL text must come back character for character, which holds only if the flow
    // binds its values rather than pasting them into the statement.
    const FlowResult result = m_rig->run<CreateClientFlow>(
        QJsonObject{{"fullname", "O'Brien Patrick O'Neil"}, {"phone", "1'2"}, {"comment", "'); DROP TABLE client; --"}});
    QVERIFY2(result.isEmpty(), qPrintable(resultTexts(result).join('|')));
    const Client client = storedClient(QStringLiteral("lastname = ?"), {QStringLiteral("O'Brien")});
    QCOMPARE(client.firstname, QStringLiteral("Patrick"));
    QCOMPARE(client.patronymic, QStringLiteral("O'Neil"));
    QCOMPARE(client.phone_number, QStringLiteral("1'2"));
    QCOMPARE(client.comment, QStringLiteral("'); DROP TABLE client; --"));
}

void TstCreateClientFlow::refusesDuplicatePhone()
{
    // The phone is taken by a client with another uuid; the request has no uuid and so asks for a
    // new one.
    QVERIFY(exec(QStringLiteral("INSERT INTO client (uuid, is_active, is_male, firstname, lastname, phone_number, "
                                "created_at, updated_at) VALUES ('c-1', 1, 1, 'Пётр', 'Сидоров', '+7111', 1, 1)")));

    const FlowResult result =
        m_rig->run<CreateClientFlow>(QJsonObject{{"fullname", "Иванов Иван"}, {"phone", "+7111"}});
    QCOMPARE(resultTexts(result),
             (QStringList{QStringLiteral("Невозможно создать"), QStringLiteral("Данный номер телефона занят.\n")}));
    QCOMPARE(count(QStringLiteral("client")), 1);
    // Nothing may be queued for a client that was refused.
    QCOMPARE(count(QStringLiteral("sync")), 0);
    const QList<dbtest::LogRecord> records =
        dbtest::LogCapture::matching(QStringLiteral("[FLOW][CREATECLIENT] status=error"));
    QCOMPARE(records.size(), 1);
    // The line break that ends the description appears in the log as a backslash and n, which
    // keeps the record on one line.
    QCOMPARE(records[0].text, QStringLiteral("[FLOW][CREATECLIENT] status=error msg=\"Невозможно создать\" "
                                             "desc=\"Данный номер телефона занят.\\n\""));
    QCOMPARE(records[0].level, 2);
}

void TstCreateClientFlow::rewritesStoredClient()
{
    // The programme and today's birth date would earn a new client 1500. The stored balance of 777
    // has to survive, so bonuses are given on creation only.
    QVERIFY(addProgramme(1));
    QVERIFY(exec(QStringLiteral("INSERT INTO client (id, uuid, is_active, is_male, firstname, lastname, phone_number, "
                                "bonus_balance, total_spent, discount_id, created_at, updated_at) "
                                "VALUES (12, 'c-1', 1, 1, 'Пётр', 'Сидоров', '+7111', 777, 9000, 1, 100, 100)")));

    // The same phone: the duplicate check skips the client itself.
    const FlowResult result = m_rig->run<CreateClientFlow>(QJsonObject{
        {"uuid", "c-1"}, {"fullname", "Сидоров Пётр Ильич"}, {"phone", "+7111"}, {"discountId", 1},
        {"bornDate", dayText(0)}, {"isMale", false}});
    QVERIFY2(result.isEmpty(), qPrintable(resultTexts(result).join('|')));

    QCOMPARE(count(QStringLiteral("client")), 1);
    const Client client = storedClient(QStringLiteral("uuid = 'c-1'"));
    // Unchanged id and created_at show that the row was updated in place, not deleted and made
    // again.
    QCOMPARE(client.id, 12);
    QCOMPARE(client.bonus_balance, 777);
    QCOMPARE(client.total_spent, 9000);
    QCOMPARE(client.created_at, 100);
    QVERIFY(client.updated_at > 100);
    QCOMPARE(client.patronymic, QStringLiteral("Ильич"));
    QVERIFY(!client.is_male);
    QCOMPARE(outbox().size(), 1);
    // The balance is left out of the queued change, since an edit does not touch it.
    QVERIFY(!outbox().first().body.contains(QStringLiteral("bonus_balance")));
}

void TstCreateClientFlow::refusesUnknownStoredClient()
{
    // A uuid that is not stored is refused; the flow does not create a client under it.
    const FlowResult result = m_rig->run<CreateClientFlow>(QJsonObject{{"uuid", "nope"}, {"fullname", "Иванов Иван"}});
    QCOMPARE(resultTexts(result),
             (QStringList{QStringLiteral("Невозможно создать"), QStringLiteral("Клиент не найден")}));
    QCOMPARE(count(QStringLiteral("client")), 0);
    QCOMPARE(count(QStringLiteral("sync")), 0);
}

void TstCreateClientFlow::rollsBackWhenOutboxFails()
{
    // Without the sync table the change cannot be queued. The client row and its queue entry
    // belong together, so the client must not remain either.
    QVERIFY(exec(QStringLiteral("DROP TABLE sync")));
    QSignalSpy tables(&m_rig->env, &AppEnv::tablesChanged);
    const FlowResult result = m_rig->run<CreateClientFlow>(QJsonObject{{"fullname", "Иванов Иван"}});
    QVERIFY(result.isError());
    QCOMPARE(result.size(), 2);
    QCOMPARE(count(QStringLiteral("client")), 0);
    // Settling first gives a pending signal the chance to arrive; without it, a count of zero
    // would prove little.
    FlowRig::settle();
    QCOMPARE(tables.size(), 0);
}

QTEST_GUILESS_MAIN(TstCreateClientFlow)
#include "tst_createclientflow.moc"
