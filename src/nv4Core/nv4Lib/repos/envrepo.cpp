/*
 * Reads and writes single settings in `config`, in two ways. The plain pair prepares its own query
 * on the calling thread's connection and throws on failure; the async pair goes through
 * AsyncSQLQuery and reports in the future. They also differ for a missing key: a null string from
 * one, an invalid variant from the other.
 */
#include "envrepo.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/threadstorage.h"

ENVRepo::ENVRepo(QObject *parent)
    : QObject(parent)
{
}

void ENVRepo::insertENV(const QString &name, const QVariant &value)
{
    QSqlQuery query(ThreadStorage::instance()->database());
    if (!query.prepare(QStringLiteral(
            "INSERT INTO config (key, value, updated_at) VALUES (:key, :value, :updated_at)")))
        throw DBException(query.lastError());
    query.bindValue(QStringLiteral(":key"), name);
    query.bindValue(QStringLiteral(":value"), value);
    query.bindValue(QStringLiteral(":updated_at"), QDateTime::currentSecsSinceEpoch());
    if (!query.exec())
        throw DBException(query.lastError());
}

QString ENVRepo::selectENV(const QString &name)
{
    QSqlQuery query(ThreadStorage::instance()->database());
    // One row is read once, so Qt need not cache rows for moving backwards.
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT value FROM config WHERE key = :key ")))
        throw DBException(query.lastError());
    query.bindValue(QStringLiteral(":key"), name);
    if (!query.exec())
        throw DBException(query.lastError());
    if (!query.next())
        return QString();
    return query.value(0).toString();
}

QFuture<void> ENVRepo::asyncInsertENV(const QString &name, const QVariant &value)
{
    QString text;
    // The test looks at the type, not the content: a QVariantMap is stored as JSON, an empty one
    // as "{}", while the number 42 takes the other branch and becomes "42".
    if (QMetaType::canConvert(value.metaType(), QMetaType::fromType<QJsonObject>()))
        text = QString::fromUtf8(
            QJsonDocument(value.value<QJsonObject>()).toJson(QJsonDocument::Compact));
    else
        text = value.toString();
    // Qt binds a null QString as NULL, which the table refuses; an empty string that is not null
    // is stored as text.
    if (text.isNull())
        text = QStringLiteral("");  // the variant's text form: empty, not NULL

    return chain(AsyncSQLQuery::exec(
               QStringLiteral("INSERT INTO config (key, value, updated_at) VALUES (?, ?, ?)"),
               {name, text, QDateTime::currentSecsSinceEpoch()}))
        .then([](const SqlResult &) {});
}

QFuture<QVariant> ENVRepo::asyncSelectENV(const QString &name)
{
    return chain(AsyncSQLQuery::exec(QStringLiteral("SELECT value FROM config WHERE key = ?"), {name}))
        .then([](const SqlResult &result) -> QVariant {
            // No row means the key is not stored, which the caller can tell from a stored empty
            // text.
            if (result.isEmpty())
                return QVariant();
            return result.at(0).value(0);
        });
}
