/*
 * Fills one in-memory store of JSON rows, keyed by table name, and answers the terminal's requests
 * from it. The constructor writes the configuration rows, builds a kitchen in a throwaway SQLite
 * database and copies its rows into the store with fresher times and readable names. Each row is
 * stamped with the clock when it enters the store, and a synchronisation request gets the rows
 * whose stamp is past the time it names. Orders added later go through the same store, so they
 * reach the terminal by the same path. Uploads are logged and kept in a separate list and do not
 * change what is served.
 */
#pragma once

// The back-office stand-in of the demo kitchen (`make demo`), over the
// back-office test server: on 127.0.0.1 it answers a kitchen terminal's
// domain login (registration refused as "already registered", then the
// token), its synchronisation (the configuration, a generated kitchen, and
// later only what changed since the terminal's watermark) and takes its
// uploads. The served configuration switches the terminal's local
// synchronisation off and shortens its server cycle, so that nothing of the
// terminal listens beyond 127.0.0.1. addOrder() puts one more order of a
// few dishes in the current shift.
//
// A development aid and the test of it; the program never starts it.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cstdio>

#include "httptestsupport.h"
#include "kitchengenerator.h"
#include "services/db/migrations/cumulativemigration/currentschema.h"

namespace demo {

// The tables of the generated kitchen that the terminal downloads, in the
// order served.
inline const QStringList &servedTables()
{
    // generate() reads the tables in this order. In an answer they are members of a JSON object
    // keyed by name, so the order is not carried there.
    static const QStringList names{"department", "nomenclature", "kkt_payment_object", "recipe", "recipe_item",
                                   "recipe_change_to", "menu", "hall", "table", "user_general", "shift", "order",
                                   "receipt", "receipt_item", "receipt_item_recipe_change"};
    return names;
}

// addOrder() and the synchronisation handler share m_rows and the counters without a lock, so
// addOrder() belongs on the thread that runs the server's handlers.
class KitchenStandIn : public QObject
{
public:
    struct Options
    {
        // Orders in the kitchen; the newest `openOrders` are still in work.
        int orders = 24;
        int openOrders = 12;
        // The cooks' PIN code (user 1 and 2).
        QString pin = QStringLiteral("1234");
        // The terminal's server cycle.
        int syncMs = 3000;
        // 0: any free port.
        quint16 port = 0;
    };

    explicit KitchenStandIn(const Options &options)
        : m_options(options)
        , m_server(httptest::HttpServer::Plain, options.port)
    {
        // The store is filled before any route is set, so the first synchronisation answered
        // already finds the configuration and the whole kitchen.
        generate();
        m_server.route("POST", "/terminal/v1/registration",
                       httptest::Reply::json(400, QJsonObject{{QStringLiteral("code"), 1003}}));
        // Both login replies are fixed values built once here; the synchronisation route below
        // works out its answer for each request.
        m_server.route("POST", "/terminal/v1/oauth/token",
                       httptest::Reply::json(200, QJsonObject{{QStringLiteral("access_token"), QStringLiteral("demo")},
                                                              {QStringLiteral("refresh_token"), QStringLiteral("demo")},
                                                              {QStringLiteral("expires_in"), 3600}}));
        // A QObject can be neither copied nor moved, so the captured pointer stays that of the
        // object owning the server.
        m_server.route("POST", "/terminal/v2/sync-db", [this](const httptest::Request &r) { return syncReply(r); });
    }

    // The constructor does not check this itself, so a caller that asked for a fixed port should
    // look here before using the object.
    bool isListening() const { return m_server.isListening(); }
    // With Options::port left at 0 the number is not known from the options; callers read the one
    // in use here.
    quint16 port() const { return m_server.port(); }
    // What the terminal's command line "--host" takes, with the account
    // domain "127".
    QString host() const { return m_server.host(); }
    static QString domain() { return httptest::HttpServer::domain(); }
    const QString &pin() const { return m_options.pin; }
    const httptest::HttpServer &server() const { return m_server; }

    // The rows uploaded so far: {"table", "fields"} objects in order.
    const QList<QJsonObject> &uploads() const { return m_uploads; }
    // Synchronisation requests answered.
    int syncs() const { return m_syncs; }
    // Orders served (generated and added).
    int orders() const { return m_orderCount; }
    // The open dishes served, uuid with receipt uuid and menu id.
    const QList<kitchenbench::OpenDish> &openDishes() const { return m_openDishes; }

