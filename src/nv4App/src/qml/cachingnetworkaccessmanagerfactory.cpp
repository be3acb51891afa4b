#include "qml/cachingnetworkaccessmanagerfactory.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>

CachingNetworkAccessManagerFactory::~CachingNetworkAccessManagerFactory() = default;

QNetworkAccessManager *CachingNetworkAccessManagerFactory::create(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    auto *cache = new QNetworkDiskCache(parent);
    // The folder first: a size set without one makes the cache complain.
    cache->setCacheDirectory(QString::fromLatin1(cacheFolder));
    cache->setMaximumCacheSize(cacheSize);
    manager->setCache(cache);
    return manager;
}
