/*
 * Checks how six configuration records are built from the JSON text of their rows, and which
 * values they take when keys are absent, mistyped or malformed. Stored bytes pass through an
 * IConfig parsing helper into a record constructor, and the checks mostly look at the toJSON()
 * form, whose keys can differ from the stored ones. Two table-driven tests share readStored() to
 * pick the record type from its table key. The remaining tests build records directly to cover
 * fresh defaults, equality, copying and duplicate list elements. No test keeps state for another,
 * so they can run in any order.
 */
#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

#include "services/env/commonconfig.h"
#include "services/env/deliveryconfig.h"
#include "services/env/logconfig.h"
#include "services/env/pointconfig.h"
#include "services/env/pointterminalconfig.h"
#include "services/env/terminalconfig.h"

namespace {
// The comparison form of the record named by its table key, read from the
// stored value the way the configuration service reads a row.
QJsonObject readStored(const QString &key, const QByteArray &stored)
{
    if (key == QLatin1String("point"))
        return PointConfig(IConfig::objectFromStored(stored)).toJSON();
    if (key == QLatin1String("common"))
        return CommonConfig(IConfig::objectFromStored(stored)).toJSON();
    if (key == QLatin1String("terminal"))
        return TermianlConfig(IConfig::objectFromStored(stored)).toJSON();
    if (key == QLatin1String("log-config"))
        return LogConfig(IConfig::objectFromStored(stored)).toJSON();
    // The two list records store a JSON array as their root, so they go through arrayFromStored().
    // The other four store an object.
    if (key == QLatin1String("delivery-config"))
        return DeliveryConfig(IConfig::arrayFromStored(stored)).toJSON();
    if (key == QLatin1String("point-terminal-config"))
        return PointTerminalConfig(IConfig::arrayFromStored(stored)).toJSON();
    // qFatal() ends the process, which is why no return follows. A mistyped record name in a data
    // row therefore stops the whole run instead of failing that row.
    qFatal("unknown record %s", qPrintable(key));
}

// Printable form of a value for failure messages. A QJsonDocument takes only an array or an object
// as its root, so the value is wrapped in a one-element array: the number 5 prints as [5].
QString text(const QJsonValue &v)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// Seconds since the epoch at the start of a day in the machine's own time zone. Calculating the
// expected value here, instead of writing a number down, lets the date row pass in any zone.
qint64 localMidnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}
} // namespace

// Qt Test calls the private slots one by one. A slot ending in _data fills the table for the slot
// of the same name, which then runs once per row.
class TstConfigRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storedValues_data();
    void storedValues();
    void freshRecords();
    void invalidStoredRecordFallsBackToDefaults();
    void equalRecords_data();
    void equalRecords();
    void namesAreTableKeys();
    void copiesCarryEveryField();
    void pointTerminalDuplicatesKeptInList();
    void typeNumberingConstants();
};