    // One more order in the current shift with two to four dishes, served
    // from the next synchronisation on. Returns its number.
    int addOrder()
    {
        // One reading of the clock serves every row of the order, so order, receipt and dishes
        // carry equal times, in seconds.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Numbering goes on from the generated orders: with the default 24, the first order added
        // is number 25.
        const int number = ++m_orderCount;
        // The two identifiers tie the rows together: the receipt names the order, and each dish
        // names the receipt.
        const QString orderUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString receiptUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The number alone picks the varying fields, so a given number gives the same table,
        // author and comment in each run. Order 25 goes to table-6 (1 + 25 % 20), is created by
        // user 1 (1 + 25 % 5) and has no comment, as 25 is not divisible by 3.
        serve(QStringLiteral("order"), QJsonObject{{"uuid", orderUuid},
                                                   {"shift_uuid", m_currentShift},
                                                   {"table_uuid", QStringLiteral("table-%1").arg(1 + number % 20)},
                                                   {"number", QString::number(number)},
                                                   {"status", "created"},
                                                   {"is_closed", 0},
                                                   {"is_paid", 1},
                                                   {"comment", number % 3 == 0 ? QStringLiteral("без лука") : QString()},
                                                   {"created_by", 1 + number % 5},
                                                   {"created_at", now},
                                                   {"updated_at", now}});
        serve(QStringLiteral("receipt"), QJsonObject{{"uuid", receiptUuid},
                                                     {"shift_uuid", m_currentShift},
                                                     {"order_uuid", orderUuid},
                                                     {"type", "sale"},
                                                     {"is_paid", 1},
                                                     {"created_at", now},
                                                     {"updated_at", now}});
        // The remainder is 0, 1 or 2, which gives two to four dishes; order 25 gets three.
        const int dishes = 2 + number % 3;
        for (int k = 0; k < dishes; ++k) {
            // The remainder plus one stays within 1 to kMenuItems, so the id never runs past the
            // generated menu. For order 25 the dishes start from 175, 178 and 181 before the
            // remainder is taken.
            const int menuId = 1 + (number * 7 + k * 3) % kitchenbench::generator::kMenuItems;
            const QString dish = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // The menu id doubles as the recipe id. Above kRecipes there is no such recipe, so the
            // field is sent as JSON null and not as a number that points nowhere. In even-numbered
            // orders the first dish also carries a comment.
            serve(QStringLiteral("receipt_item"),
                  QJsonObject{{"uuid", dish},
                              {"receipt_uuid", receiptUuid},
                              {"menu_id", menuId},
                              {"recipe_id", menuId <= kitchenbench::generator::kRecipes ? QJsonValue(menuId) : QJsonValue()},
                              {"quantity", 1},
                              {"price", 30000},
                              {"total", 30000},
                              {"in_work", 1},
                              {"is_recipe_change", 0},
                              {"status", "pending"},
                              {"comment", k == 0 && number % 2 == 0 ? QStringLiteral("быстро") : QString()},
                              {"created_by", 1},
                              {"created_at", now},
                              {"updated_at", now}});
            // Dishes are added to this list but not taken out when an upload changes their status:
            // it tells what was served as open, not what is still open.
            m_openDishes.append(kitchenbench::OpenDish{dish, receiptUuid, menuId, false});
        }
        return number;
    }

private:
    // The stamp is kept beside the row because the two times differ: a configuration row has
    // updated_at 1 and a generated order a time in the past, yet both count as new from the moment
    // they were added.
    struct Served
    {
        // The server's clock when the row was added.
        qint64 stamp = 0;
        QJsonObject row;
    };

    // Appends without looking for an earlier row with the same key, so serving a changed row again
    // would leave both versions in the list, the older one first.
    void serve(const QString &table, const QJsonObject &row)
    {
        m_rows[table].append(Served{QDateTime::currentSecsSinceEpoch(), row});
    }

