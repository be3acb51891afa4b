#include "ownerlink.h"

#include <QtGlobal>

// The child of an owner that closes the owner's link when the owner destroys
// its children. Calls for the owner are posted to it: when it goes, Qt drops
// those still queued, and the link is closed before that, under its lock, so
// nothing is posted to it while it goes.
class OwnerLinkGuard : public QObject
{
public:
    explicit OwnerLinkGuard(std::shared_ptr<OwnerLink> link, QObject *owner)
        : m_link(std::move(link))
    {
        setObjectName(name());
        setParent(owner);
    }

    ~OwnerLinkGuard() override { m_link->close(); }

    static QString name() { return QStringLiteral("nvOwnerLinkGuard"); }

    const std::shared_ptr<OwnerLink> &link() const { return m_link; }

private:
    std::shared_ptr<OwnerLink> m_link;
};

std::shared_ptr<OwnerLink> OwnerLink::of(QObject *owner)
{
    Q_ASSERT(owner);
    // The guard becomes the owner's child, which Qt allows only on the
    // owner's thread; a call from elsewhere is a fault of the caller.
    if (owner->thread() != QThread::currentThread())
        qFatal("OwnerLink::of: %s is not on the calling thread", owner->metaObject()->className());
    const QObjectList &children = owner->children();
    for (QObject *child : children) {
        if (auto *guard = dynamic_cast<OwnerLinkGuard *>(child))
            return guard->link();
    }
    std::shared_ptr<OwnerLink> link(new OwnerLink);
    auto *guard = new OwnerLinkGuard(link, owner);
    std::lock_guard<std::recursive_mutex> lock(link->m_mutex);
    link->m_owner = owner;
    link->m_guard = guard;
    return link;
}

QObject *OwnerLink::owner() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_owner;
}

void OwnerLink::close()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_owner = nullptr;
    m_guard = nullptr;
}
