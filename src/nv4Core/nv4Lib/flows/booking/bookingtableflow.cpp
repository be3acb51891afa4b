/*
 * Turns the "booking" argument into a booking, its order and its table links, sends them as one
 * request and then stores them. The constructor unpacks the argument, and run() fills the booking
 * and order in memory and has buildBody() nest them with the links from buildArrayToTable(). That
 * same body later feeds createEntityToTable(), so a new link is stored under the uuid the server
 * was given. An empty m_uuid means a new booking throughout, even after booking.uuid has been
 * filled.
 */
#include "bookingtableflow.h"

#include <QDateTime>
#include <QMap>
#include <QSet>

#include "appcore/appenv.h"
#include "entities/tablebookingtotable.h"
#include "flows/booking/httpsyncbody.h"
#include "flows/flowrun.h"
#include "flows/flowsteps.h"
#include "flows/order/removeorderflow.h"
#include "services/logic/logicservice.h"
#include "services/logic/orderstatuslogic.h"
#include "services/syncdb/backsyncdbservice.h"

using namespace FlowSteps;

namespace {
// Now by the terminal's clock, as the bookings write their times.
QString bookingNow(const AppEnv *env)
{
    return RemoveOrderFlow::bookingTime(localNow(env->clock()));
}

// A text that is a decimal whole number fitting 32 bits, else 0 (so also
// for a JSON number).
int decimalText(const QJsonValue &value)
{
    bool ok = false;
    // QJsonValue::toString() yields an empty text for anything but a JSON string, so "4" gives 4
    // while the JSON number 4, "4.5" and "" give 0.
    const int number = value.toString().toInt(&ok, 10);
    return ok ? number : 0;
}
} // namespace

// The initialisers depend on member order: m_booking must be declared before the members read from
// it. A missing key leaves an empty text, an empty list or 0. "min_order_amount" is read as a JSON
// number, unlike "number_guests", which must be a text.
BookingTableFlow::BookingTableFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args))
    , m_booking(m_args.value(QStringLiteral("booking")).toObject())
    , m_tables(m_booking.value(QStringLiteral("table_uuids")).toArray())
    , m_numberGuests(decimalText(m_booking.value(QStringLiteral("number_guests"))))
    , m_startAt(m_booking.value(QStringLiteral("start_at")).toString())
    , m_endAt(m_booking.value(QStringLiteral("end_at")).toString())
    , m_minOrderAmount(m_booking.value(QStringLiteral("min_order_amount")).toInt())
    , m_clientUuid(m_booking.value(QStringLiteral("client_uuid")).toString())
    , m_phoneNumber(m_booking.value(QStringLiteral("phone_number")).toString())
    , m_nameText(m_booking.value(QStringLiteral("name")).toString())
    , m_comment(m_booking.value(QStringLiteral("comment")).toString())
    , m_uuid(m_booking.value(QStringLiteral("uuid")).toString())
    , m_syncService(services.syncDBService)
{
}

