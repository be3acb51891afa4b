/*
 * Works out the next order number in three stages: the scheme decides which earlier orders count,
 * a query fetches the latest number among them, and numberAfter() derives the new one. The two
 * static helpers use only their arguments, so the scheme rules can be checked without a database.
 */
#include "ichangeorder.h"

#include <QRegularExpression>

#include "appcore/appenv.h"
#include "flows/flowsteps.h"
#include "services/env/pointconfig.h"
#include "services/logic/logicservice.h"

IChangeOrder::IChangeOrder(AppEnv *env, const AppServices &services, QJsonObject args,
                           QString logName)
    : IFlow(env, services, std::move(args), std::move(logName))
{
}

IChangeOrder::Switches IChangeOrder::switchesFor(const QString &scheme)
{
    using N = PointConfig::TypeNumberingOrders;
    Switches s;
    s.withDeleted = scheme == N::NUMBERING_POINT_WITH_DELETED
                    || scheme == N::NUMBERING_LOOP_100_WITH_DELETED
                    || scheme == N::NUMBERING_SHIFT_WITH_DELETED;
    s.inShift = scheme == N::NUMBERING_SHIFT_WITHOUT_DELETED
                || scheme == N::NUMBERING_SHIFT_WITH_DELETED;
    return s;
}

QString IChangeOrder::numberAfter(const QString &scheme, const QString &latest)
{
    using N = PointConfig::TypeNumberingOrders;
    static const QRegularExpression notDigit(QStringLiteral("[^0-9]"));

    // Digits are joined across whatever separates them: "A-17" is followed by "18", and "12-3"
    // reads as 123.
    QString digits = latest;
    digits.remove(notDigit);
    bool ok = false;
    // The parse is 32-bit but n is 64-bit, so 2147483647 gives "2147483648" without overflow. That
    // text no longer fits toInt(), and the number after it is "1".
    qint64 n = digits.toInt(&ok);
    if (!ok)
        n = 0;

    const bool loop = scheme == N::NUMBERING_LOOP_100_WITHOUT_DELETED
                      || scheme == N::NUMBERING_LOOP_100_WITH_DELETED;
    // 99 still gives "100"; 100 gives "1", and so does a larger number such as 250.
    if (loop && n >= 100)
        return QStringLiteral("1");
    return QString::number(n + 1);
}

QString IChangeOrder::nextOrderNumber() const
{
    const QString scheme = m_env->pointConfig.value().type_numbering_orders;
    const Switches s = switchesFor(scheme);
    const QString latest =
        FlowSteps::await(m_logicService->shift(QString()).maxOrderNumber(s.withDeleted, s.inShift));
    return numberAfter(scheme, latest);
}
