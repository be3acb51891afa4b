/*
 * Builds the tip block of a pre-check as a list of centred print primitives. build() puts the
 * texts and the QR code together from the other methods, which look the service type up in one
 * static table. The type string therefore decides the host, the query's parameter names and
 * whether the bottom lines appear. A type that is not in the table gives empty texts instead of an
 * exception.
 */
#include "services/printing/labeltipfactory.h"

#include <QUrl>
#include <QUrlQuery>

#include "shared/money.h"

namespace Printing {

namespace {

// The served tip services: one host each, used in the payment page's address
// and named as the site in the bottom line.
struct TipService
{
    const char *type;
    const char *displayName;
    const char *host;
    const char *path;
    // False leaves out both bottom lines, the site and the code; the QR code is printed either
    // way.
    bool printBottom;
};

const TipService tipServices[] = {
    {"netmonet", "НЕТМОНЕТ", "netmonet.co", "/tip", true},
    {"plavno", "PLAVNO", "plavno.app", "/tip", false},
    {"yandex", "YANDEX.EDA", "tips.yandex.ru", "/guest/payment", true},
    {"sber", "СБЕРЧАЕВЫЕ", "pay.mysbertips.ru", "/tip", true},
};

// The comparison is exact and case-sensitive, so "Sber" finds nothing. The result may be null and
// has to be checked before use.
const TipService *tipServiceOf(const QString &type)
{
    for (const TipService &service : tipServices)
        if (type == QLatin1String(service.type))
            return &service;
    return nullptr;
}

} // namespace

LabelTipFactory::LabelTipFactory(const QString &type, const QString &generalCode, const QString &staffCode,
                                 int orderSum, const QString &tableName)
    : m_type(type)
    , m_generalCode(generalCode)
    , m_staffCode(staffCode)
    , m_orderSum(orderSum)
    , m_tableName(tableName)
{
}

QString LabelTipFactory::topLabel() const
{
    return QStringLiteral("Чтобы оставить чаевые или отзыв\nнаведите камеру на QR-код");
}

QString LabelTipFactory::tipSystem() const
{
    const TipService *service = tipServiceOf(m_type);
    return service ? QString::fromUtf8(service->displayName) : QString();
}

QString LabelTipFactory::bottomLabel() const
{
    const TipService *service = tipServiceOf(m_type);
    if (!service || !service->printBottom)
        return {};
    return QStringLiteral("или зайдите на сайт ") + QLatin1String(service->host)
        + QStringLiteral("\nи введите код сотрудника:");
}

QString LabelTipFactory::tipCode() const
{
    return m_staffCode.isEmpty() ? m_generalCode : m_staffCode;
}

bool LabelTipFactory::isPrintBottom() const
{
    const TipService *service = tipServiceOf(m_type);
    return service && service->printBottom;
}

QString LabelTipFactory::buildUrl() const
{
    const TipService *service = tipServiceOf(m_type);
    if (!service)
        return QStringLiteral("unknown tip system");
    const QString address = QStringLiteral("https://") + QLatin1String(service->host) + QLatin1String(service->path)
        + QLatin1Char('/') + tipCode();
    // Sber takes no query: with the general code 5 and the staff code 77 its address simply ends
    // in /tip/77.
    if (m_type == QLatin1String("sber"))
        return address;

    // A zero sum becomes an empty string, which the branches below take as the sign to omit the
    // amount.
    const QString sum = m_orderSum != 0 ? Money::toString(m_orderSum) : QString();
    QUrlQuery query;
    // The parameter names differ by service. Netmonet with sum 0 and table 12 gets the query
    // o=3&Tn=12, plavno just Tn=12.
    if (m_type == QLatin1String("netmonet")) {
        query.addQueryItem(QStringLiteral("o"), QStringLiteral("3"));
        if (!sum.isEmpty())
            query.addQueryItem(QStringLiteral("s"), sum);
        if (!m_tableName.isEmpty())
            query.addQueryItem(QStringLiteral("Tn"), m_tableName);
    } else if (m_type == QLatin1String("plavno")) {
        if (!sum.isEmpty())
            query.addQueryItem(QStringLiteral("orderSum"), sum);
        if (!m_tableName.isEmpty())
            query.addQueryItem(QStringLiteral("Tn"), m_tableName);
    } else {
        // Only yandex gets here: unknown types and sber have returned above.
        if (!sum.isEmpty())
            query.addQueryItem(QStringLiteral("sum"), sum);
        if (!m_tableName.isEmpty())
            query.addQueryItem(QStringLiteral("table_name"), m_tableName);
    }
    // Full encoding keeps a table name with spaces or Cyrillic letters valid in the address.
    return address + QLatin1Char('?') + query.query(QUrl::FullyEncoded);
}

QList<Printing::Primitive *> LabelTipFactory::build() const
{
    const Qt::Alignment centre = Qt::AlignCenter;
    const QString lineFeed = QStringLiteral("\n");
    // The primitives are allocated with new and no pointer is kept here, so a caller that drops
    // the list must delete them.
    QList<Printing::Primitive *> block{
        new Printing::Text(lineFeed, centre),
        new Printing::Text(topLabel(), centre),
        new Printing::Text(lineFeed, centre),
        new Printing::QrCode(buildUrl().toUtf8(), 300, 300, centre),
        new Printing::Text(lineFeed, centre),
        new Printing::Text(tipSystem(), centre, true, true),
    };
    if (isPrintBottom()) {
        block.append(new Printing::Text(bottomLabel(), centre));
        block.append(new Printing::Text(tipCode(), centre));
    }
    return block;
}

} // namespace Printing
