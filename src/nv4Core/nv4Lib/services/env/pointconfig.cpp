/*
 * Reads the venue's settings from a JSON object, replacing absent or wrongly typed members by
 * fallbacks, and builds the object by which two such records are compared. Nothing here fails: a
 * value of the right type is taken as stored, without a check of its range or its meaning. The
 * numbering constants supply the fallback for the order numbering, so they have to be initialised
 * before a record is built from JSON.
 */
#include "pointconfig.h"

// The texts are matched against stored values, so changing one changes which rows it stands for.
// The initialisation order across source files is not fixed: do not build a PointConfig from JSON
// in another file's static initialiser.
const QString PointConfig::TypeNumberingOrders::NUMBERING_SHIFT_WITH_DELETED =
    QStringLiteral("shift_with_deleted");
const QString PointConfig::TypeNumberingOrders::NUMBERING_SHIFT_WITHOUT_DELETED =
    QStringLiteral("shift_without_deleted");
const QString PointConfig::TypeNumberingOrders::NUMBERING_POINT_WITH_DELETED =
    QStringLiteral("point_with_deleted");
const QString PointConfig::TypeNumberingOrders::NUMBERING_POINT_WITHOUT_DELETED =
    QStringLiteral("point_without_deleted");
const QString PointConfig::TypeNumberingOrders::NUMBERING_LOOP_100_WITH_DELETED =
    QStringLiteral("loop_100_with_deleted");
const QString PointConfig::TypeNumberingOrders::NUMBERING_LOOP_100_WITHOUT_DELETED =
    QStringLiteral("loop_100_without_deleted");

// An empty object gives "basic" and "shift_without_deleted" here, while the default constructor
// leaves both texts empty, so the two records compare unequal. A stored text outside the numbering
// constants is kept, and so is an empty one; a timeout stored as "900" in quotes is no number and
// becomes 1500.
PointConfig::PointConfig(const QJsonObject &json)
    : id(readInt(json, u"id", -1))
    , point_name(readString(json, u"name"))
    , address(readString(json, u"address"))
    , timezone(readString(json, u"timezone"))
    , receipt_image_base64(readString(json, u"receipt_image_base64"))
    , check_markcode_mode(readString(json, u"check_markcode_mode", QStringLiteral("basic")))
    , type_numbering_orders(readString(json, u"type_numbering_orders",
                                       TypeNumberingOrders::NUMBERING_SHIFT_WITHOUT_DELETED))
    , is_module_tables(readBool(json, u"is_module_tables", false))
    , is_send_to_work(readBool(json, u"is_send_to_work", false))
    , is_module_finance(readBool(json, u"is_module_finance", false))
    , is_skip_markcode(readBool(json, u"is_skip_markcode", false))
    , is_module_screens(readBool(json, u"is_module_screens", false))
    , is_print_order_number_on_fiscal(readBool(json, u"is_print_order_number_on_fiscal", false))
    , markcode_online_is_test(readBool(json, u"markcode_online_is_test", false))
    , markcode_online_timeout(readInt(json, u"markcode_online_timeout", 1500))
    , is_module_waiter(readBool(json, u"is_module_waiter", false))
    , payment_schema(readString(json, u"payment_schema", QStringLiteral("standard")))
{
}

// A field takes part in equality only through its entry here, so a new field needs one or its
// change goes unnoticed. The receipt image is included as its full text: another picture alone
// makes the records differ.
QJsonObject PointConfig::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), point_name},
        {QStringLiteral("address"), address},
        {QStringLiteral("timezone"), timezone},
        {QStringLiteral("receiptImageBase64"), receipt_image_base64},
        {QStringLiteral("check_markcode_mode"), check_markcode_mode},
        {QStringLiteral("type_numbering_orders"), type_numbering_orders},
        {QStringLiteral("is_module_tables"), is_module_tables},
        {QStringLiteral("is_send_to_work"), is_send_to_work},
        {QStringLiteral("is_module_finance"), is_module_finance},
        {QStringLiteral("is_skip_markcode"), is_skip_markcode},
        {QStringLiteral("is_module_screens"), is_module_screens},
        {QStringLiteral("is_print_order_number_on_fiscal"), is_print_order_number_on_fiscal},
        {QStringLiteral("markcode_online_is_test"), markcode_online_is_test},
        {QStringLiteral("markcode_online_timeout"), markcode_online_timeout},
        {QStringLiteral("is_module_waiter"), is_module_waiter},
        {QStringLiteral("payment_schema"), payment_schema},
    };
}