// Each row gives a record name, its stored bytes, one key of the comparison form and the value
// expected there. The key is looked up in the toJSON() result, so it has to be the comparison key
// even where the stored key is spelled differently.
void TstConfigRecords::storedValues_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("expected");

    const QString point = QStringLiteral("point");
    const QString common = QStringLiteral("common");
    const QString terminal = QStringLiteral("terminal");
    const QString log = QStringLiteral("log-config");
    const QString delivery = QStringLiteral("delivery-config");
    const QString terminals = QStringLiteral("point-terminal-config");

    // Point: invalid JSON gives the defaults of absent keys.
    QTest::newRow("point invalid json id") << point << QByteArray("{not json") << "id" << QJsonValue(-1);
    // "basic" is the default for an absent key. A default-constructed PointConfig holds no mode
    // text at all, as freshRecords() checks, so the two ways of getting a default must not be
    // mixed up.
    QTest::newRow("point invalid json markcode mode")
        << point << QByteArray("{not json") << "check_markcode_mode" << QJsonValue("basic");
    QTest::newRow("point invalid json numbering")
        << point << QByteArray("{not json") << "type_numbering_orders"
        << QJsonValue("shift_without_deleted");
    QTest::newRow("point invalid json timeout")
        << point << QByteArray("{not json") << "markcode_online_timeout" << QJsonValue(1500);
    QTest::newRow("point invalid json schema")
        << point << QByteArray("{not json") << "payment_schema" << QJsonValue("standard");
    // Well-formed JSON with the wrong kind of root is handled like broken text: no keys are found
    // and the id stays -1.
    QTest::newRow("point array is not an object")
        << point << QByteArray("[1,2]") << "id" << QJsonValue(-1);
    QTest::newRow("point id") << point << QByteArray(R"({"id": 12})") << "id" << QJsonValue(12);
    // A number has to be whole to be read as an int. 12.5 is neither rounded nor cut to 12; it
    // gives the default -1.
    QTest::newRow("point id fraction") << point << QByteArray(R"({"id": 12.5})") << "id" << QJsonValue(-1);
    // 3000000000 is above the int maximum of 2147483647, so the default is used instead of a
    // wrapped value.
    QTest::newRow("point id out of int range")
        << point << QByteArray(R"({"id": 3000000000})") << "id" << QJsonValue(-1);
    QTest::newRow("point id as text") << point << QByteArray(R"({"id": "12"})") << "id" << QJsonValue(-1);
    // The stored key receipt_image_base64 comes out as receiptImageBase64, so looking up the
    // stored spelling in the form would fail.
    QTest::newRow("point image under its comparison key")
        << point << QByteArray(R"({"receipt_image_base64": "aGk="})") << "receiptImageBase64"
        << QJsonValue("aGk=");
    QTest::newRow("point name") << point << QByteArray(R"({"name": "Бар"})") << "name" << QJsonValue("Бар");
    // Flags accept only JSON booleans. The number 1 is not taken as true and leaves the default
    // false.
    QTest::newRow("point flag from number")
        << point << QByteArray(R"({"is_module_tables": 1})") << "is_module_tables" << QJsonValue(false);
    QTest::newRow("point flag") << point << QByteArray(R"({"is_module_waiter": true})")
                                << "is_module_waiter" << QJsonValue(true);

    // Common: converted fields.
    QTest::newRow("currency digits text") << common << QByteArray(R"({"currency_digits": "2"})")
                                          << "currency_digits" << QJsonValue(2);
    // This field expects text. A real JSON number 2 is not converted and gives 0, while the text
    // "2" in the row before gives 2.
    QTest::newRow("currency digits number") << common << QByteArray(R"({"currency_digits": 2})")
                                            << "currency_digits" << QJsonValue(0);
    QTest::newRow("currency digits not decimal")
        << common << QByteArray(R"({"currency_digits": "2.5"})") << "currency_digits" << QJsonValue(0);
    // 99999999999 does not fit in an int, so the conversion fails and gives 0.
    QTest::newRow("currency digits too big")
        << common << QByteArray(R"({"currency_digits": "99999999999"})") << "currency_digits"
        << QJsonValue(0);
    // The list is stored as text that itself holds JSON, so it is parsed twice: once with the row
    // and once as the value of this key.
    QTest::newRow("phone countries text of array")
        << common << QByteArray(R"({"available_phone_countries": "[\"ru\", \"kz\"]"})")
        << "available_phone_countries" << QJsonValue(QJsonArray{"ru", "kz"});
    // An array stored directly is not text, so the second parsing has nothing to work on and the
    // list stays empty.
    QTest::newRow("phone countries real array")
        << common << QByteArray(R"({"available_phone_countries": ["ru"]})")
        << "available_phone_countries" << QJsonValue(QJsonArray());
    // The inner text parses, but its root is an object. Its keys are not taken as countries.
    QTest::newRow("phone countries text of object")
        << common << QByteArray(R"({"available_phone_countries": "{\"ru\": 1}"})")
        << "available_phone_countries" << QJsonValue(QJsonArray());
    // The stored day becomes a number: local midnight of 31 January 2024 in seconds since the
    // epoch.
    QTest::newRow("closing date")
        << common << QByteArray(R"({"date_closing_financial_transactions": "2024-01-31"})")
        << "date_closing_financial_transactions" << QJsonValue(localMidnight(2024, 1, 31));
    QTest::newRow("closing date empty")
        << common << QByteArray(R"({"date_closing_financial_transactions": ""})")
        << "date_closing_financial_transactions" << QJsonValue(0);
    // Only the year-month-day order is understood. The same day written as 31.01.2024 gives 0, the
    // value for no date.
    QTest::newRow("closing date malformed")
        << common << QByteArray(R"({"date_closing_financial_transactions": "31.01.2024"})")
        << "date_closing_financial_transactions" << QJsonValue(0);
    // The text has the right shape, but 30 February does not exist. It gives 0 and does not roll
    // over to 1 March.
    QTest::newRow("closing date impossible")
        << common << QByteArray(R"({"date_closing_financial_transactions": "2024-02-30"})")
        << "date_closing_financial_transactions" << QJsonValue(0);
    QTest::newRow("support phone default")
        << common << QByteArray("{}") << "support_phone"
        << QJsonValue(CommonConfig::defaultSupportPhone());
    QTest::newRow("client id") << common << QByteArray(R"({"client_id": 7})") << "client_id"
                               << QJsonValue(7);

    // Terminal.
    QTest::newRow("is_master number keeps default")
        << terminal << QByteArray(R"({"is_master": 1})") << "is_master" << QJsonValue(true);
    // is_master is true by default, so a JSON false is needed to clear it. The number in the row
    // before and the absent key in the row after both leave it true.
    QTest::newRow("is_master false") << terminal << QByteArray(R"({"is_master": false})")
                                     << "is_master" << QJsonValue(false);
    QTest::newRow("is_master absent") << terminal << QByteArray("{}") << "is_master" << QJsonValue(true);
    // Stored under departmentsId, compared under departments.
    QTest::newRow("departments under their comparison key")
        << terminal << QByteArray(R"({"departmentsId": [3, 7]})") << "departments"
        << QJsonValue(QJsonArray{3, 7});
    // Text with commas is not split into ids; a value that is not an array gives an empty list.
    QTest::newRow("departments not an array")
        << terminal << QByteArray(R"({"departmentsId": "3,7"})") << "departments"
        << QJsonValue(QJsonArray());
    QTest::newRow("terminal name") << terminal << QByteArray(R"({"name": "Горячий цех"})") << "name"
                                   << QJsonValue("Горячий цех");
    // A number where text belongs counts as absent, so the default theme is used.
    QTest::newRow("theme default") << terminal << QByteArray(R"({"theme": 5})") << "theme"
                                   << QJsonValue("dark");
    QTest::newRow("check online timeout")
        << terminal << QByteArray(R"({"check_online_timeout": 5000})") << "check_online_timeout"
        << QJsonValue(5000);

    // Log settings.
    QTest::newRow("log period absent") << log << QByteArray(R"({"push_lvl": 3})") << "period_push_ms"
                                       << QJsonValue(30000);
    QTest::newRow("log cap absent") << log << QByteArray(R"({"push_lvl": 3})") << "max_db_mb"
                                    << QJsonValue(64);
    QTest::newRow("log cap") << log << QByteArray(R"({"max_db_mb": 8})") << "max_db_mb" << QJsonValue(8);
    // The number 0 does not disable logging. The flag keeps its default true, and only the boolean
    // in the row after next changes it.
    QTest::newRow("log enabled number") << log << QByteArray(R"({"enabled": 0})") << "enabled"
                                        << QJsonValue(true);
    QTest::newRow("log disabled") << log << QByteArray(R"({"enabled": false})") << "enabled"
                                  << QJsonValue(false);
    // Unlike currency_digits, the level is not converted from text: "3" is ignored and the default
    // 2 stays.
    QTest::newRow("log level text") << log << QByteArray(R"({"push_lvl": "3"})") << "push_lvl"
                                    << QJsonValue(2);
    // Zero is a valid level and must not be mistaken for an absent one, which would give 2.
    QTest::newRow("log level") << log << QByteArray(R"({"push_lvl": 0})") << "push_lvl" << QJsonValue(0);
    QTest::newRow("log url") << log << QByteArray(R"({"url": "u"})") << "url" << QJsonValue("u");

    // Delivery sources: the later element of a source wins.
    QTest::newRow("delivery duplicate source")
        << delivery
        << QByteArray(R"([{"source": "yandex", "title": "A", "image": "a.png", "is_active": true},
                         {"source": "yandex", "title": "B", "image": "b.png", "is_active": false}])")
        << "yandex"
        << QJsonValue(QJsonObject{{"title", "B"}, {"source", "yandex"}, {"image", "b.png"},
                                  {"is_active", false}});
    // An element that is not an object is not skipped. It still makes an entry, filled as if from
    // an object without keys.
    QTest::newRow("delivery element not an object")
        << delivery << QByteArray("[5]") << ""
        << QJsonValue(QJsonObject{{"title", ""}, {"source", ""}, {"image", ""}, {"is_active", false}});
    // Absent texts still appear in the entry, and the number 1 leaves is_active false.
    QTest::newRow("delivery active flag from number")
        << delivery << QByteArray(R"([{"source": "s", "is_active": 1}])") << "s"
        << QJsonValue(QJsonObject{{"title", ""}, {"source", "s"}, {"image", ""}, {"is_active", false}});

    // Terminals of the point: the later terminal of an id stays in the form.
    QTest::newRow("terminals duplicate id")
        << terminals
        << QByteArray(R"([{"terminal_user_id": 4, "type": "kitchen", "name": "A"},
                         {"terminal_user_id": 4, "type": "terminal", "name": "B"}])")
        << "4"
        << QJsonValue(QJsonObject{{"terminal_user_id", 4}, {"type", "terminal"}, {"name", "B"}});
    // The form is keyed by the id written as text. Without an id the default -1 is used, so the
    // entry is found under "-1".
    QTest::newRow("terminal without id")
        << terminals << QByteArray(R"([{"type": "queue"}])") << "-1"
        << QJsonValue(QJsonObject{{"terminal_user_id", -1}, {"type", "queue"}, {"name", ""}});
}

