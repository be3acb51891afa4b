#pragma once

#include <QQmlNetworkAccessManagerFactory>

// Network access managers for the QML engine (remote images and the like),
// each with a disk cache in the folder "cache" under the working folder,
// at most 20 MiB. Holds no state: the engine may call create() from its
// loader threads.
class CachingNetworkAccessManagerFactory : public QQmlNetworkAccessManagerFactory
{
public:
    static constexpr qint64 cacheSize = 20 * 1024 * 1024;
    static constexpr const char *cacheFolder = "cache";

    ~CachingNetworkAccessManagerFactory() override;

    // A new manager and its cache, both children of `parent`.
    QNetworkAccessManager *create(QObject *parent) override;
};
