#include "kkt/ostrel/mockkktdevice.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPromise>
#include <QRandomGenerator>
#include <QUuid>
#include <QtMath>

namespace {

QSharedPointer<Kkt::ITask> mockKktStatusTask(const char *type)
{
    return QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{QStringLiteral("type"), QLatin1String(type)}});
}

// Rubles as whole kopecks; a missing or non-numeric value is 0.
qint64 mockKktKopecks(double rubles)
{
    return qRound64(rubles * 100.0);
}

QString mockKktNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'+03:00'"));
}

} // namespace

QPair<bool, QString> MockKktOstrelCommon::checkOstrelJson(const QJsonDocument &request)
{
    if (!request.isObject())
        return {false, QStringLiteral("Полученный документ ошибочный")};
    const QJsonObject object = request.object();
    if (!object.contains(QStringLiteral("payments")))
        return {false, QStringLiteral("Отсутсвует поле оплаты")};
    const QJsonArray payments = object.value(QStringLiteral("payments")).toArray();
    if (payments.isEmpty())
        return {false, QStringLiteral("Не выбраны типы оплат")};
    for (const QJsonValue &value : payments) {
        if (!value.isObject())
            return {false, QStringLiteral("Ошибка в типе оплаты")};
        const QJsonObject payment = value.toObject();
        if (!payment.contains(QStringLiteral("type")))
            return {false, QStringLiteral("Неизвестный тип оплаты")};
        const QJsonValue type = payment.value(QStringLiteral("type"));
        if (!type.isString() || (type.toString() != QLatin1String("0") && type.toString() != QLatin1String("1")))
            return {false, QStringLiteral("Неизвестный тип оплаты")};
    }
    for (const char *key : {"operator", "items", "type", "taxationType"}) {
        if (!object.contains(QLatin1String(key)))
            return {false, QStringLiteral("Обязательное поле %1 отсутствует").arg(QLatin1String(key))};
    }
    if (!object.value(QStringLiteral("operator")).isObject())
        return {false, QStringLiteral("В operator требуется массив")};
    if (!object.value(QStringLiteral("items")).isArray())
        return {false, QStringLiteral("В items требуется массив")};
    return {true, QString()};
}

QPair<bool, QString> MockKktOstrelCommon::checkOstrelSum(const QJsonDocument &request)
{
    const QJsonObject object = request.object();
    const qint64 total = mockKktKopecks(object.value(QStringLiteral("total")).toDouble(0));
    const QJsonArray items = object.value(QStringLiteral("items")).toArray();
    const QJsonArray payments = object.value(QStringLiteral("payments")).toArray();

    qint64 goods = 0;
    for (const QJsonValue &value : items) {
        if (!value.isObject())
            return {false, QStringLiteral("Ошибка в позициях")};
        const QJsonObject item = value.toObject();
        if (!item.contains(QStringLiteral("amount")) || !item.contains(QStringLiteral("quantity"))
            || !item.contains(QStringLiteral("price")))
            continue;
        const double quantity = item.value(QStringLiteral("quantity")).toDouble(0);
        const double price = item.value(QStringLiteral("price")).toDouble(0);
        const qint64 amount = mockKktKopecks(item.value(QStringLiteral("amount")).toDouble(0));
        if (mockKktKopecks(quantity * price) != amount)
            return {false, QStringLiteral("Сумма позиции неверная")};
        goods += amount;
    }
    if (goods != total)
        return {false, QStringLiteral("Сумма товаров и сумма чека разная")};

    qint64 paid = 0;
    qint64 cash = 0;
    for (const QJsonValue &value : payments) {
        const QJsonObject payment = value.toObject();
        if (!payment.contains(QStringLiteral("sum")) || !payment.contains(QStringLiteral("type")))
            return {false, QStringLiteral("Отсутсвует тип оплаты или сумма")};
        const qint64 sum = mockKktKopecks(payment.value(QStringLiteral("sum")).toDouble(0));
        paid += sum;
        const QJsonValue type = payment.value(QStringLiteral("type"));
        if (type.isString() && type.toString() == QLatin1String("0"))
            cash += sum;
    }
    // Change comes only out of cash, and only when the cash exceeds it.
    if (paid > goods && paid - goods >= cash)
        return {false, QStringLiteral("Сумма для оплаты превышает чек, сдача невозможна")};
    return {true, QString()};
}