void TstConfigRecords::storedValues()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, stored);
    QFETCH(QString, key);
    QFETCH(QJsonValue, expected);
    const QJsonObject form = readStored(record, stored);
    // Tested before the value so that a misspelled or dropped key is reported as missing and not
    // as a wrong value.
    QVERIFY2(form.contains(key), qPrintable(QStringLiteral("no key ") + key));
    QVERIFY2(form.value(key) == expected,
             qPrintable(text(form.value(key)) + QStringLiteral(" != ") + text(expected)));
}

// Pins the defaults of records made without any stored data. They are kept apart from the defaults
// of absent keys because PointConfig has different values for the two cases.
void TstConfigRecords::freshRecords()
{
    const PointConfig point;
    QCOMPARE(point.id, -1);
    // Mode and numbering are unset here, but become "basic" and "shift_without_deleted" when read
    // from an object without these keys. The schema and the timeout are the same either way.
    QCOMPARE(point.check_markcode_mode, QString());
    QCOMPARE(point.type_numbering_orders, QString());
    QCOMPARE(point.payment_schema, QStringLiteral("standard"));
    QCOMPARE(point.markcode_online_timeout, 1500);

    const TermianlConfig terminal;
    QCOMPARE(terminal.is_master, true);
    QCOMPARE(terminal.is_group_receipt_item, true);
    QCOMPARE(terminal.is_winter_design, true);
    QCOMPARE(terminal.theme, QStringLiteral("dark"));
    QCOMPARE(terminal.max_api_error, 10);
    QCOMPARE(terminal.check_online_timeout, 60000);
    // Pins the number of keys in the comparison form. A field added to or dropped from toJSON()
    // has to change this number too; the same goes for the 14 keys of the common record and the 17
    // of the point.
    QCOMPARE(terminal.toJSON().size(), 17);

    const CommonConfig common;
    QCOMPARE(common.client_id, -1);
    QCOMPARE(common.support_phone, CommonConfig::defaultSupportPhone());
    QCOMPARE(common.toJSON().size(), 14);

    QCOMPARE(point.toJSON().size(), 17);
    QVERIFY(DeliveryConfig().instances.isEmpty());
    QVERIFY(DeliveryConfig().toJSON().isEmpty());
    QVERIFY(PointTerminalConfig().terminals.isEmpty());

    const LogConfig log;
    // Comparing the whole object also catches an unexpected extra key. The outer parentheses keep
    // the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(log.toJSON(), (QJsonObject{{"enabled", true}, {"push_lvl", 2}, {"period_push_ms", 30000},
                                        {"max_db_mb", 64}, {"url", ""}}));
}

