/*
 * Tests the emulated OSTREL register from three sides: the checks it makes on a receipt request,
 * its work as a device with a task queue, and the parser that reads its answers. The check and
 * answer functions are called directly with JSON, while the queue tests add tasks to a device and
 * pump the event loop until the returned future finishes. Signal spies record the request and the
 * answer of each task. Amounts are in kopecks in the tasks and in the parsed data, but in rubles
 * in the JSON between them, so 10030 travels as 100.3.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "kkt/device/kktfamilies.h"
#include "kkt/ostrel/mockkktdevice.h"
#include "kkt/ostrel/ostrelanswereparser.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/tasks.h"

using Answer = Kkt::IDevice::PromiseAnswer;

namespace {

// Adds no behaviour of its own; it only gives the tests a sale they can create and fill field by
// field. QSharedPointer::create() needs the public constructor.
class MockSellTask : public Kkt::BaseSellTask
{
public:
    MockSellTask() = default;
};

// One receipt line, with price and total in kopecks. The total is stated rather than worked out
// from the quantity, which may be a fraction.
struct MockLine
{
    double quantity;
    qint64 price;
    qint64 total;
};

// Lines and payments are taken as given and not compared, so a test can build a sale whose
// payments do not fit its lines and leave the refusal to the device.
QSharedPointer<Kkt::ITask> mockSale(const QList<MockLine> &lines, const QList<Kkt::PaymentItem> &payments)
{
    auto task = QSharedPointer<MockSellTask>::create();
    task->type = Kkt::BaseSellTask::TYPE_FULL;
    task->taxation = QStringLiteral("osn");
    task->payments = payments;
    for (const MockLine &line : lines) {
        auto *item = new Kkt::ReceiptItem;
        item->name = QStringLiteral("Морс");
        item->quantity = line.quantity;
        item->price_amount = line.price;
        item->total_amount = line.total;
        item->vat = QStringLiteral("vat20");
        item->measurement_code = 796;
        task->items.append(item);
    }
    return task;
}

// Waits by handling events, because blocking on the future would stop this thread's event loop and
// whatever is queued in it. Returns false on timeout, so callers check it before result(), which
// would otherwise block.
template<typename T>
bool mockFinishes(const QFuture<T> &future, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked again after the loop, so a future that finishes in the last round counts even if the
    // deadline has passed by then.
    return future.isFinished();
}

// A receipt request as the task builder writes one, changed by the test.
QJsonObject mockRequest()
{
    // Amounts are in rubles: 2 x 50 makes the total of 100, and 150 in cash leaves 50 of change.
    // The second item has no quantity or price, as not every item is a position. The payment type
    // is a string; a number is refused.
    return QJsonObject{
        {"type", "sell"},
        {"taxationType", "osn"},
        {"operator", QJsonObject{{"name", ""}, {"vatin", ""}}},
        {"items", QJsonArray{QJsonObject{{"type", "position"}, {"quantity", 2}, {"price", 50}, {"amount", 100}},
                             QJsonObject{{"type", "additionalAttribute"}, {"value", "x"}}}},
        {"payments", QJsonArray{QJsonObject{{"type", "0"}, {"sum", 150}}}},
        {"total", 100},
    };
}

// create() returns a bare pointer, and the caller owns the device from here on. It is the is_mock
// flag that selects the emulator within the "ostrel" family.
std::unique_ptr<Kkt::IDevice> emulatedRegister()
{
    return std::unique_ptr<Kkt::IDevice>(
        Kkt::DeviceFamilies::create(QJsonObject{{"type", "ostrel"}, {"is_mock", true}}));
}

} // namespace

class TstMockKktDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void familyList();
    void structureChecks_data();
    void structureChecks();
    void sumChecks_data();
    void sumChecks();
    void saleThroughTheQueue();
    void refusedSaleThroughTheQueue_data();
    void refusedSaleThroughTheQueue();
    void otherTasksAnswerAtOnce();
    void fiscalAnswerValues();
    void answerParser();
};

void TstMockKktDevice::familyList()
{
    std::unique_ptr<Kkt::IDevice> device = emulatedRegister();
    QVERIFY(device);
    QVERIFY(qobject_cast<Mock::KktDevice *>(device.get()));
    QCOMPARE(device->deviceType, Kkt::IDevice::Ostrel);
    QVERIFY(device->constConnection());
    QVERIFY(!device->isShared());
    QCOMPARE(device->statusInfoCommands().size(), 5);
    // Smart pointers compare by address, so the status command must be the very task object in the
    // list, not an equal copy built for the call.
    QCOMPARE(device->statusCommand(), device->statusInfoCommands().at(1));
    QCOMPARE(static_cast<Kkt::CustomTask *>(device->statusCommand().get())->body.toObject(),
             (QJsonObject{{"type", "getDeviceStatus"}}));

    // The parser is chosen by device type alone, so answers of the emulator are read by the same
    // class as those of the family.
    const std::unique_ptr<IKktAnswereParser> parser = Kkt::DeviceFamilies::parser(Kkt::IDevice::Ostrel);
    QVERIFY(dynamic_cast<OstrelAnswereParser *>(parser.get()));

    // The future is already finished when returned, so no events need handling; the emulator has
    // no diagnostics to give and answers with an empty object.
    const QFuture<QJsonObject> diagnostics = device->ofdDiagnostics();
    QVERIFY(diagnostics.isFinished());
    QCOMPARE(diagnostics.result(), QJsonObject());
}

void TstMockKktDevice::structureChecks_data()
{
    // The column holds a document and not an object, because one row passes an array at the top
    // level.
    QTest::addColumn<QJsonDocument>("request");
    QTest::addColumn<QString>("message");
    // insert() replaces the value under an existing key. Every row starts from the valid request
    // and spoils one thing, so the message can only come from that change.
    const auto changed = [](const char *key, const QJsonValue &value) {
        QJsonObject request = mockRequest();
        request.insert(QLatin1String(key), value);
        return QJsonDocument(request);
    };
    const auto without = [](const char *key) {
        QJsonObject request = mockRequest();
        request.remove(QLatin1String(key));
        return QJsonDocument(request);
    };
    QTest::newRow("valid") << QJsonDocument(mockRequest()) << QString();
    QTest::newRow("not an object") << QJsonDocument(QJsonArray{1}) << "Полученный документ ошибочный";
    QTest::newRow("no payments") << without("payments") << "Отсутсвует поле оплаты";
    QTest::newRow("empty payments") << changed("payments", QJsonArray()) << "Не выбраны типы оплат";
    QTest::newRow("payment not an object") << changed("payments", QJsonArray{1}) << "Ошибка в типе оплаты";
    QTest::newRow("payment without type")
        << changed("payments", QJsonArray{QJsonObject{{"sum", 1}}}) << "Неизвестный тип оплаты";
    // The emulator knows fewer payment types than a task can carry: type "2" is refused even
    // though it is a well-formed string.
    QTest::newRow("prepaid") << changed("payments", QJsonArray{QJsonObject{{"type", "2"}, {"sum", 1}}})
                             << "Неизвестный тип оплаты";
    // The same digit as the valid "0", but as a JSON number, which does not pass for the string.
    QTest::newRow("number 0") << changed("payments", QJsonArray{QJsonObject{{"type", 0}, {"sum", 1}}})
                              << "Неизвестный тип оплаты";
    QTest::newRow("no taxationType") << without("taxationType") << "Обязательное поле taxationType отсутствует";
    QTest::newRow("no operator") << without("operator") << "Обязательное поле operator отсутствует";
    // Both containers in these two rows are empty, so it is their JSON type that is refused and
    // not their contents.
    QTest::newRow("operator as an array") << changed("operator", QJsonArray{}) << "В operator требуется массив";
    QTest::newRow("items as an object") << changed("items", QJsonObject{}) << "В items требуется массив";
}

void TstMockKktDevice::structureChecks()
{
    QFETCH(QJsonDocument, request);
    QFETCH(QString, message);
    const QPair<bool, QString> result = MockKktOstrelCommon::checkOstrelJson(request);
    // The message is compared first, so a failing row shows the text received. The flag must then
    // be true exactly when there is no message.
    QCOMPARE(result.second, message);
    QCOMPARE(result.first, message.isEmpty());
}

void TstMockKktDevice::sumChecks_data()
{
    QTest::addColumn<QJsonArray>("items");
    QTest::addColumn<QJsonArray>("payments");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("message");
    const auto position = [](double quantity, double price, double amount) {
        return QJsonObject{{"type", "position"}, {"quantity", quantity}, {"price", price}, {"amount", amount}};
    };
    const auto pay = [](const char *type, double sum) { return QJsonObject{{"type", type}, {"sum", sum}}; };
    // Cash may exceed the total: 150 paid for 100 leaves 50 of change, and the cash covers it.
    QTest::newRow("change out of cash") << QJsonArray{position(2, 50, 100)} << QJsonArray{pay("0", 150)} << 100.0
                                        << QString();
    // In doubles 3 * 0.1 is 0.30000000000000004, so an exact comparison with 0.3 would refuse a
    // correct line.
    QTest::newRow("3 x 0.10") << QJsonArray{position(3, 0.1, 0.3)} << QJsonArray{pay("1", 0.3)} << 0.3 << QString();
    // 0.347 * 899 is 311.953, which has to match the line amount after rounding to kopecks,
    // 311.95.
    QTest::newRow("weighed line") << QJsonArray{position(0.347, 899, 311.95)} << QJsonArray{pay("1", 311.95)}
                                  << 311.95 << QString();
    // Paying 40 of 100 passes: this check refuses an excess, not a shortfall.
    QTest::newRow("underpaid") << QJsonArray{position(2, 50, 100)} << QJsonArray{pay("1", 40)} << 100.0 << QString();
    // The cashless 100 already covers the receipt, so the whole 50 in cash would have to go back,
    // and that is refused.
    QTest::newRow("change beyond the cash")
        << QJsonArray{position(2, 50, 100)} << QJsonArray{pay("1", 100), pay("0", 50)} << 100.0
        << "Сумма для оплаты превышает чек, сдача невозможна";
    QTest::newRow("cashless overpaid") << QJsonArray{position(1, 10, 10)} << QJsonArray{pay("1", 11)} << 10.0
                                       << "Сумма для оплаты превышает чек, сдача невозможна";
    // Payment and total agree on 99, which leaves the line itself, 2 x 50 = 100, as the only thing
    // wrong.
    QTest::newRow("wrong line") << QJsonArray{position(2, 50, 99)} << QJsonArray{pay("0", 99)} << 99.0
                                << "Сумма позиции неверная";
    // One kopeck of difference is enough to be refused, so the tolerance for rounding must stay
    // below that.
    QTest::newRow("lines against total") << QJsonArray{position(2, 50, 100)} << QJsonArray{pay("0", 100)} << 100.01
                                         << "Сумма товаров и сумма чека разная";
    QTest::newRow("item not an object") << QJsonArray{1} << QJsonArray{pay("0", 1)} << 1.0 << "Ошибка в позициях";
    QTest::newRow("payment without sum") << QJsonArray{position(1, 1, 1)} << QJsonArray{QJsonObject{{"type", "0"}}}
                                         << 1.0 << "Отсутсвует тип оплаты или сумма";
}

void TstMockKktDevice::sumChecks()
{
    QFETCH(QJsonArray, items);
    QFETCH(QJsonArray, payments);
    QFETCH(double, total);
    QFETCH(QString, message);
    // The request carries only these three fields. Rows that pass show that the sum check does not
    // depend on the structure check having accepted the request.
    const QJsonDocument request(QJsonObject{{"items", items}, {"payments", payments}, {"total", total}});
    const QPair<bool, QString> result = MockKktOstrelCommon::checkOstrelSum(request);
    QCOMPARE(result.second, message);
    QCOMPARE(result.first, message.isEmpty());
}

void TstMockKktDevice::saleThroughTheQueue()
{
    std::unique_ptr<Kkt::IDevice> device = emulatedRegister();
    device->name = QStringLiteral("Эмулятор");
    // The spies must be connected before the task is added, or the first signals could be missed.
    QSignalSpy started(device.get(), &Kkt::IDevice::taskStartExecute);
    QSignalSpy ended(device.get(), &Kkt::IDevice::taskEndExecute);

    // The lines make 2 x 5000 + 3 x 10 = 10030 kopecks, and the 15000 in cash leaves change.
    const QFuture<Answer> future = device->addTask(
        mockSale({{2, 5000, 10000}, {3, 10, 30}}, {{Kkt::PaymentItem::Cash, 15000}}));
    QVERIFY(mockFinishes(future));
    const Answer answer = future.result();
    QCOMPARE(answer.errorCode, 0);
    QCOMPARE(answer.error, QString());
    QCOMPARE(answer.kktName, QStringLiteral("Эмулятор"));
    QVERIFY(device->kktConnected());
    QVERIFY(!device->kktBusy());

    // Not an exact count, since the queue may run status tasks of its own after the sale; the sale
    // is the first entry.
    QVERIFY(started.count() >= 1);
    const QJsonObject request = started.at(0).at(2).value<QJsonDocument>().object();
    QCOMPARE(started.at(0).at(1).toString(), QStringLiteral("Sell"));
    QCOMPARE(request.value("type").toString(), QStringLiteral("sell"));
    QCOMPARE(request.value("total").toDouble(), 100.3);
    // The first argument ties the end of a task to its start. The others are the answer, the error
    // code and the error text for the end signal, and the task name and the request for the start
    // signal.
    QCOMPARE(ended.at(0).at(0), started.at(0).at(0));
    QCOMPARE(ended.at(0).at(2).toInt(), 0);
    QCOMPARE(ended.at(0).at(1).value<QJsonDocument>(), answer.answer);

    // The fiscal service reads it with the family's parser.
    const SellAnswerData data =
        Kkt::DeviceFamilies::parser(device->deviceType)->sellAnswereParser(answer.answer.object());
    // The emulator makes up the document and shift numbers, so only their ranges can be checked.
    QVERIFY(data.documentNumber >= 1000 && data.documentNumber <= 9999);
    QCOMPARE(data.fiscalSign.size(), 10);
    // Back in kopecks: the 100.3 of the answer becomes 10030 in the parser.
    QCOMPARE(data.total, 10030.0);
    QCOMPARE(data.receiptNumber, 1);
    QVERIFY(data.shiftNumber >= 10 && data.shiftNumber <= 99);
    // Only nearness within a day is asked for, as the clock moves on between the answer and this
    // line.
    QVERIFY(qAbs(data.dateTime - QDateTime::currentSecsSinceEpoch()) < 24 * 3600);
}

void TstMockKktDevice::refusedSaleThroughTheQueue_data()
{
    QTest::addColumn<QList<Kkt::PaymentItem>>("payments");
    QTest::addColumn<QString>("message");
    QTest::newRow("change beyond the cash")
        << QList<Kkt::PaymentItem>{{Kkt::PaymentItem::Cashless, 10000}, {Kkt::PaymentItem::Cash, 5000}}
        << "Сумма для оплаты превышает чек, сдача невозможна";
    // 10000 is exactly the total of the sale, so the sum check passes and the message comes from
    // the structure check.
    QTest::newRow("prepaid") << QList<Kkt::PaymentItem>{{Kkt::PaymentItem::Prepaid, 10000}}
                             << "Неизвестный тип оплаты";
    // Both checks fail: the sum check's message is the one reported.
    QTest::newRow("both") << QList<Kkt::PaymentItem>{{Kkt::PaymentItem::Prepaid, 10000}, {Kkt::PaymentItem::Cashless, 5000}}
                          << "Сумма для оплаты превышает чек, сдача невозможна";
}

void TstMockKktDevice::refusedSaleThroughTheQueue()
{
    QFETCH(QList<Kkt::PaymentItem>, payments);
    QFETCH(QString, message);
    std::unique_ptr<Kkt::IDevice> device = emulatedRegister();
    QSignalSpy ended(device.get(), &Kkt::IDevice::taskEndExecute);
    // The sale is the same for every row, 2 x 5000 = 10000 kopecks; only the payments vary.
    const QFuture<Answer> future = device->addTask(mockSale({{2, 5000, 10000}}, payments));
    QVERIFY(mockFinishes(future));
    QCOMPARE(future.result().errorCode, -1);
    QCOMPARE(future.result().error, message);
    // A refused sale carries no fiscal data at all, and the signal below reports the same code and
    // text as the future.
    QCOMPARE(future.result().answer.object(), QJsonObject());
    QCOMPARE(ended.at(0).at(2).toInt(), -1);
    QCOMPARE(ended.at(0).at(3).toString(), message);
}

void TstMockKktDevice::otherTasksAnswerAtOnce()
{
    std::unique_ptr<Kkt::IDevice> device = emulatedRegister();
    QSignalSpy started(device.get(), &Kkt::IDevice::taskStartExecute);
    QSignalSpy ended(device.get(), &Kkt::IDevice::taskEndExecute);

    // The report is waited for before the scan begins, which makes it the first task in the spies'
    // records.
    const QFuture<Answer> report = device->addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(mockFinishes(report));
    const QFuture<bool> scan = device->scanKktSettings();
    QVERIFY(mockFinishes(scan));
    QVERIFY(scan.result());
    QCOMPARE(report.result().errorCode, 0);
    QCOMPARE(report.result().answer.object().value("errors").toObject().value("fn").toObject(),
             (QJsonObject{{"code", 0}, {"description", "Ошибок нет"}}));
    QCOMPARE(report.result().answer.object().value("warnings").toObject(), (QJsonObject{{"dataForSendIsEmpty", false}}));

    QStringList names;
    for (const QList<QVariant> &call : started)
        names << call.at(1).toString();
    QCOMPARE(names.first(), QStringLiteral("XReport"));
    QCOMPARE(started.first().at(2).value<QJsonDocument>().object(), (QJsonObject{{"type", "XReport"}}));
    // The status task of the busy queue and the five of the scan.
    QVERIFY(names.count(QStringLiteral("Custom")) >= 5);
    // Both futures have finished by now, and every task that started must also have ended.
    QCOMPARE(ended.count(), started.count());
    for (const QList<QVariant> &call : ended) {
        QCOMPARE(call.at(2).toInt(), 0);
        // QJsonObject returns its keys sorted, so the order in this list is alphabetical whatever
        // order the answer was built in.
        QCOMPARE(call.at(1).value<QJsonDocument>().object().keys(), (QStringList{"errors", "status", "warnings"}));
    }
    // No handler: the status stays as it was.
    QCOMPARE(device->modelCode(), -1);
    QCOMPARE(device->receiptLineLengthPix(), 0);
}

void TstMockKktDevice::fiscalAnswerValues()
{
    const QJsonDocument request(QJsonObject{{"total", 123.45}});
    QSet<int> numbers;
    // One answer could hit the ranges by luck; fifty give the made-up values a fair chance to
    // leave them.
    for (int i = 0; i < 50; ++i) {
        const QJsonObject answer = MockKktOstrelCommon::answer(request);
        // toObject() also gives an empty object for a missing key, so this holds whether the field
        // is empty or absent.
        QCOMPARE(answer.value("warnings").toObject(), QJsonObject());
        const QJsonObject fiscal = answer.value("fiscalParams").toObject();
        const int number = fiscal.value("fiscalDocumentNumber").toInt();
        QVERIFY(number >= 1000 && number <= 9999);
        numbers.insert(number);
        const int shift = fiscal.value("shiftNumber").toInt();
        QVERIFY(shift >= 10 && shift <= 99);
        // The sign is a string: ten digits may not fit an int, and a number would lose its leading
        // zeros.
        const QString sign = fiscal.value("fiscalDocumentSign").toString();
        QVERIFY(QRegularExpression("^[0-9]{10}$").match(sign).hasMatch());
        QCOMPARE(fiscal.value("fiscalReceiptNumber").toInt(), 1);
        QCOMPARE(fiscal.value("fnNumber").toString(), QStringLiteral("9999999999992001"));
        QCOMPARE(fiscal.value("registrationNumber").toString(), QStringLiteral("0000000001046555"));
        QCOMPARE(fiscal.value("total").toDouble(), 123.45);
        QVERIFY(fiscal.value("fiscalDocumentDateTime").toString().endsWith("+03:00"));
    }
    // With 9000 possible numbers, fifty equal draws are practically impossible, so a single entry
    // would mean a fixed number.
    QVERIFY(numbers.size() > 1);
}

void TstMockKktDevice::answerParser()
{
    OstrelAnswereParser parser;
    // Several of these fall just short when multiplied in doubles: 0.29 * 100 gives
    // 28.999999999999996, which cutting off would turn into 28. The parser has to round, and to
    // keep the sign of a negative total.
    for (const auto &[rubles, kopecks] : QList<QPair<double, double>>{{123.45, 12345}, {19.99, 1999}, {1.15, 115},
                                                                      {0.57, 57}, {0.29, 29}, {-2.5, -250}}) {
        const SellAnswerData data =
            parser.sellAnswereParser(QJsonObject{{"fiscalParams", QJsonObject{{"total", rubles}}}});
        QCOMPARE(data.total, kopecks);
    }

    const SellAnswerData full = parser.sellAnswereParser(QJsonObject{
        {"fiscalParams", QJsonObject{{"fiscalDocumentDateTime", "2024-05-06T12:00:00+03:00"},
                                     {"fiscalDocumentNumber", 4321},
                                     {"fiscalDocumentSign", "0012345678"},
                                     {"fiscalReceiptNumber", 7},
                                     {"total", 10.5},
                                     {"shiftNumber", 12}}}});
    // 12:00 at an offset of +03:00 is 09:00 UTC, so the offset in the text must be applied, not
    // dropped.
    QCOMPARE(full.dateTime, QDateTime(QDate(2024, 5, 6), QTime(9, 0), Qt::UTC).toSecsSinceEpoch());
    QCOMPARE(full.documentNumber, 4321);
    QCOMPARE(full.fiscalSign, QStringLiteral("0012345678"));
    QCOMPARE(full.receiptNumber, 7);
    QCOMPARE(full.total, 1050.0);
    QCOMPARE(full.shiftNumber, 12);

    // A time with milliseconds and a "Z" must be read too; the fraction of a second is lost in the
    // result.
    const SellAnswerData millis = parser.sellAnswereParser(
        QJsonObject{{"fiscalParams", QJsonObject{{"fiscalDocumentDateTime", "2024-05-06T12:00:00.250Z"},
                                                 {"fiscalDocumentSign", 123}}}});
    QCOMPARE(millis.dateTime, QDateTime(QDate(2024, 5, 6), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
    // A sign sent as a number is not turned into text: 123 gives an empty string.
    QCOMPARE(millis.fiscalSign, QString());

    // An empty answer and one whose fiscalParams is not an object both give zeros and an empty
    // sign instead of failing, so a caller cannot tell them from a real zero by these fields.
    for (const QJsonObject &answer : {QJsonObject(), QJsonObject{{"fiscalParams", "x"}}}) {
        const SellAnswerData none = parser.sellAnswereParser(answer);
        QCOMPARE(none.dateTime, 0);
        QCOMPARE(none.documentNumber, 0);
        QCOMPARE(none.fiscalSign, QString());
        QCOMPARE(none.receiptNumber, 0);
        QCOMPARE(none.total, 0.0);
        QCOMPARE(none.shiftNumber, 0);
    }
}

// Starts the tests with a QCoreApplication and no GUI; that application object is what the event
// pumping in mockFinishes() needs.
QTEST_GUILESS_MAIN(TstMockKktDevice)
#include "tst_mockkktdevice.moc"
