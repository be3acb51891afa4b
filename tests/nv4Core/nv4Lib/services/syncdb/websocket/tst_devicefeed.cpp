#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include "logtestsupport.h"

#include "services/syncdb/websocket/devicefeed.h"

// The texts a terminal hands its waiter devices: a change set of any size
// is cut into "sync" requests within the bounds of a device text, its rows
// in order; a row too large for such a text goes in a text of its own, and
// only a row too large for any text a device takes is left out and logged.
// And the journal that a device joining a build reads its missed texts from.
class TstDeviceFeed : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textsKeepTheRowsInOrderWithinTheirBounds_data();
    void textsKeepTheRowsInOrderWithinTheirBounds();
    void aTextIsWhatTheJsonWriterWrites();
    void aLargeRowGoesAloneOrIsLoggedAndLeftOut_data();
    void aLargeRowGoesAloneOrIsLoggedAndLeftOut();
    void aLargeTableInTextsThroughTheJournal_data();
    void aLargeTableInTextsThroughTheJournal();
};

namespace {

const QString kFrom = QStringLiteral("kt-host");

// `rows` rows of `table`, each with a comment of `chars` Cyrillic letters.
QJsonArray rowsOf(const QString &table, int rows, int chars)
{
    QJsonArray out;
    for (int i = 0; i < rows; ++i) {
        out.append(QJsonObject{{"uuid", QStringLiteral("%1-%2").arg(table).arg(i)},
                               {"comment", QString(chars, QChar(0x0436))},
                               {"updated_at", 10 + i}});
    }
    return out;
}

QStringList written(const QJsonObject &data, DeviceFeed::TextBounds bounds)
{
    QStringList texts;
    DeviceFeed::write(data, kFrom, [&](QString text) { texts << text; }, bounds);
    return texts;
}

// The tables' rows of the texts, one after the other, as [table, uuid].
QJsonArray rowsCarried(const QStringList &texts)
{
    QJsonArray rows;
    for (const QString &text : texts) {
        const QJsonObject data = QJsonDocument::fromJson(text.toUtf8()).object().value("payload").toObject().value("data").toObject();
        for (auto table = data.begin(); table != data.end(); ++table) {
            for (const QJsonValue &row : table->toArray())
                rows.append(QJsonArray{table.key(), row.toObject().value("uuid")});
        }
    }
    return rows;
}

QJsonArray rowsOfData(const QJsonObject &data)
{
    QJsonArray rows;
    for (auto table = data.begin(); table != data.end(); ++table) {
        for (const QJsonValue &row : table->toArray())
            rows.append(QJsonArray{table.key(), row.toObject().value("uuid")});
    }
    return rows;
}

} // namespace

void TstDeviceFeed::textsKeepTheRowsInOrderWithinTheirBounds_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<int>("texts");
    const QJsonObject two{{"order", rowsOf("order", 7, 10)}, {"receipt", rowsOf("receipt", 5, 10)}};
    QTest::newRow("one text") << two << 100 << 1024 * 1024 << 1;
    // A text goes on with the next table.
    QTest::newRow("by rows") << two << 3 << 1024 * 1024 << 4;
    // A row is some 70 bytes, the request around the rows some 150.
    QTest::newRow("by bytes") << two << 100 << 400 << 4;
    QTest::newRow("one row a text") << two << 1 << 1024 * 1024 << 12;
    QTest::newRow("nothing") << QJsonObject{{"order", QJsonArray()}} << 100 << 1024 << 0;
}

