#include <QTest>

#include "../printing/printingtestdocument.h"
#include "kkt/device/factorypasswords.h"
#include "kkt/kassatka/kassatkaanswereparser.h"
#include "kkt/kassatka/kassatkasettings.h"
#include "kkt/kassatka/kassatkataskbuilder.h"
#include "kkt/kassatka/kassatkatextline.h"
#include "kkt/tasks/tasks.h"

using Kassatka::TaskBuilder;
using Kassatka::TextLine;


namespace {

int operatorPassword()
{
    return Kkt::factoryPasswords().operatorPassword;
}

int adminPassword()
{
    return Kkt::factoryPasswords().sysAdminPassword;
}

QSharedPointer<Kkt::PrintTask> printTask(bool asJson)
{
    auto document = QSharedPointer<PrintingTestDocument>::create();
    document->add(new Printing::Primitive(Printing::Primitive::LineKind))
        .add(new Printing::Text(QStringLiteral("Счёт")))
        .add(new Printing::Primitive(Printing::Primitive::LineKind));
    auto task = QSharedPointer<Kkt::PrintTask>::create();
    task->document = document;
    task->asJson = asJson;
    task->width = 576;
    return task;
}

// A task of a kind that has no class of its own here.
class KindOnlyTask : public Kkt::ITask
{
public:
    explicit KindOnlyTask(Kkt::TaskKind kind) : ITask(kind) {}
    QString getNameTask() const override { return QStringLiteral("KindOnly"); }
};

QSharedPointer<Kkt::ITask> kindOnly(Kkt::TaskKind kind)
{
    return QSharedPointer<KindOnlyTask>::create(kind);
}

} // namespace

class TstKassatkaRequests : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void passwordsAreFactorySettings();
    void fixedRequests_data();
    void fixedRequests();
    void dateAndTimeBatch();
    void markingCodeCheck_data();
    void markingCodeCheck();
    void customRequestGetsTheRegistersPassword();
    void textLine_data();
    void textLine();
    void sellAnswer_data();
    void sellAnswer();
    void settingsItems();
    void settingsValidation_data();
    void settingsValidation();
};

void TstKassatkaRequests::passwordsAreFactorySettings()
{
    const Kkt::FactoryPasswords defaults = Kkt::readFactoryPasswords(QString(), QString());
    QCOMPARE(defaults.operatorPassword, 1);
    QCOMPARE(defaults.sysAdminPassword, 30);
    const Kkt::FactoryPasswords set = Kkt::readFactoryPasswords(QStringLiteral("2"), QStringLiteral("29"));
    QCOMPARE(set.operatorPassword, 2);
    QCOMPARE(set.sysAdminPassword, 29);
    const Kkt::FactoryPasswords bad = Kkt::readFactoryPasswords(QStringLiteral("-1"), QStringLiteral("3 0"));
    QCOMPARE(bad.operatorPassword, 1);
    QCOMPARE(bad.sysAdminPassword, 30);
}

