/*
 * Creates the command by name through FlowFactory and runs it against a real AppEnv, first with an
 * ENVService and then without one. Values passed as JSON arguments are read back from the
 * environment's variables, so the whole path from factory to stored setting is covered. Without
 * the service the run gives an error result and the environment keeps its values.
 */
#include <QSignalSpy>
#include <QTest>

#include "appcore/appenv.h"
#include "dbtestsupport.h"
#include "flows/flowcommands.h"
#include "flows/flowfactory.h"
#include "flows/flowresult.h"
#include "flows/secretmenuflow.h"
#include "services/env/envservice.h"

// "secret_menu" is a registered command that applies the hidden menu's
// values through the configuration service.
class TstSecretMenuFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void registeredAndLocalOnly();
    void appliesThroughConfigurationService();
    void withoutConfigurationService();
};

void TstSecretMenuFlow::registeredAndLocalOnly()
{
    dbtest::LogCapture capture;
    QVERIFY(FlowFactory::registeredNames().contains(QStringLiteral("secret_menu")));
    // Creation needs neither an environment nor services, since the flow is not run here.
    std::unique_ptr<IFlow> flow(FlowFactory::create(QStringLiteral("secret_menu"), nullptr, AppServices{}, {}));
    QVERIFY(dynamic_cast<SecretMenuFlow *>(flow.get()));
    QCOMPARE(flow->name(), QStringLiteral("secret_menu"));
    QVERIFY(dbtest::LogCapture::records().isEmpty());
    QVERIFY(!FlowCommands::peerMayRun(QStringLiteral("secret_menu")));
}

void TstSecretMenuFlow::appliesThroughConfigurationService()
{
    // The environment comes before the service that points to it, so it is destroyed after it.
    AppEnv env;
    ENVService service(&env);
    AppServices services;
    services.envService = &service;
    QSignalSpy https(&env.useHttps, &PrivateEnvVariable::changed);

    std::unique_ptr<IFlow> flow(FlowFactory::create(
        QStringLiteral("secret_menu"), &env, services,
        {{"useHttps", false}, {"useMockMode", true}, {"lvlPushLog", 1}}));
    // No event loop turns before the next check, so run() must complete synchronously.
    QFuture<QList<QJSValue>> future = flow->run();
    QVERIFY(future.isFinished());
    const FlowResult result = future.result();
    QVERIFY(!result.isError());
    QCOMPARE(result.errorMessage(), QString());
    QVERIFY(!env.useHttps.value());
    QVERIFY(env.useMockMode.value());
    QCOMPARE(env.logConfig.value().push_lvl, 1);
    QCOMPARE(https.count(), 1);
}

void TstSecretMenuFlow::withoutConfigurationService()
{
    AppEnv env;
    std::unique_ptr<IFlow> flow(
        FlowFactory::create(QStringLiteral("secret_menu"), &env, AppServices{}, {{"useHttps", false}}));
    const FlowResult result = flow->run().result();
    QVERIFY(result.isError());
    QCOMPARE(result.errorMessage(), QStringLiteral("Операция недоступна"));
    // useHttps starts as true, so this shows that the refused run wrote nothing.
    QVERIFY(env.useHttps.value());
}

QTEST_GUILESS_MAIN(TstSecretMenuFlow)
#include "tst_secretmenuflow.moc"
