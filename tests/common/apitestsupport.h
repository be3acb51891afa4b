#pragma once

// The REST client signed in at the back-office test server: plain HTTP to
// 127.0.0.1, a token taken, the request log emptied.

#include <QJsonObject>

#include "httptestsupport.h"
#include "testsupport.h"

#include "services/nvapi.h"

namespace apitest {

inline bool signIn(NVAPI *api, httptest::HttpServer *server)
{
    api->useHttps(false);
    api->setHost(server->host());
    server->route("POST", "/terminal/v1/oauth/token",
                  httptest::Reply::json(200, QJsonObject{{"access_token", "A"},
                                                         {"refresh_token", "R"},
                                                         {"expires_in", 3600}}));
    QFuture<QJsonObject> token = api->requestToken(httptest::HttpServer::domain(), QStringLiteral("fp"));
    if (!testsupport::waitForFinished(token))
        return false;
    try {
        token.waitForFinished();
    } catch (...) {
        return false;
    }
    server->requests.clear();
    return true;
}

} // namespace apitest
