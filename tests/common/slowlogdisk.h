#pragma once

#include <QThread>

#include <atomic>

#include "services/logs/logroom.h"

namespace logtest {

// A disk that holds the log writer's thread while asked to, where the
// writer looks at it before each batch: a disk too slow for what comes.
struct SlowDisk
{
    LogRoom::DiskMeasure measure()
    {
        return [this](const QString &) {
            while (hold.load()) {
                holding = true;
                QThread::msleep(1);
            }
            holding = false;
            return LogRoom::DiskSpace{qint64(1) << 40, qint64(1) << 39};
        };
    }
    std::atomic<bool> hold{false};
    std::atomic<bool> holding{false};
};

} // namespace logtest
