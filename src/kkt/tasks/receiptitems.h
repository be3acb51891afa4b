#pragma once

#include <QJsonObject>
#include <QSqlRecord>
#include <QString>
#include <QtGlobal>

// The content of a fiscal receipt as the register families' task builders
// read it: payments by kind, receipt lines and the additional attribute.
// Money is integer kopecks in 64 bits; quantities are doubles.
namespace Kkt {

// The operation of a receipt as the families name it; each correction is its
// operation plus 4.
enum class PaymentOperation : qint32 {
    Sell = 0,
    Buy = 1,
    SellReturn = 2,
    BuyReturn = 3,
    SellCorrection = 4,
    BuyCorrection = 5,
    SellReturnCorrection = 6,
    BuyReturnCorrection = 7,
};

// One payment of a receipt, summed per kind.
struct PaymentItem
{
    enum Kind : qint32 {
        Cash = 0,
        Cashless = 1,
        Prepaid = 2,
        Credit = 3,
        Other = 4,
    };

    qint32 kind = Cash;
    qint64 amount = 0;
};

// The common head of a receipt's content elements; readers switch on
// `kind` and cast to the element's class.
class IItem
{
public:
    enum Kind : qint32 {
        ReceiptLine = 0,
        Attribute = 1,
    };

    explicit IItem(qint32 kind) : kind(kind) {}
    virtual ~IItem() = default;

    qint32 kind;
};

// The fiscal sign of an earlier document, sent ahead of the lines.
class AttributeItem : public IItem
{
public:
    AttributeItem(const QString &value = QString(), bool print = true)
        : IItem(Attribute), value(value), print(print)
    {
    }

    QString name = QStringLiteral("additionalAttribute");
    QString value;
    bool print;
};

// One sold line.
class ReceiptItem : public IItem
{
public:
    ReceiptItem() : IItem(ReceiptLine) {}
    ReceiptItem(const ReceiptItem &) = default;
    ReceiptItem &operator=(const ReceiptItem &) = default;

    // Sets the members that have a column of their name in the row; others
    // stay. Texts as text, numbers by conversion (a fraction rounds to the
    // nearest integer), NULL as empty or zero.
    void fromRow(const QSqlRecord &row);
    // The same from an object: an absent key gives empty or zero, a number
    // with a fraction read as an integer gives 0.
    void fromRow(const QJsonObject &object);

    QString name;
    // Price per unit.
    qint64 price_amount = 0;
    // Line amount.
    qint64 total_amount = 0;
    bool is_bulk = false;
    double quantity = 0;
    QString markcode;
    qint32 measurement_code = 0;
    // The unit printed after the quantity; no reader sets it.
    QString measurement;
    // "vat20", "vat10", "vat0", "no", ...
    QString vat;
    qint64 menu_price = 0;
    qint64 total_discount = 0;
    QString recipe_name;
    // The marking-code check of the line's code.
    QString reqId;
    QString req_timestamp;
    QString cl_version;
    QString cl_inst;
    qint32 payment_object = 0;
    // The catering industry attribute.
    bool isHoreca = false;
};

} // namespace Kkt