void TstKassatkaRequests::fixedRequests_data()
{
    QTest::addColumn<QSharedPointer<Kkt::ITask>>("task");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("body");
    const QJsonObject admin{{"Password", adminPassword()}};
    QTest::newRow("open shift") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::OpenShiftTask>::create())
                                << "OpenTurn" << QJsonObject{{"Password", operatorPassword()}};
    QTest::newRow("close shift") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::CloseShiftTask>::create())
                                 << "CloseTurn" << QJsonObject{{"Password", operatorPassword()}};
    QTest::newRow("X report") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::XReportTask>::create())
                              << "StateReport" << admin;
    QTest::newRow("cash drawer") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::OpenCashDrawTask>::create())
                                 << "CashDrawer"
                                 << QJsonObject{{"Password", adminPassword()}, {"Pin", 1}, {"Duration", 15}};
    QTest::newRow("cash in") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::CashInTask>::create()) << ""
                             << QJsonObject();
    QTest::newRow("cash out") << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::CashOutTask>::create()) << ""
                              << QJsonObject();
    QTest::newRow("accept marking codes")
        << QSharedPointer<Kkt::ITask>(QSharedPointer<Kkt::AcceptMarkingCodesTask>::create()) << "" << QJsonObject();
    QTest::newRow("clear the check result") << kindOnly(Kkt::FinishMarkingCodeValidation) << "ClearMarkingCodes"
                                            << admin;
    QTest::newRow("cancel the check") << kindOnly(Kkt::CancelMarkingCodeValidation) << "" << QJsonObject();
    QTest::newRow("print as image") << QSharedPointer<Kkt::ITask>(printTask(false)) << "Batch"
                                    << QJsonObject{{"Requests", QJsonArray()}};
    QTest::newRow("print as primitives")
        << QSharedPointer<Kkt::ITask>(printTask(true)) << "Batch"
        << QJsonObject{{"Requests", QJsonArray{QString(64, QLatin1Char('_')), QString(64, QLatin1Char('_'))}}};
}

void TstKassatkaRequests::fixedRequests()
{
    QFETCH(QSharedPointer<Kkt::ITask>, task);
    QFETCH(QString, command);
    QFETCH(QJsonObject, body);
    const TaskBuilder builder;
    const TaskBuilder::Request request = builder.fromITask(task, 576);
    QCOMPARE(request.first, command);
    QCOMPARE(request.second, body);
}

void TstKassatkaRequests::dateAndTimeBatch()
{
    const TaskBuilder builder;
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
    const TaskBuilder::Request request = builder._setDateTime(at);
    QCOMPARE(request.first, QStringLiteral("Batch"));
    const QJsonObject date{{"Day", 5}, {"Month", 3}, {"Year", 2024}};
    const QJsonObject time{{"Hour", 14}, {"Minute", 7}, {"Second", 9}};
    const QJsonArray expected{
        QJsonObject{{"Path", "/fr/api/v2/PrepareDate"},
                    {"Request", QJsonObject{{"Password", adminPassword()}, {"Date", date}}}},
        QJsonObject{{"Path", "/fr/api/v2/PrepareTime"},
                    {"Request", QJsonObject{{"Password", adminPassword()}, {"Time", time}}}},
        QJsonObject{{"Path", "/fr/api/v2/ConfirmDate"},
                    {"Request", QJsonObject{{"Password", adminPassword()}, {"Date", date}, {"Time", time}}}}};
    QCOMPARE(request.second, (QJsonObject{{"Requests", expected}}));

    // The task takes the current moment.
    const TaskBuilder::Request now = builder.fromITask(QSharedPointer<Kkt::SyncDataTimeTask>::create(), 0);
    const QJsonObject today = now.second.value("Requests").toArray().at(0).toObject().value("Request").toObject();
    QCOMPARE(today.value("Date").toObject().value("Year").toInt(), QDate::currentDate().year());
}

void TstKassatkaRequests::markingCodeCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("documentType");
    QTest::newRow("piece sold") << int(Kkt::ITask::PieceSold) << 2;
    QTest::newRow("piece returned") << int(Kkt::ITask::PieceReturn) << 0;
    QTest::newRow("measured for sale") << int(Kkt::ITask::DryForSale) << 0;
}

void TstKassatkaRequests::markingCodeCheck()
{
    QFETCH(int, status);
    QFETCH(int, documentType);
    auto task = QSharedPointer<Kkt::BeginMarkingCodeValidationTask>::create();
    task->markingCode = QByteArrayLiteral("MDEwNDYwNzQyODc1ODU=");
    task->status = Kkt::ITask::EstimatedKmStatus(status);
    const TaskBuilder::Request request = TaskBuilder().fromITask(task, 0);
    QCOMPARE(request.first, QStringLiteral("PrepareMarkingCodes"));
    const QJsonObject code{{"Qty", 1000},
                           {"Unit", 0},
                           {"DocumentType", documentType},
                           {"MarkingCode", "MDEwNDYwNzQyODc1ODU="}};
    QCOMPARE(request.second, (QJsonObject{{"Password", adminPassword()},
                                          {"CleanMarkingCodesId", false},
                                          {"MarkingCodes", QJsonArray{code}}}));

}