void TstConfigRecords::invalidStoredRecordFallsBackToDefaults()
{
    // Every record read from a broken row equals one read from an empty
    // object: the defaults of absent keys.
    const QByteArray broken("{\"id\": 5,");
    // Compared with a record built from an empty object, not with PointConfig(), because those two
    // differ. For the three records below, the default constructor gives the same form as an empty
    // object.
    QCOMPARE(PointConfig(IConfig::objectFromStored(broken)).toJSON(), PointConfig(QJsonObject()).toJSON());
    QCOMPARE(CommonConfig(IConfig::objectFromStored(broken)).toJSON(), CommonConfig().toJSON());
    QCOMPARE(TermianlConfig(IConfig::objectFromStored(broken)).toJSON(), TermianlConfig().toJSON());
    QCOMPARE(LogConfig(IConfig::objectFromStored(broken)).toJSON(), LogConfig().toJSON());
    // The broken text yields no elements, so the form has no entries at all.
    QCOMPARE(DeliveryConfig(IConfig::arrayFromStored(broken)).toJSON(), QJsonObject());
    // An object where an array belongs, and the other way round.
    QCOMPARE(PointTerminalConfig(IConfig::arrayFromStored("{\"a\": 1}")).terminals.size(), 0);
    QCOMPARE(LogConfig(IConfig::objectFromStored("[1]")).toJSON(), LogConfig().toJSON());

    // A broken "point" row differs from the fresh record (mode and numbering
    // texts), so loading it replaces a fresh record.
    QVERIFY(!(PointConfig(IConfig::objectFromStored(broken)) == PointConfig()));
}

