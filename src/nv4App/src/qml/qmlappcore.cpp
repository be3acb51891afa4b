#include "qmlappcore.h"

QmlAppCore::~QmlAppCore() = default;

void QmlAppCore::clearNewItem()
{
    m_newItem->exchange(false);
}