void TstKassatkaRequests::customRequestGetsTheRegistersPassword()
{
    const TaskBuilder builder;
    const TaskBuilder::Request request = builder.fromITask(
        QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{"Password", 1234}, {"Table", 100}}, "GetTableData"), 0);
    QCOMPARE(request.first, QStringLiteral("GetTableData"));
    QCOMPARE(request.second, (QJsonObject{{"Password", adminPassword()}, {"Table", 100}}));
    const TaskBuilder::Request notObject =
        builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(QJsonArray{1, 2}, "NoOperation"), 0);
    QCOMPARE(notObject.second, (QJsonObject{{"Password", adminPassword()}}));
    QCOMPARE(builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(QJsonObject()), 0).first, QString());
}

void TstKassatkaRequests::textLine_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("expected");
    QTest::newRow("double width filled")
        << TextLine(true, false).fill('-').string() << QString(32, QLatin1Char('-'));
    QTest::newRow("right in 64") << TextLine().insert(QStringLiteral("abc"), TextLine::Right).string()
                                 << QString(61, QLatin1Char(' ')) + QStringLiteral("abc");
    QTest::newRow("centre in 64") << TextLine().insert(QStringLiteral("abcde"), TextLine::Center).string()
                                  << QString(30, QLatin1Char(' ')) + QStringLiteral("abcde") + QString(29, QLatin1Char(' '));
    QTest::newRow("past the end is cut")
        << TextLine(true).insert(30, QStringLiteral("xyz")).string() << QString(30, QLatin1Char(' ')) + QStringLiteral("xy");
    QTest::newRow("before the start is dropped")
        << TextLine(true).insert(-2, QStringLiteral("abcd")).string() << QStringLiteral("cd") + QString(30, QLatin1Char(' '));
    QTest::newRow("too long to the right")
        << TextLine(true).insert(QString(34, QLatin1Char('x')) + QStringLiteral("yz"), TextLine::Right).string()
        << QString(30, QLatin1Char('x')) + QStringLiteral("yz");
    QTest::newRow("numbers") << TextLine(true).insert(1.5, TextLine::Left).insert(42, TextLine::Right).string()
                             << QStringLiteral("1.5") + QString(27, QLatin1Char(' ')) + QStringLiteral("42");
    QTest::newRow("unknown alignment is left")
        << TextLine(true).insert(QStringLiteral("a"), TextLine::Aligment(7)).string()
        << QStringLiteral("a") + QString(31, QLatin1Char(' '));
}

void TstKassatkaRequests::textLine()
{
    QFETCH(QString, made);
    QFETCH(QString, expected);
    QCOMPARE(made, expected);
}

void TstKassatkaRequests::sellAnswer_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<qint64>("dateTime");
    QTest::addColumn<QString>("sign");
    const QJsonObject stamp{{"Date", QJsonObject{{"Year", 24}, {"Month", 3}, {"Day", 5}}},
                            {"Time", QJsonObject{{"Hour", 14}, {"Minute", 7}, {"Second", 9}}}};
    const qint64 at = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC).toSecsSinceEpoch();
    const auto answer = [&stamp](const QJsonValue &sign) {
        return QJsonObject{{"Date", stamp}, {"FiscalDocNumber", 17}, {"FiscalSign", sign},
                           {"GrandTotal", 12345}, {"TurnNumber", 4}};
    };
    QTest::newRow("sign as a number") << answer(3912345678.0) << at << "3912345678";
    QTest::newRow("sign as text") << answer("3912345678") << at << "3912345678";
    QTest::newRow("sign not a number") << answer("39x") << at << "0";
    QTest::newRow("inside Response") << QJsonObject{{"Response", answer(3912345678.0)}} << at << "3912345678";
    QTest::newRow("nothing") << QJsonObject() << qint64(0) << "0";
}

