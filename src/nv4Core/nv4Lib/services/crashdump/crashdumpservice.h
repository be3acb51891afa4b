#pragma once

#include <QFileInfo>
#include <QFuture>

#include <atomic>

#include "services/iservice.h"

class AppEnv;
class NVAPI;

// Crash dumps of the program.
//
// The writer: installHandler(), called once by the program's entry, installs
// our handler of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate
// signal stack. At a crash it writes "crash-hhmm-ddMMyyyy.dmp" (local time)
// in the current folder, opened without following links: the signal, the
// time and a backtrace, plus the memory map when isFullDump is set; then the
// signal takes its default action. Everything it needs is prepared at
// install, so the handler itself makes only async-signal-safe calls.
//
// The sender: run() lists "crash-*.dmp" and "crash-*.zip" in the current
// folder (links are not followed) and asks whether to send them. A yes packs
// each dump into a ZIP beside it (unless that exists as a regular file; a
// link in its place is removed, never followed) and uploads it as a "dump"
// upload, removing the dump and the file uploaded after success; a no
// deletes every listed file. A dump listed beside its archive sends that
// archive twice (once for each entry).
class CrashDumpService : public IService
{
    Q_OBJECT
public:
    CrashDumpService(AppEnv *env, NVAPI *api, QObject *parent = nullptr);

    // Follows the terminal configuration's is_full_dump.
    static std::atomic<bool> isFullDump;
    static_assert(std::atomic<bool>::is_always_lock_free);

    // Installs the crash handler; later calls do nothing. False when the
    // handler could not be installed.
    static bool installHandler();

    QFuture<void> sendDump(const QFileInfo &info);

    // Writes `source` as the one entry of a ZIP archive at `zipPath` (under a
    // temporary name, renamed when complete). 0 on success.
    static int packDump(const QString &source, const QString &zipPath);
    // Whether the path names a regular file itself (not a link to one).
    static bool isOwnFile(const QString &path);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    NVAPI *m_api;
};
