#pragma once

#include <memory>

class QLockFile;

// Tells whether this process is the only running instance, by holding the
// lock file "file.lock" in the application-local data folder.
class SingleApplication
{
public:
    SingleApplication();
    ~SingleApplication();

    SingleApplication(const SingleApplication &) = delete;
    SingleApplication &operator=(const SingleApplication &) = delete;

    // True when this process now holds the lock (waits at most 100 ms for it).
    // Asked again while holding the lock, it answers true again.
    bool check();

private:
    std::unique_ptr<QLockFile> m_lock;
};
