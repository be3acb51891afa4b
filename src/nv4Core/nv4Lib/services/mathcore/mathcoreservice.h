#pragma once

#include <QList>
#include <QString>

#include "bonusmath.h"
#include "discountreceiptitemviewmodel.h"
#include "discountreceiptviewmodel.h"
#include "entities/discount.h"
#include "entities/discountstep.h"
#include "entities/receiptitem.h"
#include "mathcoreinput.h"
#include "services/iservice.h"

class AppEnv;
class LogicService;

// The money maths of orders: the distribution of a discount over receipt
// items (DiscountDistributor), the discount percentage of a client, the bonus
// maths of a client's loyalty discount (BonusMath) and the two lists of the
// simple discounts in force now, published to QML.
//
// Every operation is a function of its arguments, of the environment's menu
// list model and, for clientDiscountPercent, of the database; they run on the
// caller's thread (normally a flow's pool thread) and take no locks. The two
// lists follow the environment's discount list model; their minute timers are
// not started, so they are filtered again when that model changes. The lists
// belong to the thread that creates the service.
class MathCoreService : public IService
{
    Q_OBJECT
    Q_PROPERTY(DiscountReceiptItemViewModel *discountReceiptItemViewModel READ
                   discountReceiptItemViewModel CONSTANT FINAL)
    Q_PROPERTY(DiscountReceiptViewModel *discountReceiptViewModel READ discountReceiptViewModel
                   CONSTANT FINAL)
public:
    // Neither env nor logic is owned; both must outlive the service.
    MathCoreService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~MathCoreService() override;

    DiscountReceiptItemViewModel *discountReceiptItemViewModel();
    DiscountReceiptViewModel *discountReceiptViewModel();

    // Spreads input.params over the items (see DiscountDistributor).
    MathCoreResult distributeDiscount(const MathCoreInput &input);

    // The discount percentage (times 100) of a client: the percent of the
    // client's discount when it is of type "client_simple" (active or not),
    // for a stepped one the percent of its step with the greatest up_amount
    // strictly below the client's total_spent (the discount's own percent
    // when no step lies below). 0 for an empty uuid, a missing client or a
    // missing discount or one of another type. Waits for three queries in
    // turn on the calling thread; a failed query's DBException passes on.
    int clientDiscountPercent(const QString &clientUuid);

    qint64 calculateBonusesForClient(const Discount &discount, const DiscountStep &step,
                                     const QList<ReceiptItem> &items);
    qint64 sumReplenishmentBonuses(const QList<ReceiptItem> &items);
    qint64 sumExpenseBonuses(const QList<ReceiptItem> &items);
    qint64 maxCanExpenseBonuses(const QList<ReceiptItem> &items, const Discount &discount);
    QList<ReceiptItem> accureReplenishmentBonus(const QList<ReceiptItem> &items,
                                                const Discount &discount,
                                                const DiscountStep &step, bool add);
    ExpenseBonusResult accureExpenseBonus(const QList<ReceiptItem> &items, qint64 amount,
                                          bool add);

public Q_SLOTS:
    // Nothing to start or stop.
    void run() override;
    void stop() override;

private:
    MenuLookup menuLookup() const;

    AppEnv *m_env = nullptr;
    LogicService *m_logic = nullptr;
    DiscountReceiptItemViewModel m_discountReceiptItemViewModel;
    DiscountReceiptViewModel m_discountReceiptViewModel;
};