// Pairs of stored texts for one record, and whether their comparison forms must be equal.
// Differences in spelling that carry no meaning must not count as a change.
void TstConfigRecords::equalRecords_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("equal");

    // The inner text is parsed into a list before comparing, so the spaces and the line break
    // inside it disappear and both sides hold ru and kz.
    QTest::newRow("phone countries spacing")
        << "common" << QByteArray(R"({"available_phone_countries": "[\"ru\",\"kz\"]"})")
        << QByteArray(R"({"available_phone_countries": "[ \"ru\" ,\n \"kz\" ]"})") << true;
    // The unknown key x does not reach the comparison form, so adding it to a row does not make
    // the record different.
    QTest::newRow("same closing date")
        << "common" << QByteArray(R"({"date_closing_financial_transactions": "2024-01-31"})")
        << QByteArray(R"({"date_closing_financial_transactions": "2024-01-31", "x": 1})") << true;
    // Writing the default out gives the same record as leaving the key away.
    QTest::newRow("payment schema given or absent")
        << "point" << QByteArray(R"({"payment_schema": "standard"})") << QByteArray("{}") << true;
    QTest::newRow("payment schema differs")
        << "point" << QByteArray(R"({"payment_schema": "prepay"})") << QByteArray("{}") << false;
    QTest::newRow("terminal flag differs")
        << "terminal" << QByteArray(R"({"is_given": true})") << QByteArray("{}") << false;
    // The form is an object keyed by source, so the order of the array elements is lost.
    QTest::newRow("delivery order of sources")
        << "delivery-config" << QByteArray(R"([{"source": "a"}, {"source": "b"}])")
        << QByteArray(R"([{"source": "b"}, {"source": "a"}])") << true;
    // The first side holds two terminals and the second holds one, yet they are equal: in the form
    // the later element of id 1 replaces the earlier one, leaving name y on both sides.
    QTest::newRow("terminals with one id")
        << "point-terminal-config"
        << QByteArray(R"([{"terminal_user_id": 1, "name": "x"}, {"terminal_user_id": 1, "name": "y"}])")
        << QByteArray(R"([{"terminal_user_id": 1, "name": "y"}])") << true;
    // The second side is also the default level, so this row shows that a stored 0 is told apart
    // from it.
    QTest::newRow("log level differs")
        << "log-config" << QByteArray(R"({"push_lvl": 0})") << QByteArray(R"({"push_lvl": 2})") << false;
}