QJsonObject MockKktOstrelCommon::answer(const QJsonDocument &request)
{
    QRandomGenerator *random = QRandomGenerator::global();
    QString sign;
    for (int i = 0; i < 10; ++i)
        sign.append(QChar(u'0' + char16_t(random->bounded(10))));
    const QJsonObject fiscal{
        {QStringLiteral("fiscalDocumentDateTime"), mockKktNow()},
        {QStringLiteral("fiscalDocumentNumber"), int(random->bounded(1000, 10000))},
        {QStringLiteral("fiscalDocumentSign"), sign},
        {QStringLiteral("fiscalReceiptNumber"), 1},
        {QStringLiteral("fnNumber"), QStringLiteral("9999999999992001")},
        {QStringLiteral("fnsUrl"), QStringLiteral("www.nalog.gov.ru")},
        {QStringLiteral("registrationNumber"), QStringLiteral("0000000001046555")},
        {QStringLiteral("shiftNumber"), int(random->bounded(10, 100))},
        {QStringLiteral("total"), request.object().value(QStringLiteral("total"))},
    };
    return QJsonObject{{QStringLiteral("fiscalParams"), fiscal}, {QStringLiteral("warnings"), QJsonObject()}};
}

QJsonObject MockKktOstrelCommon::custom()
{
    const QJsonObject noErrors{{QStringLiteral("code"), 0}, {QStringLiteral("description"), QStringLiteral("Ошибок нет")}};
    return QJsonObject{
        {QStringLiteral("errors"),
         QJsonObject{
             {QStringLiteral("documentNumber"), 0},
             {QStringLiteral("fn"), noErrors},
             {QStringLiteral("fnCommandCode"), 0},
             {QStringLiteral("lastSuccessConnectionDateTime"), mockKktNow()},
             {QStringLiteral("network"), noErrors},
             {QStringLiteral("ofd"), noErrors},
         }},
        {QStringLiteral("status"),
         QJsonObject{
             {QStringLiteral("lastSuccessKeysUpdate"), QStringLiteral("1970-01-01T00:00:00+03:00")},
             {QStringLiteral("notSentCount"), 0},
             {QStringLiteral("notSentFirstDocDateTime"), QStringLiteral("1970-01-01T00:00:00+03:00")},
             {QStringLiteral("notSentFirstDocNumber"), 0},
         }},
        {QStringLiteral("warnings"), QJsonObject{{QStringLiteral("dataForSendIsEmpty"), false}}},
    };
}

namespace Mock {

KktDevice::KktDevice(const QJsonObject &settings, QObject *parent)
    : Kkt::IDevice(settings, Kkt::IDevice::Ostrel, parent)
    , m_deviceInfo(mockKktStatusTask("getDeviceInfo"))
    , m_deviceStatus(mockKktStatusTask("getDeviceStatus"))
    , m_fnInfo(mockKktStatusTask("getFnInfo"))
    , m_ofdExchangeStatus(mockKktStatusTask("ofdExchangeStatus"))
    , m_registrationInfo(mockKktStatusTask("getRegistrationInfo"))
{
    m_constConnection = true;
}

QSharedPointer<Kkt::ITask> KktDevice::statusCommand() const
{
    return m_deviceStatus;
}

QList<QSharedPointer<Kkt::ITask>> KktDevice::statusInfoCommands() const
{
    return {m_deviceInfo, m_deviceStatus, m_fnInfo, m_ofdExchangeStatus, m_registrationInfo};
}

QFuture<QJsonObject> KktDevice::ofdDiagnostics()
{
    return QtFuture::makeReadyFuture(QJsonObject());
}

QFuture<bool> KktDevice::kktConnect()
{
    setConnected(true);
    return QtFuture::makeReadyFuture(true);
}

QFuture<bool> KktDevice::kktDisconnect()
{
    return QtFuture::makeReadyFuture(true);
}

void KktDevice::taskExecute(const QSharedPointer<Kkt::ITask> &task)
{
    setBusy(true);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString name = task->getNameTask();

    QJsonDocument request;
    QJsonDocument answerDoc;
    int code = 0;
    QString error;
    if (task->kind == Kkt::Sell) {
        request = QJsonDocument(m_builder.fromITask(task, receiptLineLengthPix()));
        const QPair<bool, QString> structure = MockKktOstrelCommon::checkOstrelJson(request);
        if (!structure.first) {
            code = -1;
            error = structure.second;
        }
        const QPair<bool, QString> sums = MockKktOstrelCommon::checkOstrelSum(request);
        if (!sums.first) {
            code = -1;
            error = sums.second;
            answerDoc = QJsonDocument(QJsonObject());
        } else {
            answerDoc = QJsonDocument(code == 0 ? MockKktOstrelCommon::answer(request) : QJsonObject());
        }
    } else {
        request = QJsonDocument(QJsonObject{{QStringLiteral("type"), name}});
        answerDoc = QJsonDocument(MockKktOstrelCommon::custom());
    }
    // Even the emulated register answers only once the task's row is stored.
    sendJournalled(task, id, name, request, [this, task, id, answerDoc, code, error] {
        emit taskEndExecute(id, answerDoc, code, error);
        emit _taskExecuted(task, answerDoc, code, error);
        setBusy(false);
    });
}

} // namespace Mock