void TstKassatkaRequests::sellAnswer()
{
    QFETCH(QJsonObject, answer);
    QFETCH(qint64, dateTime);
    QFETCH(QString, sign);
    KassatkaAnswereParser parser;
    const SellAnswerData data = parser.sellAnswereParser(answer);
    QCOMPARE(data.dateTime, dateTime);
    QCOMPARE(data.fiscalSign, sign);
    QCOMPARE(data.receiptNumber, 0);
    if (dateTime != 0) {
        QCOMPARE(data.documentNumber, 17);
        QCOMPARE(data.total, 12345.0);
        QCOMPARE(data.shiftNumber, 4);
    }
}

void TstKassatkaRequests::settingsItems()
{
    KktPrintingShared::AMenu menu;
    KassatkaSettings settings;
    settings.setVariant(&menu);
    settings.add();
    QStringList keys;
    for (const KktPrintingShared::AMenuItem &item : menu.items())
        keys << item.realName();
    QCOMPARE(keys, (QStringList{"address", "cloud_kkt", "user_id", "name_device", "certificate", "private_key"}));
    QCOMPARE(menu.byName("address")->name(), QStringLiteral("Адрес кассы"));
    QVERIFY(menu.byName("address")->isRequired());
    QVERIFY(!menu.byName("cloud_kkt")->isRequired());
    QCOMPARE(menu.byName("cloud_kkt")->variantNames(), QStringList{"true"});
    QCOMPARE(menu.byName("certificate")->usefulLevel(), Expert);
    QCOMPARE(menu.byName("user_id")->usefulLevel(), Basic);
    const QJsonArray filters{"Text files (*.pem)", "All files (*)"};
    for (const char *key : {"certificate", "private_key"}) {
        QCOMPARE(menu.byName(key)->widgetType(), QStringLiteral("filePicker"));
        QCOMPARE(menu.byName(key)->realValue().toJsonArray(), filters);
    }
    menu.byName("cloud_kkt")->setValue(true);
    menu.byName("user_id")->setValue(QStringLiteral("u"));
    settings.reset();
    QVERIFY(menu.byName("address")->value().toString().startsWith(QStringLiteral("http://")));
    QCOMPARE(menu.byName("user_id")->value().toString(), QString());
    QCOMPARE(menu.byName("cloud_kkt")->value().toBool(), true);
}

void TstKassatkaRequests::settingsValidation_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("errors"); // address, name_device, user_id
    QTest::newRow("empty address") << "" << false << false << QStringList{"Не задан адрес", "", ""};
    QTest::newRow("cloud without name and id")
        << "https://cloud" << true << false
        << QStringList{"", "Не задано имя устройства", "Не задан id пользователя"};
    QTest::newRow("lan") << "http://10.0.0.2" << false << true << QStringList{"", "", ""};
}

void TstKassatkaRequests::settingsValidation()
{
    QFETCH(QString, address);
    QFETCH(bool, cloud);
    QFETCH(bool, ok);
    QFETCH(QStringList, errors);
    KktPrintingShared::AMenu menu;
    KassatkaSettings settings;
    settings.setVariant(&menu);
    settings.add();
    menu.byName("address")->setValue(address);
    menu.byName("cloud_kkt")->setValue(cloud);
    QCOMPARE(settings.validate(), ok);
    QCOMPARE((QStringList{menu.byName("address")->errorText(), menu.byName("name_device")->errorText(),
                          menu.byName("user_id")->errorText()}),
             errors);
}

QTEST_MAIN(TstKassatkaRequests)
#include "tst_kassatkarequests.moc"
