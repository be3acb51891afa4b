#pragma once

#include "services/kkt/ifiscalkktservice.h"

#include <QString>

#include <memory>

class OwnerLink;

class AppEnv;
class ICodeCheckService;
class LogicService;

namespace Kkt {
class AbstractService;
class PrintKktReceipt;
}

// Fiscal sale and return receipts: the receipt is assembled on the pool, the
// register and its answer parser are found on the register list's thread
// before anything is sent (none: "ККТ не выбран", nothing sent), one sale
// task goes to the register, and when it answers the fiscal data is stored
// on the pool as one `receipt_fiscal` row. No thread waits for the register.
//
// Never fiscalise twice: nothing is resent; each call is one sale. The
// register's data is never dropped silently: an answer without fiscal sign
// or document number stores nothing, is logged whole and fails the call as
// an unknown outcome; an insert that fails after the sale fails the call and
// logs the answer. A document the register made whose sign could not be
// read back (the answer says so) is stored with its number and an empty
// sign, and the cashier is told by a warning push; the call succeeds, so
// nothing asks for the sale again.
class FiscalKktService : public IFiscalKktService
{
    Q_OBJECT
public:
    FiscalKktService(AppEnv *env, Kkt::AbstractService *kktService, ICodeCheckService *codeCheckService,
                     LogicService *logicService, QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
    QFuture<void> standardSell(Receipt receipt, QJsonObject args) override;
    QFuture<void> standardSellReturn(Receipt receipt, Receipt baseReceipt, QJsonObject args) override;

private:
    // Assembles, sends and records one receipt; `rowType` is the stored
    // row's type.
    QFuture<void> sell(const QSharedPointer<Kkt::PrintKktReceipt> &document, const QString &legalEntityUuid,
                       const QString &rowType, const QJsonObject &args);
    // "Lastname Firstname Patronymic" and INN of the current user.
    void stampOperator(Kkt::PrintKktReceipt &document) const;

    AppEnv *m_env;
    Kkt::AbstractService *m_kktService;
    ICodeCheckService *m_codeCheckService;
    LogicService *m_logicService;
    // The way back to this service from the pool (the warning push).
    std::shared_ptr<OwnerLink> m_link;
};
