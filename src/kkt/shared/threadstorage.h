#pragma once

#include <QObject>

class QNetworkAccessManager;

namespace KktPrintingShared {

// Hands each thread that makes the library's HTTP calls a network access
// manager of its own. The device HTTP calls are issued on the application's
// main thread, so in practice that thread's manager serves them all.
class ThreadStorage : public QObject
{
    Q_OBJECT
public:
    explicit ThreadStorage(QObject *parent = nullptr);
    ~ThreadStorage() override;

    // The process-wide object; null once it has been destroyed at exit.
    static ThreadStorage *instance();

    // The calling thread's manager, made on its first call; it goes when
    // the thread ends (or its QThread object is destroyed).
    QNetworkAccessManager *qnam();
    // Whether the calling thread has its manager already.
    bool hasQnam() const;
};

} // namespace KktPrintingShared
