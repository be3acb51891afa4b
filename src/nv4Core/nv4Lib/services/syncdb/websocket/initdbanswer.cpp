#include "initdbanswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "shared/appexception.h"
#include "shared/threadstorage.h"

namespace {

// A value as QJsonDocument writes it inside an array, without the brackets:
// for what the quick paths below do not write.
void appendByQt(QByteArray &out, const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out.append(text.constData() + 1, text.size() - 2);
}

// A column's value as the answer's rows always carried it: NULL as null,
// anything else as QJsonValue::fromVariant() makes it.
void appendValue(QByteArray &out, const QVariant &value)
{
    if (value.isNull()) {
        out.append("null", 4);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        out.append(QByteArray::number(value.toLongLong()));
        return;
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (std::isfinite(number))
            out.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
        else
            out.append("null", 4);
        return;
    }
    case QMetaType::QString:
        InitDbText::appendString(out, value.toString());
        return;
    default:
        appendByQt(out, QJsonValue::fromVariant(value));
        return;
    }
}

} // namespace

void InitDbText::appendString(QByteArray &out, const QString &text)
{
    // Text that needs no escape is its UTF-8 in quotes; the rest (control
    // characters, quotes, backslashes, surrogates, which a lone one makes
    // an escape) is written by Qt itself.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'"' || u == u'\\' || (u >= 0xd800 && u <= 0xdfff)) {
            appendByQt(out, QJsonValue(text));
            return;
        }
    }
    out.append('"');
    out.append(text.toUtf8());
    out.append('"');
}

QStringList InitDbText::keyOf(const QStringList &names)
{
    QStringList key = names;
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    return key;
}

QSharedPointer<InitDbText> InitDbText::write(const QStringList &tables, const QMap<QString, QString> &tableNames,
                                              qint64 bound)
{
    auto text = QSharedPointer<InitDbText>::create();
    text->tables = tables;
    if (tables.isEmpty())
        return text;
    QByteArray &out = text->payload;
    // Rows written once the payload is over its bound, one at a time.
    QByteArray scratch;
    qint64 dropped = 0;
    const auto sink = [&]() -> QByteArray & { return text->tooLarge ? scratch : out; };
    const auto settle = [&] {
        if (!text->tooLarge && out.size() > bound) {
            text->tooLarge = true;
            dropped = out.size();
            out = QByteArray();
        }
        if (text->tooLarge) {
            dropped += scratch.size();
            scratch.clear();
        }
    };
    // Every table is read in one read transaction: the answer is one moment
    // of the database (an order and its dishes agree), and the changes
    // committed after it reach the device after its answer.
    struct ReadTransaction
    {
        QSqlDatabase db;
        bool open = false;
        ~ReadTransaction()
        {
            if (open)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        }
    } snapshot;
    try {
        snapshot.db = ThreadStorage::instance()->database();
        const QSqlDatabase &db = snapshot.db;
        QSqlQuery begin(db);
        if (!begin.exec(QStringLiteral("BEGIN DEFERRED"))) {
            text->failed = true;
            text->error = begin.lastError().databaseText();
            return text;
        }
        snapshot.open = true;
        out.append('{');
        bool firstTable = true;
        for (const QString &name : tables) {
            const QString table = tableNames.value(name);
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (!query.exec(QStringLiteral("SELECT * FROM `%1`").arg(table))) {
                text->failed = true;
                text->table = table;
                text->error = query.lastError().databaseText();
                text->payload = QByteArray();
                return text;
            }
            if (!firstTable)
                sink().append(',');
            firstTable = false;
            appendString(sink(), name);
            sink().append(":[", 2);
            // The columns in the order a JSON object keeps its keys.
            const QSqlRecord columns = query.record();
            QList<int> order(columns.count());
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(),
                      [&columns](int a, int b) { return columns.fieldName(a) < columns.fieldName(b); });
            QList<QByteArray> keys;
            keys.reserve(order.size());
            for (int i : std::as_const(order)) {
                QByteArray key;
                appendString(key, columns.fieldName(i));
                key.append(':');
                keys << key;
            }
            bool firstRow = true;
            while (query.next()) {
                QByteArray &row = sink();
                if (!firstRow)
                    row.append(',');
                firstRow = false;
                row.append('{');
                for (qsizetype k = 0; k < order.size(); ++k) {
                    if (k > 0)
                        row.append(',');
                    row.append(keys.at(k));
                    appendValue(row, query.value(order.at(k)));
                }
                row.append('}');
                settle();
            }
            sink().append(']');
        }
        sink().append('}');
        settle();
    } catch (const AppException &e) {
        text->failed = true;
        text->error = e.description();
    } catch (const std::exception &e) {
        text->failed = true;
        text->error = QString::fromLocal8Bit(e.what());
    }
    if (text->failed) {
        text->payload = QByteArray();
        return text;
    }
    text->size = text->tooLarge ? dropped : out.size();
    // Grown by doubling: what it holds beyond its text goes back.
    if (!text->tooLarge)
        out.squeeze();
    return text;
}

InitDbAnswer InitDbAnswer::of(const QSharedPointer<const InitDbText> &shared, const QString &from, const QString &to,
                              const QString &requestId)
{
    // The keys in the order a JSON object keeps them: cmd, from, payload,
    // request_id, status, to, type.
    InitDbAnswer answer;
    answer.shared = shared;
    answer.head = QByteArrayLiteral("{\"cmd\":\"initDB\",\"from\":");
    InitDbText::appendString(answer.head, from);
    const bool payload = shared && shared->size > 0;
    if (payload)
        answer.head.append(",\"payload\":");
    answer.tail = QByteArrayLiteral(",\"request_id\":");
    InitDbText::appendString(answer.tail, requestId);
    answer.tail.append(",\"status\":\"ok\",\"to\":");
    InitDbText::appendString(answer.tail, to);
    answer.tail.append(",\"type\":\"response\"}");
    return answer;
}

qint64 InitDbAnswer::size() const
{
    return head.size() + (shared ? shared->size : 0) + tail.size();
}

QByteArray InitDbAnswer::text() const
{
    QByteArray whole;
    whole.reserve(size());
    whole.append(head);
    if (shared)
        whole.append(shared->payload);
    whole.append(tail);
    return whole;
}