// Compares the toJSON() forms for every row, then repeats the check with the records' own
// operator== for the common and point rows.
void TstConfigRecords::equalRecords()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, equal);
    QCOMPARE(readStored(record, first) == readStored(record, second), equal);

    // The IConfig equality says the same.
    if (record == QLatin1String("common")) {
        QCOMPARE(CommonConfig(IConfig::objectFromStored(first))
                     == CommonConfig(IConfig::objectFromStored(second)),
                 equal);
    } else if (record == QLatin1String("point")) {
        QCOMPARE(PointConfig(IConfig::objectFromStored(first))
                     == PointConfig(IConfig::objectFromStored(second)),
                 equal);
    }
}

// These names must match the keys that readStored() picks a record by. Renaming one here without
// the stored rows would leave those rows without a reader.
void TstConfigRecords::namesAreTableKeys()
{
    QCOMPARE(PointConfig().name(), QStringLiteral("point"));
    QCOMPARE(CommonConfig().name(), QStringLiteral("common"));
    QCOMPARE(TermianlConfig().name(), QStringLiteral("terminal"));
    QCOMPARE(DeliveryConfig().name(), QStringLiteral("delivery-config"));
    QCOMPARE(PointTerminalConfig().name(), QStringLiteral("point-terminal-config"));
    QCOMPARE(LogConfig().name(), QStringLiteral("log-config"));
}

