#pragma once

// The kitchen list models below a model: the lists its rows hold (through a
// filtering proxy to its source), and waiting until every one of them has
// filled in the rows of the statements it issued.

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QThread>

#include <algorithm>

#include "pages/abstractviewmodel.h"

namespace viewmodeltree {

// The model itself first, then the lists of its rows, depth first.
inline void collect(QAbstractItemModel *model, QList<ViewModelBase *> *list)
{
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model)) {
        collect(proxy->sourceModel(), list);
        return;
    }
    auto *viewModel = dynamic_cast<ViewModelBase *>(model);
    if (!viewModel)
        return;
    list->append(viewModel);
    const QHash<int, QByteArray> roles = model->roleNames();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        if (!it.value().contains("Model"))
            continue;
        for (int row = 0; row < model->rowCount(); ++row) {
            auto *child =
                qobject_cast<QAbstractItemModel *>(model->data(model->index(row, 0), it.key()).value<QObject *>());
            if (child)
                collect(child, list);
        }
    }
}

inline bool allSettled(const QList<ViewModelBase *> &models)
{
    return std::all_of(models.cbegin(), models.cend(), [](ViewModelBase *m) { return m->isSettled(); });
}

// Spins the event loop until the model and every list below it have filled
// in the rows of every statement they issued and the views have them.
// Returns the number of lists, or -1 after `timeoutMs`.
inline qsizetype settle(QAbstractItemModel *root, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QList<ViewModelBase *> models;
    collect(root, &models);
    while (timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!allSettled(models)) {
            QThread::usleep(50);
            continue;
        }
        // The rows reach the views on the next turn of the event loop; the
        // lists they name may have changed.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QList<ViewModelBase *> now;
        collect(root, &now);
        if (now == models && allSettled(now))
            return now.size();
        models = now;
    }
    return -1;
}

} // namespace viewmodeltree
