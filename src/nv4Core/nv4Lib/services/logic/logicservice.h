#pragma once

#include <QString>

#include <atomic>

#include "appcore/envvariable.h"
#include "entities/shift.h"
#include "services/iservice.h"

#include "clientlogic.h"
#include "departmentlogic.h"
#include "discountlogic.h"
#include "discountsteplogic.h"
#include "kegactionlogic.h"
#include "keglogic.h"
#include "menulogic.h"
#include "nomenclaturelogic.h"
#include "orderlogic.h"
#include "orderstatuslogic.h"
#include "paymenttypelogic.h"
#include "receiptitemlogic.h"
#include "receiptitemstatusatllogic.h"
#include "receiptlogic.h"
#include "receiptpaymentlogic.h"
#include "recipechangelogic.h"
#include "recipechangetologic.h"
#include "recipelogic.h"
#include "shiftlogic.h"
#include "tablebookinglogic.h"
#include "tablelogic.h"
#include "taplogic.h"

class AppEnv;

// The read side of the business logic. Flows and services take from it a
// small query object bound to one key (an order uuid, a menu id, ...) and
// call one of its methods; each method runs one statement and answers with a
// future (see logicquery.h). The factory methods run no query, keep nothing
// and may be called on any thread.
class LogicService : public IService
{
    Q_OBJECT
public:
    // shift("") reads the general shift of `env` (not owned; it must outlive
    // the service). Without an environment no general shift is set.
    explicit LogicService(AppEnv *env = nullptr, QObject *parent = nullptr);
    ~LogicService() override = default;

    // The variable that shift("") reads the general shift from (the
    // environment's generalShift unless replaced; null: none). shift("")
    // takes a copy of its value under the variable's own lock, so it may be
    // called on any thread while the GUI thread changes the shift.
    void setGeneralShift(const EnvVariable<Shift> *variable);

    OrderLogic order(const QString &uuid) const;
    ReceiptLogic receipt(const QString &uuid) const;
    ReceiptItemLogic receiptItem(const QString &uuid) const;
    KegLogic keg(const QString &uuid) const;
    KegActionLogic kegAction(const QString &uuid) const;
    MenuLogic menu(int id) const;
    // Bound to the uuid given, also when it is empty.
    ShiftLogic personalShift(const QString &uuid) const;
    // Bound to the uuid given or, when it is empty, to the uuid of the
    // general shift that the environment holds at the moment of the call
    // (the empty text when there is none).
    ShiftLogic shift(const QString &uuid) const;
    ReceiptPaymentLogic receiptPayment(const QString &uuid) const;
    OrderStatusLogic orderStatus(const QString &name) const;
    RecipeChangeLogic recipeChange(const QString &uuid) const;
    ClientLogic client(const QString &uuid) const;
    NomenclatureLogic nomenclature(int id) const;
    RecipeLogic recipe(int id) const;
    PaymentTypeLogic paymentType(int id) const;
    DepartmentLogic department(int id) const;
    // Bound to the id of a modifier option (a `recipe_change_to` row).
    RecipeChangeToLogic recipeChangeTo(int id) const;
    DiscountLogic discount(int id) const;
    DiscountStepLogic discountStep(int id) const;
    TableBookingLogic tableBooking(const QString &uuid) const;
    TableLogic table(const QString &uuid) const;
    // Bound to the uuid of a status-time record, or of a receipt item for
    // ReceiptItemStatusAtlLogic::lastByReceiptItem().
    ReceiptItemStatusAtlLogic receiptItemStatusAt(const QString &uuid) const;
    // Bound to a tap id given as text.
    TapLogic tap(QString id) const;

    AppEnv *env() const { return m_env; }

public Q_SLOTS:
    // The service needs no start and holds nothing to release.
    void run() override;
    void stop() override;

private:
    AppEnv *m_env = nullptr;
    std::atomic<const EnvVariable<Shift> *> m_generalShift{nullptr};
};