    // The configuration rows the terminal stores in its `config` table.
    void serveConfig()
    {
        // The value is itself JSON, stored as text in a string field: a cycle of 3000 ms becomes
        // the string {"http_sync_ms":3000}, not a nested object.
        const auto config = [this](const QString &key, const QJsonObject &value) {
            serve(QStringLiteral("config"),
                  QJsonObject{{"key", key},
                              {"value", QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact))},
                              {"updated_at", 1}});
        };
        config(QStringLiteral("local-sync-config"), QJsonObject{{"type", ""}});
        config(QStringLiteral("sync-config"), QJsonObject{{"http_sync_ms", m_options.syncMs}});
        config(QStringLiteral("terminal"), QJsonObject{{"name", QStringLiteral("Кухня (демо)")},
                                                       {"is_packaged", true},
                                                       {"is_given", true}});
        config(QStringLiteral("point"), QJsonObject{{"name", QStringLiteral("Демо-кафе")}});
        // The point's legal entity, so that a fiscal register can be added.
        serve(QStringLiteral("legal_entity"),
              QJsonObject{{"id", 1},
                          {"uuid", QStringLiteral("demo-legal-entity-1")},
                          {"type", QStringLiteral("ooo")},
                          {"taxation", QStringLiteral("osn")},
                          {"name", QStringLiteral("ООО «Демо-кафе»")},
                          {"inn", QStringLiteral("7700000000")},
                          {"kpp", QStringLiteral("770001001")},
                          {"legal_address", QStringLiteral("Москва, ул. Демонстрационная, 1")},
                          {"created_at", 1},
                          {"updated_at", 1},
                          {"deleted_at", QJsonValue::Null}});
    }

    // The generated kitchen in a database of its own in memory, read back
    // as rows; its times moved so that the newest order came ten minutes
    // ago, its departments and dishes given names a cook knows.
    void generate()
    {
        serveConfig();
        const QString name = QStringLiteral("demo-kitchen-%1").arg(quintptr(this));
        {
            // The connection handle and the queries on it live in this inner block, so that they
            // are gone when removeDatabase() runs after it; Qt warns and breaks queries that are
            // still in use at that point.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            // An in-memory database lasts only as long as its connection, so all rows have to be
            // read into m_rows before the close below.
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (!db.open())
                qFatal("the demo kitchen's database does not open");
            QSqlQuery ddl(db);
            // The whole schema is created, not just the served tables, so the generator is not
            // tied to the list in servedTables().
            for (const CurrentSchema::Table &table : CurrentSchema::tables()) {
                if (!ddl.exec(CurrentSchema::createStatement(QString::fromLatin1(table.name))))
                    qFatal("the demo kitchen's schema: %s", qPrintable(ddl.lastError().text()));
            }
            const kitchenbench::KitchenData data =
                kitchenbench::generateKitchen(db, {m_options.orders, m_options.openOrders});
            // addOrder() puts its orders into this shift, so it must be set before the first call.
            m_currentShift = data.currentShift;
            m_openDishes = data.openDishes;
            m_orderCount = m_options.orders;
            // Generated orders are ten seconds apart, so the last of 24 lies 230 seconds after
            // kStart.
            const qint64 newest = kitchenbench::generator::kStart + qint64(m_options.orders - 1) * 10;
            // Adding this to a generated time maps the newest order to 600 seconds before now and
            // keeps the gaps: with 24 orders the first lands 830 seconds before now.
            const qint64 shift = QDateTime::currentSecsSinceEpoch() - 600 - newest;
            static const QStringList times{"created_at", "updated_at", "closed_at"};
            // Names in these lists are found by id minus one, so their order matters: department 1
            // takes the first. An id past the end falls back to the name the generator gave.
            static const QStringList departments{"Горячий цех", "Холодный цех", "Бар", "Кондитерская"};
            static const QStringList colours{"#EC4D74", "#009CF3", "#64CC64", "#F36E0E"};
            static const QStringList dishes{
                "Борщ",          "Солянка",        "Уха",           "Цезарь",         "Оливье",
                "Винегрет",      "Стейк рибай",    "Котлета",       "Плов",           "Пельмени",
                "Блины",         "Сырники",        "Шашлык",        "Паста карбонара", "Ризотто",
                "Лосось на гриле", "Греческий салат", "Картофель фри", "Пюре",          "Гречка",
                "Морс",          "Лимонад",        "Чай чёрный",    "Капучино",       "Латте",
                "Эспрессо",      "Компот",         "Квас",          "Мохито б/а",     "Смузи",
                "Медовик",       "Наполеон",       "Чизкейк",       "Тирамису",       "Эклер",
                "Мороженое",     "Штрудель",       "Панна котта",   "Пахлава",        "Торт дня"};
            for (const QString &table : servedTables()) {
                QSqlQuery rows(db);
                // The backticks are needed: order and table are SQL keywords as well as table
                // names here.
                if (!rows.exec(QStringLiteral("SELECT * FROM `%1`").arg(table)))
                    qFatal("the demo kitchen's %s: %s", qPrintable(table), qPrintable(rows.lastError().text()));
                while (rows.next()) {
                    const QSqlRecord record = rows.record();
                    QJsonObject row;
                    for (int i = 0; i < record.count(); ++i) {
                        const QString column = record.fieldName(i);
                        const QVariant value = record.value(i);
                        // NULL stays JSON null, so an unset closed_at remains unset. Time columns
                        // move only when above 1,000,000,000; a small value such as 1 is passed on
                        // unchanged.
                        if (value.isNull())
                            row.insert(column, QJsonValue::Null);
                        else if (times.contains(column) && value.toLongLong() > 1'000'000'000)
                            row.insert(column, value.toLongLong() + shift);
                        else
                            row.insert(column, QJsonValue::fromVariant(value));
                    }
                    if (table == QLatin1String("department")) {
                        const int id = row.value("id").toInt();
                        row.insert("name", departments.value(id - 1, row.value("name").toString()));
                        row.insert("color", colours.value(id - 1, QStringLiteral("#009CF3")));
                    } else if (table == QLatin1String("menu")) {
                        row.insert("name", dishes.value(row.value("id").toInt() - 1, row.value("name").toString()));
                    } else if (table == QLatin1String("recipe")) {
                        // The remainder stays inside the list, so no fallback is needed and names
                        // repeat every five recipes: recipe 1 takes the second name and recipe 5
                        // the first.
                        static const QStringList sizes{"Стандарт", "Большой", "Малый", "Двойной", "Острый"};
                        row.insert("name", sizes.value(row.value("id").toInt() % sizes.size()));
                    } else if (table == QLatin1String("nomenclature")) {
                        static const QStringList extras{
                            "Сыр",     "Бекон",    "Грибы",     "Лук",      "Чеснок",  "Перец",    "Соус",
                            "Сметана", "Зелень",   "Лимон",     "Мёд",      "Сливки",  "Орехи",    "Ветчина",
                            "Курица",  "Креветки", "Авокадо",   "Томаты",   "Огурцы",  "Маслины"};
                        const int id = row.value("id").toInt();
                        // Ids up to 40 keep their generated names. The twenty names here cover 41
                        // to 60, and from 61 on the generated name is kept again.
                        if (id > 40)
                            row.insert("name", extras.value(id - 41, row.value("name").toString()));
                    } else if (table == QLatin1String("table")) {
                        // The terminal shows "<name> стол".
                        row.insert("name", QString::number(row.value("id").toInt()));
                    } else if (table == QLatin1String("user_general")) {
                        const int id = row.value("id").toInt();
                        // Other users keep the PIN the generator gave them, but all of them are
                        // made active below.
                        if (id <= 2)
                            row.insert("pin", m_options.pin);
                        row.insert("is_active", 1);
                        // First and last names pair up by position, so both lists must stay
                        // equally long and in step. They have no fallback: a sixth user would get
                        // empty names.
                        static const QStringList first{"Иван", "Мария", "Олег", "Анна", "Пётр"};
                        static const QStringList last{"Петров", "Смирнова", "Кузнецов", "Волкова", "Соколов"};
                        row.insert("firstname", first.value(id - 1));
                        row.insert("lastname", last.value(id - 1));
                    }
                    serve(table, row);
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Takes the uploads from the request's body first, then gathers the rows to send. The two
    // halves do not touch each other: an uploaded row goes to m_uploads and is not echoed back in
    // the answer.
    httptest::Reply syncReply(const httptest::Request &request)
    {
        ++m_syncs;
        // A body that holds no JSON array yields an empty one, so such a request simply downloads.
        for (const QJsonValue &upload : request.json().array()) {
            const QJsonObject object = upload.toObject();
            m_uploads.append(object);
            const QJsonObject fields = object.value("fields").toObject();
            // The status is printed only when the upload carries one. The temporary strings behind
            // qPrintable() live until the whole call ends, so their pointers are valid while it
            // prints.
            std::fprintf(stdout, "stand-in: upload %s %s%s\n", qPrintable(object.value("table").toString()),
                         qPrintable(fields.value("uuid").toString()),
                         fields.contains("status")
                             ? qPrintable(QStringLiteral(" status=") + fields.value("status").toString())
                             : "");
            // Output to a pipe or a file is held in a buffer; flushing shows each upload as it
            // comes.
            std::fflush(stdout);
        }
        // Without the parameter this stays 0, below every stamp, so the terminal receives the full
        // store.
        qint64 after = 0;
        for (const auto &[name, value] : request.query) {
            if (name == QLatin1String("updated_after"))
                after = value.toLongLong();
        }
        // This is the clock serve() stamps rows with, so a time sent here and later returned as
        // updated_after compares directly with the stamps, even if the terminal's own clock is
        // off.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QJsonObject tables;
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            QJsonArray rows;
            for (const Served &served : it.value()) {
                if (served.stamp > after)
                    rows.append(served.row);
            }
            // Tables with nothing new are left out, so a cycle without changes gets an empty
            // tables object.
            if (!rows.isEmpty())
                tables.insert(it.key(), rows);
        }
        return httptest::Reply::json(200, QJsonObject{{"timestamp", now}, {"tables", tables}}, true);
    }

    Options m_options;
    httptest::HttpServer m_server;
    // Rows by table name, each list in the order added. Nothing is removed, so a terminal starting
    // from zero can still fetch everything.
    QMap<QString, QList<Served>> m_rows;
    QList<QJsonObject> m_uploads;
    QList<kitchenbench::OpenDish> m_openDishes;
    QString m_currentShift;
    int m_orderCount = 0;
    int m_syncs = 0;
};

} // namespace demo
