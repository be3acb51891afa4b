#pragma once

#include "flows/iflow.h"

class IPointService;

// "auth_domain": connects the terminal to its account on the back-office
// server. While the session knows no domain it asks the server to register
// the terminal in the given domain; once a domain is known it asks for an
// access token, and on success stores the domain in the `config` row
// "domain" and locks the session's domain, host and terminal uuid.
//
// A registration refused with code 1003 (already registered) makes the
// domain known (unless locked) and the command is run once more, which then
// asks for the token; a second 1003 is answered as an error, so the command
// never loops.
//
// Argument: "domain" ("" when missing or not a string), passed to the server
// as typed. Results:
//   token obtained                    [false]
//   token request failed              ["Не удалось подключиться к серверу.",
//                                      "Работа в режиме онлайн невозможна."]
//   registration accepted             ["Запрос на регистрацию отправлен"]
//   registration failed otherwise     [the error's message()]
class AuthDomainFlow : public IFlow
{
public:
    AuthDomainFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QFuture<QList<QJSValue>> requestToken();
    QFuture<QList<QJSValue>> requestRegistration();

    IPointService *m_pointService = nullptr;
    QString m_domain;
    bool m_repeated = false;
};
