#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "shared/textexcerpt.h"

class AppEnv;

// The first frame on every peer link. A terminal writes the node form
// (role "peer", with its election number, names and version); a waiter
// device writes the client form (role "client", its id and names only).
struct PeerHandshake
{
    QString from;
    QString role;
    // -1 when the frame carries none, or not a whole number.
    int terminalUserId = -1;
    QString longName;
    QString terminalName;
    // The run of the terminal's node: a new one each time the node starts,
    // so that a terminal linked again is known to hold what it took on its
    // last link (empty when the frame names none, as an earlier version's).
    QString run;

    // Only the exact role "client" marks a waiter device; any other role,
    // or none, is a terminal.
    bool isClient() const { return role == QLatin1String("client"); }

    // What a handshake is read up to. A terminal's whole frame is a few
    // hundred bytes (its id, the names its settings give, its version); a
    // link whose first frame passes maxFrameBytes is closed before the
    // frame is read. Its id ("from") is at most as long as a log record
    // keeps of an id (this program's are 39 characters), and its run at
    // most maxRunLength (this program's are random uuids, 36 characters).
    static constexpr qsizetype maxFrameBytes = 16 * 1024;
    static constexpr qsizetype maxIdLength = TextExcerpt::idLimit;
    static constexpr qsizetype maxRunLength = 64;

    // Why a handshake past its bounds is refused (a cause of its own each).
    enum class Refusal { None, Size, Id, Run };

    // The handshake in a frame's text; nothing when the text is not a JSON
    // object, its type is not exactly "handshake" or its `from` is empty,
    // nor when it passes a bound above (then `refusal`, when given, says
    // which; else it is left None).
    static std::optional<PeerHandshake> read(const QString &frame, Refusal *refusal = nullptr);
    // The refusal's reason as a log record gives it ("handshake-size", ...).
    static const char *reasonOf(Refusal refusal);

    // The terminal's handshake (nine members, and "run" when `run` is given).
    static QJsonObject nodeHandshake(AppEnv *env, int terminalUserId, const QString &run = QString());
    // A waiter device's handshake (type, from, role, long_name, terminal_name).
    static QJsonObject clientHandshake(AppEnv *env);
};
