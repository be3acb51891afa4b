/*
 * Reads the first frame of a peer link into a PeerHandshake and builds the handshake objects that
 * this side sends. read() puts its checks in order of cost: text length, byte length, JSON, type,
 * then the bounded fields. A frame that is no handshake gives nothing and leaves the refusal at
 * None, while one past a bound also names which bound; reasonOf() turns that into the log's word.
 */
#include "peerhandshake.h"

#include <QJsonDocument>

#include "appcore/appenv.h"
#include "websockettaskbuilder.h"

std::optional<PeerHandshake> PeerHandshake::read(const QString &frame, Refusal *refusal)
{
    const auto refuse = [refusal](Refusal why) -> std::optional<PeerHandshake> {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    if (refusal)
        *refusal = Refusal::None;
    // Each character is at least a byte: a longer text is not converted.
    if (frame.size() > maxFrameBytes)
        return refuse(Refusal::Size);
    const QByteArray bytes = frame.toUtf8();
    // Characters and bytes differ: 10000 Cyrillic letters pass the check above (10000 of 16384)
    // but take 20000 bytes in UTF-8, and are refused here.
    if (bytes.size() > maxFrameBytes)
        return refuse(Refusal::Size);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (object.value(QLatin1String("type")).toString() != QLatin1String("handshake"))
        return std::nullopt;
    PeerHandshake handshake;
    handshake.from = object.value(QLatin1String("from")).toString();
    // A missing `from`, or one that is not a string, also reads as empty and ends here without a
    // refusal.
    if (handshake.from.isEmpty())
        return std::nullopt;
    if (handshake.from.size() > maxIdLength)
        return refuse(Refusal::Id);
    handshake.run = object.value(QLatin1String("run")).toString();
    // A frame without a run reads as an empty one and passes.
    if (handshake.run.size() > maxRunLength)
        return refuse(Refusal::Run);
    handshake.role = object.value(QLatin1String("role")).toString();
    handshake.terminalUserId = object.value(QLatin1String("terminal_user_id")).toInt(-1);
    handshake.longName = object.value(QLatin1String("long_name")).toString();
    handshake.terminalName = object.value(QLatin1String("terminal_name")).toString();
    return handshake;
}

const char *PeerHandshake::reasonOf(Refusal refusal)
{
    // There is no default case, so that a compiler can warn when a new Refusal is not handled
    // here. The texts are literals, so the returned pointer stays valid.
    switch (refusal) {
    case Refusal::Size:
        return "handshake-size";
    case Refusal::Id:
        return "handshake-id";
    case Refusal::Run:
        return "handshake-run";
    case Refusal::None:
        break;
    }
    return "handshake";
}

QJsonObject PeerHandshake::nodeHandshake(AppEnv *env, int terminalUserId, const QString &run)
{
    QJsonObject handshake{{QStringLiteral("type"), QStringLiteral("handshake")},
                          {QStringLiteral("from"), WebSocketTaskBuilder(env).peerId()},
                          {QStringLiteral("role"), QStringLiteral("peer")},
                          {QStringLiteral("terminal_user_id"), terminalUserId},
                          {QStringLiteral("short_name"), env->shortAppName.value()},
                          {QStringLiteral("long_name"), env->longAppName.value()},
                          {QStringLiteral("terminal_name"), env->terminalConfig.value().terminal_name},
                          {QStringLiteral("version_name"), env->version.value()},
                          {QStringLiteral("version_code"), env->versionCode.value()}};
    // Left out rather than written empty; read() gives an empty run either way.
    if (!run.isEmpty())
        handshake.insert(QStringLiteral("run"), run);
    return handshake;
}

// Carries no terminal_user_id, so read() gives -1 for it at the other end.
QJsonObject PeerHandshake::clientHandshake(AppEnv *env)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("handshake")},
                       {QStringLiteral("from"), WebSocketTaskBuilder(env).peerId()},
                       {QStringLiteral("role"), QStringLiteral("client")},
                       {QStringLiteral("long_name"), env->longAppName.value()},
                       {QStringLiteral("terminal_name"), env->terminalConfig.value().terminal_name}};
}
