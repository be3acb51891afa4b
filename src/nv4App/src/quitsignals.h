#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into the program's orderly quit: while an object
// exists, the signals' handler only writes the signal's number into a pipe
// (all it may do), and the event loop reads it and emits received(). The
// default actions come back when the object goes. One object at a time.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

    // False when the pipe or a handler could not be set up (the signals then
    // keep their default actions).
    bool isInstalled() const { return m_installed; }

    // "SIGTERM", "SIGINT", or the number.
    static QString name(int signalNumber);

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};