// Uses stored values that differ from the defaults, such as is_master false, theme light and
// max_api_error 3 against true, dark and 10. A field forgotten while copying would show its
// default and change the toJSON() form.
void TstConfigRecords::copiesCarryEveryField()
{
    const TermianlConfig terminal(IConfig::objectFromStored(
        R"({"user_id": 5, "point_id": 6, "point_uuid": "p", "name": "n", "is_master": false,
            "theme": "light", "lang": "en", "max_api_error": 3, "check_online_timeout": 100,
            "is_group_receipt_item": false, "is_full_dump": true, "is_winter_design": false,
            "is_show_non_paid_orders": true, "departmentsId": [1], "is_packaged": true,
            "is_given": true, "is_show_progress": true})"));
    TermianlConfig copy(terminal);
    QCOMPARE(copy.is_group_receipt_item, false);
    QCOMPARE(copy.toJSON(), terminal.toJSON());
    // Constructed first and assigned on the next line, so that the assignment operator is used.
    // Writing it as one initialization would call the copy constructor again.
    TermianlConfig assigned;
    assigned = terminal;
    QCOMPARE(assigned.toJSON(), terminal.toJSON());
    // The member is called terminal_name although its key is name, both in the row and in the
    // form.
    QCOMPARE(assigned.terminal_name, QStringLiteral("n"));

    // The list of countries and the digits are given as text, since real JSON values would be read
    // as empty and 0 and the copy would have only defaults to carry.
    const CommonConfig common(IConfig::objectFromStored(
        R"({"available_phone_countries": "[\"ru\"]", "client_id": 1, "domain_id": 2,
            "partner_email": "e", "partner_name": "pn", "partner_phone": "pp",
            "receipt_image_base64": "r", "support_phone": "s", "logo": "l",
            "date_closing_financial_transactions": "2024-01-31", "currency_code": "RUB",
            "currency_name": "рубль", "currency_symbol": "₽", "currency_digits": "2"})"));
    CommonConfig commonCopy;
    commonCopy = common;
    QCOMPARE(commonCopy.toJSON(), common.toJSON());
    QCOMPARE(commonCopy.currency_symbol, QStringLiteral("₽"));

    const PointConfig point(IConfig::objectFromStored(
        R"({"id": 1, "name": "n", "address": "a", "timezone": "t", "receipt_image_base64": "r",
            "check_markcode_mode": "m", "type_numbering_orders": "point_with_deleted",
            "is_module_tables": true, "is_send_to_work": true, "is_module_finance": true,
            "is_skip_markcode": true, "is_module_screens": true,
            "is_print_order_number_on_fiscal": true, "markcode_online_is_test": true,
            "markcode_online_timeout": 9, "is_module_waiter": true, "payment_schema": "p"})"));
    const PointConfig pointCopy(point);
    QCOMPARE(pointCopy.toJSON(), point.toJSON());
    // Shows that the copy carries stored values; two records holding only defaults would also have
    // passed the comparison above.
    QVERIFY(!(pointCopy == PointConfig()));

    DeliveryConfig delivery(IConfig::arrayFromStored(R"([{"source": "a", "title": "t"}])"));
    DeliveryConfig deliveryCopy;
    deliveryCopy = delivery;
    // Entries are looked up by source, so the copied entry is found under "a".
    QCOMPARE(deliveryCopy.instances.value("a").title, QStringLiteral("t"));

    const LogConfig log(IConfig::objectFromStored(
        R"({"enabled": false, "push_lvl": 4, "period_push_ms": 5, "url": "u"})"));
    const LogConfig logCopy(log);
    QCOMPARE(logCopy.toJSON(), log.toJSON());
    QCOMPARE(logCopy.period_push_ms, 5);
}

// The two list records treat duplicates differently. PointTerminalConfig keeps every element in
// its list and merges equal ids only in toJSON(), while DeliveryConfig already merges equal
// sources in instances.
void TstConfigRecords::pointTerminalDuplicatesKeptInList()
{
    const PointTerminalConfig config(IConfig::arrayFromStored(
        R"([{"terminal_user_id": 4, "name": "A"}, {"terminal_user_id": 9, "name": "C"},
            {"terminal_user_id": 4, "name": "B"}])"));
    QCOMPARE(config.terminals.size(), 3);
    QCOMPARE(config.terminals.at(0).name, QStringLiteral("A"));
    QCOMPARE(config.terminals.at(2).name, QStringLiteral("B"));
    // Ids 4, 9 and 4 give the two keys "4" and "9", although the list above still holds three
    // terminals.
    QCOMPARE(config.toJSON().size(), 2);

    const DeliveryConfig delivery(IConfig::arrayFromStored(
        R"([{"source": "a"}, {"source": "b"}, {"source": "a", "title": "z"}])"));
    // Sources a, b and a leave two entries, and the later a, with title z, replaces the one
    // without a title.
    QCOMPARE(delivery.instances.size(), 2);
    QCOMPARE(delivery.instances.value("a").title, QStringLiteral("z"));
}

// These texts are what rows store under type_numbering_orders, so changing a constant would stop
// it from matching existing rows. The first one is also the value used when that key is absent.
void TstConfigRecords::typeNumberingConstants()
{
    QCOMPARE(PointConfig::TypeNumberingOrders::NUMBERING_SHIFT_WITHOUT_DELETED,
             QStringLiteral("shift_without_deleted"));
    QCOMPARE(PointConfig::TypeNumberingOrders::NUMBERING_LOOP_100_WITH_DELETED,
             QStringLiteral("loop_100_with_deleted"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TstConfigRecords)
#include "tst_configrecords.moc"
