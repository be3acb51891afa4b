/*
 * Looks up row columns by name and turns field values into three parallel forms: JSON, SQL text
 * and bound variants. The forms must agree on what counts as absent, so a change to one zero or
 * empty test belongs in the others too.
 */
#include "baseentity.h"

BaseEntity::~BaseEntity() = default;

QVariant BaseEntity::rowField(const QSqlRecord &row, const QString &name)
{
    const int i = row.indexOf(name);
    if (i < 0)
        return {};
    return row.value(i);
}

QJsonValue EntityValueHelpers::jsonValue(qint64 v) const
{
    if (v == 0)
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(v);
}

QJsonValue EntityValueHelpers::jsonValue(const QString &s) const
{
    if (s.isEmpty())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(s);
}

QString EntityValueHelpers::rowValue(qint64 v) const
{
    if (v == 0)
        return QStringLiteral("NULL");
    return QString::number(v, 10);
}

QString EntityValueHelpers::rowValue(const QString &s) const
{
    if (s.isEmpty())
        return QStringLiteral("NULL");
    return QLatin1Char('\'') + escapeSql(s) + QLatin1Char('\'');
}

QString EntityValueHelpers::escapeSql(const QString &s) const
{
    QString out = s;
    // Doubling keeps a quote inside the literal: d'Or becomes d''Or, and rowValue() then adds the
    // outer quotes. Bound values skip this step, as they are never parsed as SQL.
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

QVariant EntityValueHelpers::bindValue(qint64 v) const
{
    if (v == 0)
        return QVariant();
    return QVariant(v);
}

QVariant EntityValueHelpers::bindValue(const QString &s) const
{
    if (s.isEmpty())
        return QVariant();
    return QVariant(s);
}
