#include "websocketpeer.h"

WebSocketPeer::WebSocketPeer(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(parent)
    , m_env(env)
    , m_logic(logic)
{
}

bool WebSocketPeer::isConnect() const
{
    return false;
}

void WebSocketPeer::run() {}

void WebSocketPeer::stop() {}
