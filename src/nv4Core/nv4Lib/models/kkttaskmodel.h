#pragma once

#include "entities/kkttask.h"
#include "models/entitymodel.h"

// The fiscal-register task journal (table `kkt_task`), the most recently
// changed task first. Besides the stored fields each row gives its state
// (stateOf) and its error as shown: a text of the program's own in the
// language installed now, a register's own words as they came. Published to
// QML by the fiscal-register service; the settings page reloads it when it
// opens the task list.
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
        StateRole,
        ErrorTextRole,
    };

    // The three states of a row, read from what it stores: "done" (it
    // completed), "unknown" (no end: running, claimed by a repeat or cut off;
    // or its answer carries the unknown-outcome mark, or a fiscal task ended
    // without an answer of the register's own) and "failed" (a known
    // failure: the only state a repeat is offered for).
    static QString stateOf(const KktTask &row);

    explicit KktTaskModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The first task with exactly this uuid; a task with an empty uuid when
    // none.
    KktTask byUuid(const QString &uuid) const;

    // Tells the views that the rows' shown errors changed: the program's
    // own texts read again in the language installed now.
    void retranslate();

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the tasks last changed more than `day` days ago. A negative
    // count deletes nothing.
    VoidFuture removeOldEntity(int day = 0) override;
};
