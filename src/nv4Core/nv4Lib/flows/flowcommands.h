#pragma once

#include <QList>
#include <QString>

// One command of the system: its name, the class of the flow that carries it
// out, and whether another terminal (a peer or a waiter device) may ask this
// terminal to run it.
struct FlowCommand
{
    QString name;
    QString flowClass; // empty where the command is not carried out by a flow class of its own
    bool fromPeers = false;
};

// The command table. It is the allow-list of commands from other terminals:
// dispatch runs a command that arrives from a peer or device only when
// peerMayRun() answers true, and answers the peer with an error otherwise.
class FlowCommands
{
public:
    // Every command of the system, in table order.
    static const QList<FlowCommand> &all();

    // The entry of a command, or null for a name that is not in the table.
    static const FlowCommand *find(const QString &name);

    // True only for a command of the table marked as reachable from peers that
    // is not one of the commands never run for a peer.
    static bool peerMayRun(const QString &name);

    // Commands that are never run for another terminal, whatever the table
    // says: database removal, hard order removal, every "auth_*" login, user
    // initialisation, logout and the hidden service menu.
    static bool neverForPeers(const QString &name);
};
