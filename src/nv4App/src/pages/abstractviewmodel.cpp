/*
 * Implements the row-independent part of the kitchen list models: gating of refresh requests,
 * delayed deletion of children and the choice of thread for work. A request enters by update(),
 * which either starts templateUpdate() or leaves a mark that switchOn() later consumes. The flags
 * are atomic, while the alive flag and the filled ticket are touched only under the core's mutex.
 */
#include "abstractviewmodel.h"

#include <QDebug>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include "services/logs/logger.h"
#include "shared/handoffcore.h"

namespace {
// Delay before a retired child is deleted, and the poll while it is still
// updating then.
constexpr int kRetireDelayMs = 1000;
constexpr int kRetirePollMs = 20;

} // namespace

ViewModelFailure::ViewModelFailure(const char *sourcePath, int level)
    : m_file(QByteArray::fromStdString(extractFileName(sourcePath ? sourcePath : "")))
    , m_level(level)
{
}

void ViewModelFailure::operator()(const AppException &e) const
{
    QString text;
    {
        // The stream lives in its own scope so that its destruction flushes everything into the
        // text before the logger reads it.
        QDebug stream(&text);
        stream << e.message() << e.description();
    }
    Logger::debugInfo(text, m_file.constData(), __FUNCTION__, __LINE__, m_level);
}

ViewModelBase::ViewModelBase(bool enabled, QObject *parent)
    : QAbstractListModel(parent)
    , m_core(std::make_shared<ViewModelCore>())
    , m_enabled(enabled)
{
}

ViewModelBase::~ViewModelBase()
{
    shutdown();
}

void ViewModelBase::shutdown()
{
    QMutexLocker lock(&m_core->mutex);
    m_core->alive = false;
}

void ViewModelBase::update()
{
    if (!m_enabled.load()) {
        m_needsUpdate.store(true);
        return;
    }
    // A request made during an update leaves no mark here; a model that sets the updating flag has
    // to remember it itself.
    if (!m_updating.load())
        templateUpdate();
}

bool ViewModelBase::isSettled() const
{
    QMutexLocker lock(&m_core->mutex);
    // Tickets count from 1, so a new model is settled with 0 and 0. With three issued and ticket 2
    // filled last, it is not.
    return m_core->filled == m_core->issued.load();
}

void ViewModelBase::switchOn()
{
    m_enabled.store(true);
    // Taking and clearing the mark in one step turns several requests made while off into a single
    // refresh.
    if (m_needsUpdate.exchange(false) && !m_updating.load())
        templateUpdate();
}

void ViewModelBase::switchOff()
{
    m_enabled.store(false);
}

void ViewModelBase::retire(ViewModelBase *child)
{
    child->m_enabled.store(false);
    // Queued to the child's thread because a timer must start on a thread with an event loop, and
    // the caller may be a pool thread.
    QMetaObject::invokeMethod(
        child,
        [child]() { QTimer::singleShot(kRetireDelayMs, child, [child]() { child->deleteWhenIdle(); }); },
        Qt::QueuedConnection);
}

void ViewModelBase::deleteWhenIdle()
{
    if (m_updating.load()) {
        QTimer::singleShot(kRetirePollMs, this, [this]() { deleteWhenIdle(); });
        return;
    }
    deleteLater();
}

void ViewModelBase::runOffGuiThread(std::function<void()> work)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    // Gone only after main() has returned: nothing is shown any more.
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool)
        return;
    startOnPool(pool, std::move(work));
}

void ViewModelBase::moveToAppThread(QObject *object)
{
    // Qt lets an object be pushed only from the thread it lives on, so this must run on the thread
    // that made the object, which must have no parent.
    QThread *app = QCoreApplication::instance()->thread();
    if (object->thread() != app)
        object->moveToThread(app);
}