QString BookingTableFlow::mskFormat(qint64 secs)
{
    // The three hours (10800 s) are added to the seconds and the sum is formatted as UTC, so the
    // device's own time zone has no influence: 0 gives "1970-01-01 03:00:00".
    return QDateTime::fromSecsSinceEpoch(secs + 10800, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QJsonArray BookingTableFlow::buildArrayToTable(const TableBooking &booking) const
{
    const QString time = bookingNow(m_env);
    // Looked up by m_uuid, not booking.uuid: for a new booking the latter already holds a fresh
    // uuid, while m_uuid is still empty.
    const QList<TableBookingToTable> stored = await(m_logicService->tableBooking(m_uuid).tableBookingsToTable());
    QMap<QString, TableBookingToTable> byTable;
    for (const TableBookingToTable &link : stored)
        byTable.insert(link.table_uuid, link);

    const int userId = m_env->user.value().id;
    QJsonArray links;
    for (const QJsonValue &element : m_tables) {
        // The link starts as a copy of the caller's element, so further keys in it are kept; the
        // keys set below replace any of the same name.
        QJsonObject object = element.toObject();
        const QString table = object.value(QStringLiteral("table_uuid")).toString();
        // A stored link goes out unchanged, with its own uuid and creation data; only a table
        // without one gets a new uuid and the current time.
        if (const auto it = byTable.constFind(table); it != byTable.cend()) {
            links.append(it->toJson());
            continue;
        }
        object.insert(QStringLiteral("uuid"), newUuid());
        object.insert(QStringLiteral("created_by"), userId);
        object.insert(QStringLiteral("table_booking_uuid"), booking.uuid);
        object.insert(QStringLiteral("table_uuid"), table);
        object.insert(QStringLiteral("created_at"), time);
        object.insert(QStringLiteral("updated_at"), time);
        links.append(object);
    }
    return links;
}

QJsonObject BookingTableFlow::buildBody(const TableBooking &booking, const Order &order) const
{
    // The order's JSON is the base, and the inserts replace its numeric times with texts. The
    // order object itself keeps its seconds, which are what gets stored later.
    QJsonObject body = order.toJson();
    body.insert(QStringLiteral("created_at"), mskFormat(order.created_at));
    body.insert(QStringLiteral("updated_at"), mskFormat(order.updated_at));
    QJsonObject tableBooking = booking.toJson();
    tableBooking.insert(QStringLiteral("tableBookingToTables"), buildArrayToTable(booking));
    body.insert(QStringLiteral("tableBooking"), tableBooking);
    // The operation is chosen by m_uuid because booking.uuid and order.uuid are already filled
    // here for a new booking too.
    return HttpSyncBody::withOperation(body, m_uuid.isEmpty() ? HttpSyncBody::post : HttpSyncBody::patch);
}

// Compares the body's links with the stored ones by table uuid. With tables A and B stored and B
// and C in the body, B is left untouched, C is inserted and A gets a deletion time.
void BookingTableFlow::createEntityToTable(const QJsonObject &body) const
{
    const QJsonArray links = body.value(QStringLiteral("tableBooking"))
                                 .toObject()
                                 .value(QStringLiteral("tableBookingToTables"))
                                 .toArray();
    const QList<TableBookingToTable> stored = await(m_logicService->tableBooking(m_uuid).tableBookingsToTable());
    QStringList storedTables;
    for (const TableBookingToTable &link : stored)
        storedTables << link.table_uuid;

    QSet<QString> kept;
    for (const QJsonValue &element : links) {
        const QJsonObject object = element.toObject();
        const QString table = object.value(QStringLiteral("table_uuid")).toString();
        if (storedTables.contains(table)) {
            kept.insert(table);
            continue;
        }
        TableBookingToTable link;
        // Built from the JSON that was sent, not afresh, so that the local link has the same uuid
        // and times as the server's.
        link.fromJson(object);
        await(EntityRepo::insert(link));
    }

    const QString time = bookingNow(m_env);
    // Iterates by value because each retired link is changed before it is written back; what the
    // body still names is skipped.
    for (TableBookingToTable link : stored) {
        if (kept.contains(link.table_uuid))
            continue;
        link.set_deleted_at(time);
        link.set_updated_at(time);
        await(EntityRepo::insert(link));
    }
}

QFuture<QList<QJSValue>> BookingTableFlow::run()
{
    return runOnPool([this]() -> Result {
        // These locals carry the state between the steps, which capture them by reference: the
        // first step fills them and the second writes exactly what was sent.
        TableBooking booking;
        Order order;
        QJsonObject body;
        return FlowRun::afterPreparing(
            [&] {
                booking = await(m_logicService->tableBooking(m_uuid).tableBooking());
                const QString time = bookingNow(m_env);
                const int userId = m_env->user.value().id;
                // Identity and creation data are set for a new booking only; a change keeps those
                // of the stored row.
                if (m_uuid.isEmpty()) {
                    booking.set_uuid(newUuid());
                    booking.set_created_by(userId);
                    booking.set_created_at(time);
                }
                booking.set_updated_at(time);
                booking.set_number_guests(m_numberGuests);
                booking.set_start_at(m_startAt);
                booking.set_end_at(m_endAt);
                booking.set_min_order_amount(m_minOrderAmount);
                booking.set_phone_number(m_phoneNumber);
                booking.set_name(m_nameText);
                booking.set_comment(m_comment);

                // The booking has to be read first, since the order is found through its
                // order_uuid.
                order = await(m_logicService->order(booking.order_uuid).order());
                if (m_uuid.isEmpty()) {
                    order.set_uuid(newUuid());
                    order.set_created_at(now());
                    order.set_created_by(userId);
                    // The new order's uuid must reach the booking before the body is built, or the
                    // request and the stored row would lack the link.
                    booking.set_order_uuid(order.uuid);
                }
                // Set for a change as well as for a new booking, so changing a booking puts its
                // order back to the first active status.
                order.set_status(await(m_logicService->orderStatus(QString()).firstActive()));
                order.set_number_guests(m_numberGuests);
                order.set_comment(m_comment);
                order.set_client_uuid(m_clientUuid);
                order.set_source(Order::SOURCE_LOCAL);
                order.set_source_type(Order::SOURCE_TYPE_SELF);
                order.set_updated_at(changeStamp(order.updated_at, now()));

                // The body is a snapshot: a field set on the booking or order after this line
                // would be stored locally but never sent.
                body = buildBody(booking, order);
                HttpSyncBody::sendNow(m_syncService, HttpSyncBody::immediate(HttpSyncBody::orders, body));
            },
            [&] {
                createEntityToTable(body);
                await(EntityRepo::insert(booking));
                await(EntityRepo::insert(order));
            },
            [&]() -> Result {
                m_env->notifyTablesChanged<Order, TableBooking, TableBookingToTable>();
                return {};
            },
            NV_FLOW_FAILED(WARNING, "BOOKINGTABLE"));
    });
}