void TstDeviceFeed::textsKeepTheRowsInOrderWithinTheirBounds()
{
    QFETCH(QJsonObject, data);
    QFETCH(int, maxRows);
    QFETCH(int, maxBytes);
    QFETCH(int, texts);
    const QStringList out = written(data, DeviceFeed::TextBounds{maxRows, maxBytes});
    QCOMPARE(out.size(), texts);
    QSet<QString> ids;
    for (const QString &text : out) {
        QVERIFY2(text.toUtf8().size() <= maxBytes, qPrintable(QString::number(text.toUtf8().size())));
        const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
        QCOMPARE(request.value("type").toString(), QStringLiteral("request"));
        QCOMPARE(request.value("cmd").toString(), QStringLiteral("sync"));
        QCOMPARE(request.value("from").toString(), kFrom);
        ids.insert(request.value("request_id").toString());
        int rows = 0;
        for (const QJsonValue &table : request.value("payload").toObject().value("data").toObject())
            rows += table.toArray().size();
        QVERIFY(rows >= 1 && rows <= maxRows);
    }
    QCOMPARE(ids.size(), texts);
    QCOMPARE(rowsCarried(out), rowsOfData(data));
}

void TstDeviceFeed::aTextIsWhatTheJsonWriterWrites()
{
    // Escapes, numbers of every kind, nested values, a table name to quote.
    QJsonObject row{{"uuid", "a\"b\\c\n"},      {"n", 12},  {"x", 0.5},
                    {"big", 1e300},             {"no", QJsonValue()}, {"yes", true},
                    {"list", QJsonArray{1, "ж"}}, {"obj", QJsonObject{{"k", "v"}}}};
    const QJsonObject data{{"order", QJsonArray{row, row}}, {"ta\"ble", QJsonArray{row}}};
    const QStringList out = written(data, DeviceFeed::TextBounds{});
    QCOMPARE(out.size(), 1);
    QJsonObject request = QJsonDocument::fromJson(out.first().toUtf8()).object();
    QCOMPARE(request.value("payload").toObject().value("data").toObject(), data);
    QCOMPARE(out.first(), QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
}

void TstDeviceFeed::aLargeRowGoesAloneOrIsLoggedAndLeftOut_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<qint64>("rowBytes");
    // The rows of each text, in order, as "table/uuid".
    QTest::addColumn<QStringList>("texts");
    // The uuid of the row left out and logged (none: every row is sent).
    QTest::addColumn<QString>("dropped");
    const QJsonObject huge{{"uuid", "huge-order"}, {"comment", QString(600, QChar('x'))}};
    QJsonArray between = rowsOf("order", 3, 10);
    between.insert(1, huge);
    // A row is some 70 bytes, the request around the rows some 150.
    QTest::newRow("alone between rows") << QJsonObject{{"order", between}} << qint64(500) << qint64(1000)
                                        << QStringList{"order/order-0", "order/huge-order", "order/order-1 order/order-2"}
                                        << QString();
    QJsonArray last = rowsOf("order", 2, 10);
    last.append(huge);
    QTest::newRow("alone between tables")
        << QJsonObject{{"order", last}, {"receipt", rowsOf("receipt", 2, 10)}} << qint64(500) << qint64(1000)
        << QStringList{"order/order-0 order/order-1", "order/huge-order", "receipt/receipt-0 receipt/receipt-1"}
        << QString();
    QTest::newRow("over a text of its own") << QJsonObject{{"order", between}} << qint64(500) << qint64(700)
                                            << QStringList{"order/order-0 order/order-1 order/order-2"}
                                            << QStringLiteral("huge-order");
    // The bounds a terminal cuts with: an order with a comment of 2,200,000
    // Cyrillic letters (some 4.4 MB) goes alone; one of 17 MiB no device
    // takes.
    QJsonArray big = rowsOf("order", 2, 10);
    big.insert(1, QJsonObject{{"uuid", "big-0"}, {"comment", QString(2200000, QChar(0x0436))}});
    QTest::newRow("4.4 MB alone") << QJsonObject{{"order", big}} << DeviceFeed::maxTextBytes
                                  << DeviceFeed::maxRowTextBytes
                                  << QStringList{"order/order-0", "order/big-0", "order/order-1"} << QString();
    QJsonArray over = rowsOf("order", 2, 10);
    over.insert(1, QJsonObject{{"uuid", "over-0"}, {"comment", QString(17 * 1024 * 1024, QChar('x'))}});
    QTest::newRow("17 MiB left out") << QJsonObject{{"order", over}} << DeviceFeed::maxTextBytes
                                     << DeviceFeed::maxRowTextBytes << QStringList{"order/order-0 order/order-1"}
                                     << QStringLiteral("over-0");
}

