// The demo kitchen's back-office stand-in on 127.0.0.1 and an application
// core against it: the domain login, the first synchronisation (the
// generated kitchen and the configuration that switches the peer network
// off), the PIN, a dish's status uploaded, and an added order arriving.

#include <QSignalSpy>
#include <QTest>

#include <QScopeGuard>

#include "appcore/appcore.h"
#include "dbtestsupport.h"
#include "dispatchsupport.h"
#include "httptestsupport.h"
#include "kitchenstandin.h"
#include "services/syncdb/localsyncconfig.h"
#include "shared/asyncsqlquery.h"

class TstKitchenStandIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Nevtora"));
        QCoreApplication::setApplicationName(QStringLiteral("Nevtora Kitchen"));
    }

    void terminalAgainstTheStandIn()
    {
        dbtest::DataFolder folder;
        demo::KitchenStandIn standIn({});
        QVERIFY(standIn.isListening());
        AppCore core(nullptr, std::make_shared<dbtest::RecordingPresenter>());
        // Whatever the end, the core's work in flight ends before the core.
        const auto settle = qScopeGuard([] {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        });
        AppEnv &env = *core.env();
        env.useHttps.set(false);
        env.host.set(standIn.host());
        // The served configuration switches the peer network off too; the
        // test never lets it start meanwhile.
        env.localSyncConfig.set(LocalSyncConfig(QJsonObject{{"type", ""}}));

        // The domain login: registration refused as already registered,
        // then the token.
        const dispatchtest::Outcome login =
            dispatchtest::dispatch(core, QStringLiteral("auth_domain"), {{"domain", standIn.domain()}});
        QVERIFY2(login.ok(), qPrintable(login.message));
        QVERIFY2(!login.result.isError(), qPrintable(login.result.errorMessage()));
        QVERIFY(standIn.server().count("POST", "/terminal/v1/oauth/token") >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(env.isOnline.value(), 15000);

        // The first synchronisation brings the kitchen and the configuration.
        const auto count = [](const char *table) {
            return AsyncSQLQuery::exec(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(QLatin1String(table)))
                .result().scalar()
                .toInt();
        };
        QTRY_VERIFY_WITH_TIMEOUT(count("receipt_item") > 0 && count("user_general") > 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            AsyncSQLQuery::exec(QStringLiteral("SELECT value FROM config WHERE key = 'local-sync-config'"))
                    .result().scalar()
                    .toString()
                == QLatin1String(R"({"type":""})"),
            15000);
        QCOMPARE(env.localSyncConfig.value().type, QString());
        QTRY_COMPARE_WITH_TIMEOUT(env.syncConfig.value().http_sync_ms, 3000, 15000);
        QCOMPARE(count("order"), 24);
        QTRY_VERIFY_WITH_TIMEOUT(env.userModel.rowCount() > 0, 15000);
        // The point's legal entity, which a fiscal register is added for.
        QTRY_COMPARE_WITH_TIMEOUT(env.legalEntityModel.rowCount(), 1, 15000);
        QCOMPARE(env.legalEntityModel.rows().first().name, QStringLiteral("ООО «Демо-кафе»"));

        // The cook signs in with the PIN and puts a dish to work: the change
        // reaches the stand-in.
        const dispatchtest::Outcome pin =
            dispatchtest::dispatch(core, QStringLiteral("auth_pin_code"), {{"code", standIn.pin()}});
        QVERIFY2(pin.ok(), qPrintable(pin.message));
        QVERIFY2(!pin.result.isError(), qPrintable(pin.result.errorMessage()));
        const kitchenbench::OpenDish dish = standIn.openDishes().first();
        const dispatchtest::Outcome status = dispatchtest::dispatch(
            core, QStringLiteral("receipt_item_status"),
            {{"uuid", dish.uuid}, {"receipt_uuid", dish.receiptUuid}, {"menu_id", dish.menuId}});
        QVERIFY2(status.ok(), qPrintable(status.message));
        QVERIFY2(!status.result.isError(), qPrintable(status.result.errorMessage()));
        const auto uploaded = [&] {
            for (const QJsonObject &row : standIn.uploads()) {
                const QJsonObject fields = row.value("fields").toObject();
                if (row.value("table").toString() == QLatin1String("receipt_item")
                    && fields.value("uuid").toString() == dish.uuid)
                    return fields.value("status").toString();
            }
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!uploaded().isEmpty(), 20000);
        QVERIFY(uploaded() != QLatin1String("pending"));

        // An order added at the stand-in arrives with a later cycle.
        standIn.addOrder();
        QTRY_COMPARE_WITH_TIMEOUT(count("order"), 25, 20000);
    }
};

QTEST_MAIN(TstKitchenStandIn)
#include "tst_kitchenstandin.moc"
