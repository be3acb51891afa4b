#pragma once

// The surroundings of a fiscal sale for the tests of one register family
// through the fiscal service: a temporary database with the tables the sale
// reads and writes, legal entity 10 ("le-10"), the current user Петров Пётр
// (INN 7701), the register service and the fiscal service, one register row
// of the family, and the receipt "r1" of one 450-rouble line, paid in full.
//
//   fiscalsaletest::FiscalSale m_sale;
//   init():    QVERIFY(m_sale.start("k1", "Kassatka", "kassatka", {{"address", url}}));
//   cleanup(): m_sale.stop();

#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "kktlistsupport.h"
#include "receiptfixture.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "services/kkt/fiscalkktservice.h"
#include "services/kkt/kktservice.h"

namespace fiscalsaletest {

struct FiscalSale
{
    std::unique_ptr<testsupport::TempDatabase> db;
    std::unique_ptr<AppEnv> env;
    std::unique_ptr<Kkt::Service> kktService;
    std::unique_ptr<FiscalKktService> service;

    QSqlDatabase database() const { return db->db(); }

    // Builds everything, stores the register row (its settings `data`, for
    // legal entity 10) and waits until the register service lists it.
    // `paymentTypeId`: 1 cash, 2 cashless.
    bool start(const QString &uuid, const QString &name, const QString &type, const QJsonObject &data,
               int paymentTypeId = 1)
    {
        db = std::make_unique<testsupport::TempDatabase>();
        const QSqlDatabase d = database();
        if (!outboxtest::createTables(d, {"sync", "http_sync", "kkt", "kkt_task", "legal_entity"})
            || !receiptfixture::createTables(d) || !receiptfixture::paymentType(d, 1, "cash")
            || !receiptfixture::paymentType(d, 2, "cashless") || !receiptfixture::menu(d, 1, "Суп")
            || !testsupport::insertRow(d, "legal_entity", {{"id", 10}, {"uuid", "le-10"}, {"name", "ООО Первое"}}))
            return false;
        env = std::make_unique<AppEnv>();
        if (!testsupport::waitForFinished(env->legalEntityModel.update()))
            return false;
        User current;
        current.id = 1;
        current.lastname = QStringLiteral("Петров");
        current.firstname = QStringLiteral("Пётр");
        current.inn = QStringLiteral("7701");
        env->user.set(current);
        kktService = std::make_unique<Kkt::Service>(env.get());
        service = std::make_unique<FiscalKktService>(env.get(), kktService.get(), nullptr, nullptr);
        if (!kktlisttest::insertKktRow(d, uuid, name, QVariant(), type, data, 10, 0))
            return false;
        kktService->run();
        if (!QTest::qWaitFor([this] { return kktService->kktCount() == 1; }, 10000))
            return false;
        return receiptfixture::receipt(d, "r1") && receiptfixture::item(d, "i1", "r1", 1, 45000, 1, 45000, 1)
               && receiptfixture::payment(d, "p1", "r1", paymentTypeId, 45000);
    }

    // Takes everything down, the services first.
    void stop()
    {
        service.reset();
        kktService.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        env.reset();
        db.reset();
    }

    // The receipt "r1" of legal entity 10.
    static Receipt sale()
    {
        Receipt r;
        r.uuid = QStringLiteral("r1");
        r.legal_entity_uuid = QStringLiteral("le-10");
        r.taxation = QStringLiteral("osn");
        return r;
    }
};

} // namespace fiscalsaletest
