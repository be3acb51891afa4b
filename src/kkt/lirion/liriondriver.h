#pragma once

#include <QFuture>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include "kkt/device/programfolder.h"
#include "kkt/lirion/lirionlibrarywrapper.h"

// The exchange of JSON tasks with the driver library for one Lirion
// register: its connection values, the "configure" task that gives the
// library the register's device URI, and one request/response exchange per
// task.
//
// The library keeps one device URI and one pending answer for the whole
// process, and a call blocks for the whole task. So every exchange of every
// Lirion register runs, in the order started, on one thread of its own
// (never a global-pool thread), and a register whose URI was not the last
// one configured sends its "configure" first, in the same turn: a failed
// configure ends the task unsent. Nothing is ever sent twice: a task whose
// answer did not come (-1 from the library, or no answer text at all) ends
// with that failure.
class LirionDriver : public QObject
{
    Q_OBJECT
public:
    // The result of one exchange: the whole answer text unless the library
    // answered "failed", else its code and message. The empty answer (no
    // text, code 0) stands for an exchange that produced no answer text.
    struct LirionAnswer
    {
        QString answer;
        int code = 0;
        QString message;
        // The task's command may have reached the register and the library
        // could not settle what the register did (or gave no answer at all).
        bool outcomeUnknown = false;

        bool isEmpty() const { return answer.isEmpty() && code == 0 && message.isEmpty() && !outcomeUnknown; }
    };

    // The failure of an exchange that gave no answer text.
    static constexpr int noAnswerCode = -1;
    static QString noAnswerText();

    // `libraryFolder`: where "libclassic_json_tarnekx.so" is loaded from.
    explicit LirionDriver(QObject *parent = nullptr,
                          const QString &libraryFolder = Kkt::programLibraryFolder());
    ~LirionDriver() override;

    // An empty text (a port of 0) keeps the value held.
    void setComPort(const QString &port);
    void setBaudRate(const QString &rate);
    void setIpAddress(const QString &address);
    void setPort(int port);

    QString comPort() const { return m_comPort; }
    QString baudRate() const { return m_baudRate; }
    QString ipAddress() const { return m_ipAddress; }
    int port() const { return m_port; }
    // A serial port or a LAN address is known.
    bool hasAddress() const { return !m_comPort.isEmpty() || !m_ipAddress.isEmpty(); }
    // The device URI of the register: the serial port when one is set, else
    // the LAN address, else empty (the library then searches).
    QString uri() const;
    // The configure task of uri(), as indented JSON.
    QString configureTask() const;

    bool connected() const { return m_connected; }
    bool connecting() const { return m_connecting; }
    // Sends the configure task (one at a time); the outcome arrives as
    // kktConnectedChanged, on this object's thread.
    void connect();
    // One exchange of a compact JSON task; a failed configure of this
    // register's URI, or an exchange without answer text, is a failure.
    QFuture<LirionAnswer> execTask(const QString &task);

    // The answer text read: "status" "failed" gives its code and message,
    // any other JSON the whole text, a text that is not JSON the empty
    // answer.
    static LirionAnswer processAnswer(const QString &text);

Q_SIGNALS:
    void kktConnectedChanged(bool connected);

private:
    int m_timeout = 1500;
    QString m_comPort;
    QString m_protocol = QStringLiteral("v1");
    QString m_baudRate = QStringLiteral("115200");
    bool m_connected = false;
    bool m_connecting = false;
    QString m_ipAddress;
    int m_port = 7778;
    // Shared with the exchanges in flight, which outlive a destroyed driver.
    QSharedPointer<LirionLibraryWrapper> wrapper;
};

Q_DECLARE_METATYPE(LirionDriver::LirionAnswer)
