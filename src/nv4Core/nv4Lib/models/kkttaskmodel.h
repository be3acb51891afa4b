#pragma once

#include "entities/kkttask.h"
#include "models/entitymodel.h"

// The fiscal-register task journal (table `kkt_task`), the most recently
// changed task first. Published to QML by the fiscal-register service; the
// settings page reloads it when it opens the task list.
class KktTaskModel : public EntityListModel<KktTask>
{
    Q_OBJECT
public:
    enum Roles {
        UuidRole = Qt::UserRole + 1,
        KktUuidRole,
        KktNameRole,
        TaskNameRole,
        JsonTaskRole,
        JsonAnswerRole,
        IsCompletedRole,
        ErrorCodeRole,
        ErrorMessageRole,
        CompletedAtRole,
        CreatedByRole,
        CreatedAtRole,
        UpdatedAtRole,
    };

    explicit KktTaskModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The first task with exactly this uuid; a task with an empty uuid when
    // none.
    KktTask byUuid(const QString &uuid) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the tasks last changed more than `day` days ago. A negative
    // count deletes nothing.
    VoidFuture removeOldEntity(int day = 0) override;
};