void TstDeviceFeed::aLargeRowGoesAloneOrIsLoggedAndLeftOut()
{
    QFETCH(QJsonObject, data);
    QFETCH(qint64, maxBytes);
    QFETCH(qint64, rowBytes);
    QFETCH(QStringList, texts);
    QFETCH(QString, dropped);
    logtest::LogRecords records;
    const QStringList out = written(data, DeviceFeed::TextBounds{100, maxBytes, rowBytes});
    QStringList carried;
    for (const QString &text : out) {
        const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
        QStringList rows;
        const QJsonObject tables = request.value("payload").toObject().value("data").toObject();
        for (auto table = tables.begin(); table != tables.end(); ++table) {
            for (const QJsonValue &row : table->toArray())
                rows << table.key() + '/' + row.toObject().value("uuid").toString();
        }
        carried << rows.join(' ');
        // Within the cut's bound, or alone within the bound of a text of one row.
        const qint64 size = text.toUtf8().size();
        QVERIFY2(size <= (rows.size() == 1 ? rowBytes : maxBytes), qPrintable(QString::number(size)));
        // Byte for byte what the JSON writer writes.
        QVERIFY(text == QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    }
    QCOMPARE(carried, texts);
    const QStringList logged = records.take().filter(QStringLiteral("reason=row-too-large"));
    if (dropped.isEmpty()) {
        QVERIFY2(logged.isEmpty(), qPrintable(logged.join('\n')));
        return;
    }
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().contains(QStringLiteral("table=\"order\" uuid=\"%1\"").arg(dropped)),
             qPrintable(logged.first()));
    QVERIFY2(logged.first().contains(QStringLiteral(" max=%1").arg(rowBytes)), qPrintable(logged.first()));
}

void TstDeviceFeed::aLargeTableInTextsThroughTheJournal_data()
{
    QTest::addColumn<int>("orders");
    QTest::addColumn<int>("texts");
    QTest::addColumn<bool>("kept");
    // Some 19 MB of orders as one table: more than the journal keeps, so a
    // device that joins a build begun before them gets a build of its own.
    QTest::newRow("40,000 orders") << 40000 << 70 << false;
    // Some 2.4 MB: every text kept.
    QTest::newRow("5,000 orders") << 5000 << 9 << true;
}

void TstDeviceFeed::aLargeTableInTextsThroughTheJournal()
{
    QFETCH(int, orders);
    QFETCH(int, texts);
    QFETCH(bool, kept);
    QStringList sent;
    DeviceFeed feed([&](const QString &, const QString &text) { sent << text; }, [] { return true; });
    const quint64 mark = feed.mark();
    feed.linked(QStringLiteral("wt-live"));
    const QJsonObject data{{"order", rowsOf("order", orders, 200)}};
    int handed = 0;
    DeviceFeed::write(data, kFrom, [&](QString text) {
        QVERIFY(text.toUtf8().size() <= DeviceFeed::maxTextBytes);
        feed.hand(text);
        ++handed;
    });
    QCOMPARE(handed, texts);
    // The linked device gets every row, in order.
    QCOMPARE(rowsCarried(sent), rowsOfData(data));
    // A device that linked after the texts, its build's mark taken before.
    feed.linked(QStringLiteral("wt-joining"));
    const std::optional<QStringList> missed = feed.missedSince(QStringLiteral("wt-joining"), mark);
    QCOMPARE(missed.has_value(), kept);
    if (kept)
        QCOMPARE(rowsCarried(*missed), rowsOfData(data));
}

QTEST_GUILESS_MAIN(TstDeviceFeed)
#include "tst_devicefeed.moc"
