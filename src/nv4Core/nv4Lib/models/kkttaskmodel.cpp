#include "models/kkttaskmodel.h"

#include "kkt/device/journaltexts.h"
#include "services/kkt/kktservice.h"

KktTaskModel::KktTaskModel(QObject *parent)
    : EntityListModel(parent)
{
}

QVariant KktTaskModel::data(const QModelIndex &index, int role) const
{
    const QList<KktTask> &list = viewRows().list;
    if (index.row() < 0 || index.row() >= list.size())
        return QVariant();
    const KktTask &t = list.at(index.row());
    switch (role) {
    case UuidRole: return t.uuid;
    case KktUuidRole: return t.kkt_uuid;
    case KktNameRole: return t.kkt_name;
    case TaskNameRole: return t.name;
    case JsonTaskRole: return t.body;
    case JsonAnswerRole: return t.answer;
    case IsCompletedRole: return t.is_completed;
    case ErrorCodeRole: return t.error_code;
    case ErrorMessageRole: return t.error_message;
    case CompletedAtRole: return qlonglong(t.completed_at);
    case CreatedByRole: return t.created_by;
    case CreatedAtRole: return qlonglong(t.created_at);
    case UpdatedAtRole: return qlonglong(t.updated_at);
    case StateRole: return stateOf(t);
    case ErrorTextRole: return Kkt::JournalTexts::shown(t.error_message);
    default: return QVariant();
    }
}

QHash<int, QByteArray> KktTaskModel::roleNames() const
{
    return {
        {UuidRole, "uuid"},
        {KktUuidRole, "kktUuid"},
        {KktNameRole, "kktName"},
        {TaskNameRole, "taskName"},
        {JsonTaskRole, "jsonTask"},
        {JsonAnswerRole, "jsonAnswer"},
        {IsCompletedRole, "isCompleted"},
        {ErrorCodeRole, "errorCode"},
        {ErrorMessageRole, "errorMessage"},
        {CompletedAtRole, "completedAt"},
        {CreatedByRole, "createdBy"},
        {CreatedAtRole, "createdAt"},
        {UpdatedAtRole, "updatedAt"},
        {StateRole, "taskState"},
        {ErrorTextRole, "errorText"},
    };
}

QString KktTaskModel::stateOf(const KktTask &row)
{
    if (row.is_completed)
        return QStringLiteral("done");
    if (row.completed_at == 0 || Kkt::Service::isOutcomeUnknown(row))
        return QStringLiteral("unknown");
    return QStringLiteral("failed");
}

KktTask KktTaskModel::byUuid(const QString &uuid) const
{
    return firstWhere([&uuid](const KktTask &t) { return t.uuid == uuid; });
}

void KktTaskModel::retranslate()
{
    const int rows = rowCount();
    if (rows > 0)
        Q_EMIT dataChanged(index(0), index(rows - 1), {ErrorTextRole});
}

VoidFuture KktTaskModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    return load(QStringLiteral("SELECT * FROM kkt_task ORDER BY updated_at DESC;"));
}

VoidFuture KktTaskModel::removeOldEntity(int day)
{
    // "-<day> day" as the date modifier; a negative count gives "--3 day",
    // which SQLite does not accept, so the cut-off is NULL and nothing goes.
    return purge(QStringLiteral(" DELETE FROM kkt_task  WHERE (updated_at < strftime('%s', 'now', ?))"),
                 {QStringLiteral("-%1 day").arg(day)});
}
