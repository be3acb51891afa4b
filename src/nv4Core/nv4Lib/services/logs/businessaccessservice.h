#pragma once

#include "businessrules.h"
#include "services/iservice.h"

#include <QHash>
#include <QJSValue>
#include <QVariant>

class AppEnv;
class LogicService;

// Answers the command flows whether a business action may be done now:
// permission (an empty text and true) or a Russian refusal text (and false)
// that the flow returns as its error. The rules read the session (shifts,
// selected order, terminal and point configuration) and, through the logic
// service, the database; a rule that reads the database waits for it on the
// calling thread (the flows call from their pool thread).
class BusinessAccessService : public IService
{
    Q_OBJECT
public:
    enum Action {
        OpenShift = 0,
        CloseShift = 1,
        CreateTransaction = 2,
        OpenPersonalShift = 3,
        ClosePersonalShift = 4,
        RemoveOrder = 5,
        EditOrder = 6,
        PrintedPredcheck = 7,
        EditAfterCorrection = 8,
        CreateOrder = 9,
        PayOrder = 10,
        CreateClient = 11,
        UndoDiscountReceipt = 12,
        UndoDiscountItem = 13,
        NeedDeletedReasonForReceiptItem = 14,
        ApplyReadyDiscount = 15,
    };
    Q_ENUM(Action)

    using Result = BusinessRules::Result;

    BusinessAccessService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);

    // Runs the action's rule with its argument: a JSON object (or map) for
    // create_transaction ("processed_at", "is_fiscal"), client creation,
    // need_deleted_reason_for_receipt_item ("item_uuids", "count") and
    // apply_ready_discount; a uuid text for the order and item rules; nothing
    // for the others. An action outside the table answers "Неизвестное
    // действие".
    Result can(Action action, const QVariant &argument = QVariant()) const;

    Result isCanOpenShift() const;
    Result isCanCloseShift() const;
    Result isCanCreateTransaction(qint64 processedAt, bool isFiscal) const;
    Result isCanOpenPersonalShift() const;
    Result isCanClosePersonalShift() const;
    Result isCanCreateOrder() const;
    Result isCanUndoDiscountReceipt() const;
    Result isCanUndoDiscountItem(const QString &uuid) const;
    Result isCanApplyReadyDiscount(const QJsonObject &discount) const;
    Result isCanCreateClient(const QJsonObject &client) const;
    Result isCanDeleteWithoutReason(const QJsonArray &itemUuids, int count) const;
    Result isCanRemoveOrder(const QString &uuid) const;
    Result isCanEditOrder(const QString &uuid) const;
    Result isCanPrintPredcheck(const QString &uuid) const;
    Result isCanEditAfterCorrection(const QString &uuid) const;
    Result isCanPayOrder() const;
    static QPair<bool, QString> isSeccuseMarkcode(const ReceiptItem &item, const QString &mode);

    // The action of a name of the action table, if it has one.
    std::optional<Action> actionByName(const QString &name) const;

public Q_SLOTS:
    void run() override;
    void stop() override;
    // For script callers: runs the named action without an argument and
    // calls `cb` with false when it is allowed, with the refusal text when
    // not. A name outside the table answers "Неизвестное действие".
    void can(QString action, QJSValue cb);
    // The same check; true when allowed (false for a name outside the table).
    bool accessTo(QString action);

private:
    // The selected order, or the order read by uuid when a uuid other than
    // the selected order's is given.
    Order orderFor(const QString &uuid) const;
    QList<Receipt> receiptsOf(const Order &order) const;
    QList<ReceiptItem> itemsOf(const Order &order) const;

    AppEnv *m_env;
    LogicService *m_logic;
    QHash<QString, Action> m_actions;
};
