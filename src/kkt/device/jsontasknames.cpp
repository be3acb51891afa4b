#include "kkt/device/jsontasknames.h"

namespace Kkt::JsonTaskNames {

const QMap<QString, QString> &taxTypes()
{
    static const QMap<QString, QString> names{
        {QStringLiteral("no"), QStringLiteral("none")},       {QStringLiteral("vat0"), QStringLiteral("vat0")},
        {QStringLiteral("vat5"), QStringLiteral("vat5")},     {QStringLiteral("vat7"), QStringLiteral("vat7")},
        {QStringLiteral("vat10"), QStringLiteral("vat10")},   {QStringLiteral("vat20"), QStringLiteral("vat20")},
        {QStringLiteral("vat22"), QStringLiteral("vat22")},   {QStringLiteral("vat105"), QStringLiteral("vat105")},
        {QStringLiteral("vat107"), QStringLiteral("vat107")}, {QStringLiteral("vat110"), QStringLiteral("vat110")},
        {QStringLiteral("vat120"), QStringLiteral("vat120")}, {QStringLiteral("vat122"), QStringLiteral("vat122")},
    };
    return names;
}

const QMap<QString, QString> &taxationTypes()
{
    static const QMap<QString, QString> names{
        {QStringLiteral("osn"), QStringLiteral("osn")},
        {QStringLiteral("usn_income"), QStringLiteral("usnIncome")},
        {QStringLiteral("usn_income_outcome"), QStringLiteral("usnIncomeOutcome")},
        {QStringLiteral("esn"), QStringLiteral("esn")},
        {QStringLiteral("patent"), QStringLiteral("patent")},
    };
    return names;
}

const QMap<int, QString> &measurementUnits()
{
    static const QMap<int, QString> names{
        {0, QStringLiteral("otherUnits")},        {4, QStringLiteral("centimeter")},
        {5, QStringLiteral("decimeter")},         {6, QStringLiteral("meter")},
        {51, QStringLiteral("squareCentimeter")}, {53, QStringLiteral("squareDecimeter")},
        {55, QStringLiteral("squareMeter")},      {111, QStringLiteral("milliliter")},
        {112, QStringLiteral("liter")},           {163, QStringLiteral("gram")},
        {166, QStringLiteral("kilogram")},        {168, QStringLiteral("ton")},
        {796, QStringLiteral("piece")},
    };
    return names;
}

const QMap<ITask::EstimatedKmStatus, QString> &markingStatuses()
{
    static const QMap<ITask::EstimatedKmStatus, QString> names{
        {ITask::PieceSold, QStringLiteral("itemPieceSold")},
        {ITask::DryForSale, QStringLiteral("itemDryForSale")},
        {ITask::PieceReturn, QStringLiteral("itemPieceReturn")},
        {ITask::DryReturn, QStringLiteral("itemDryReturn")},
        {ITask::PieceForSale, QStringLiteral("itemPieceForSale")},
        {ITask::DrySold, QStringLiteral("itemDrySold")},
        {ITask::StatusUnchanged, QStringLiteral("itemStatusUnchanged")},
    };
    return names;
}

const QMap<PaymentOperation, QString> &receiptTypes()
{
    static const QMap<PaymentOperation, QString> names{
        {PaymentOperation::Sell, QStringLiteral("sell")},
        {PaymentOperation::Buy, QStringLiteral("buy")},
        {PaymentOperation::SellReturn, QStringLiteral("sellReturn")},
        {PaymentOperation::BuyReturn, QStringLiteral("buyReturn")},
        {PaymentOperation::SellCorrection, QStringLiteral("sellCorrection")},
        {PaymentOperation::BuyCorrection, QStringLiteral("buyCorrection")},
        {PaymentOperation::SellReturnCorrection, QStringLiteral("sellReturnCorrection")},
        {PaymentOperation::BuyReturnCorrection, QStringLiteral("buyReturnCorrection")},
    };
    return names;
}

} // namespace Kkt::JsonTaskNames
