/*
 * Decides whether a business action may proceed, purely from the values and loaders passed in;
 * nothing is kept between calls. Most rules are a chain of guards that ends in allowed(), so the
 * order of the guards decides which text the user sees when several conditions fail together.
 * Loaders sit as late in the chain as they can, so a cheap refusal costs no read. Removing and
 * editing an order share one walk over the receipts, while paying runs the marking code check on
 * the items of unpaid receipts and merges the reasons into one text.
 */
#include "businessrules.h"

#include "services/env/terminalconfig.h"

#include <QCoreApplication>
#include <QHash>

namespace {
// The class is no QObject, so the context is named by hand. Without a matching translation Qt
// returns the source text itself.
QString tr(const char *text)
{
    return QCoreApplication::translate("BusinessAccessService", text);
}

// Compared with shift and transaction times, which must therefore be in seconds.
const qint64 secondsPerDay = 86400;
} // namespace

BusinessRules::Result BusinessRules::allowed()
{
    return {tr(""), true};
}

// The literal is both the lookup key and the fallback, so rewording it at a call site drops its
// translation until the translation files follow.
BusinessRules::Result BusinessRules::refused(const char *text)
{
    return {tr(text), false};
}

BusinessRules::Result BusinessRules::openShift(const TermianlConfig &terminal, const Shift &general)
{
    if (!terminal.is_master)
        return refused("Открывать смену можно только на главном терминале");
    if (general.isOpened())
        return refused("Общая смена уже открыта");
    return allowed();
}

BusinessRules::Result BusinessRules::closeShift(const TermianlConfig &terminal,
                                                const Loader<QStringList> &ordersWithUnpaidReceipts,
                                                const Loader<QStringList> &unpaidOrders)
{
    if (!terminal.is_master)
        return refused("Закрывать смену можно только на главном терминале");
    // The second loader runs only when this list is empty, so an order that appears only among the
    // unpaid ones is not named while any unpaid receipt remains.
    const QStringList withReceipts = ordersWithUnpaidReceipts();
    if (!withReceipts.isEmpty())
        return {QStringLiteral("Не оплачены чеки в заказах: %1").arg(withReceipts.join(QStringLiteral(", "))),
                false};
    const QStringList unpaid = unpaidOrders();
    if (!unpaid.isEmpty())
        return {QStringLiteral("Не закрыты заказы: %1").arg(unpaid.join(QStringLiteral(", "))), false};
    return {QString(), true};
}

BusinessRules::Result BusinessRules::openPersonalShift(const Shift &general, const Shift &personal)
{
    if (!general.isOpened())
        return refused("Общая смена еще не открыта");
    if (personal.isOpened())
        return refused("Личная смена уже открыта");
    return allowed();
}

BusinessRules::Result BusinessRules::closePersonalShift(const Shift &personal)
{
    if (!personal.isOpened())
        return refused("Личная смена еще не открыта");
    return allowed();
}

BusinessRules::Result BusinessRules::createOrder(const Shift &general)
{
    // Tested before isOpened() so that a closed shift gets its own text; a shift with no closing
    // time that is still not open falls through to the next one.
    if (general.closed_at != 0)
        return refused("Смена закрыта");
    if (!general.isOpened())
        return refused("Общая смена еще не открыта");
    return allowed();
}

BusinessRules::Result BusinessRules::createTransaction(const TermianlConfig &terminal,
                                                       const Shift &general, qint64 processedAt,
                                                       bool isFiscal)
{
    if (isFiscal && !terminal.is_master)
        return refused("Проводить фискальные транзакции можно только на главном терминале");
    if (!general.isOpened())
        return refused("Общая смена еще не открыта");
    // With a shift opened at 1000, a time of 999 is refused here, 1000 and 87400 pass, and 87401
    // is refused by the next check.
    if (processedAt < general.created_at)
        return refused("Нельзя провести транзакцию раньше открытия смены");
    if (processedAt > general.created_at + secondsPerDay)
        return refused("Смена превысила 24 часа. Транзакция невозможна.");
    return allowed();
}

// One receipt that is not deleted and has neither a sum nor a percent discount refuses the whole
// list, even if others have one. An empty list is allowed.
BusinessRules::Result BusinessRules::undoDiscountReceipt(const QList<Receipt> &receipts)
{
    for (const Receipt &receipt : receipts) {
        if (receipt.discount_base_sum == 0 && receipt.discount_base_percent == 0
            && receipt.deleted_at == 0)
            return refused("Скидка отсутствует");
    }
    return allowed();
}

BusinessRules::Result BusinessRules::undoDiscountItem(const ReceiptItem &item)
{
    if (item.uuid.isEmpty())
        return refused("Невалидная позиция");
    if (item.discount_amount == 0)
        return refused("Скидка отсутствует");
    return allowed();
}

BusinessRules::Result BusinessRules::applyReadyDiscount(bool inSchedule)
{
    if (!inSchedule)
        return refused("Срок действия скидки истек");
    return allowed();
}

BusinessRules::Result BusinessRules::createClient(const QJsonObject &client,
                                                  const QList<Client> &clients)
{
    // A key that is absent or holds no string reads as an empty text, which is why the email and
    // card checks below test for emptiness first.
    const auto text = [&client](const char *key) {
        return client.value(QLatin1String(key)).toString();
    };
    const QString firstName = text("firstName");
    const QString lastName = text("lastName");
    const QString phone = text("phone");
    const QString email = text("email");
    const QString cardNumber = text("cardNumber");
    const QString bornDate = text("bornDate");
    const QString uuid = text("uuid");
    const QChar lineFeed(u'\n');

    for (const Client &other : clients) {
        if (other.uuid == uuid)
            continue;
        // Collects every clash with this one stored client, one per line. The loop returns at the
        // first client that clashes, so clashes with later clients are not reported.
        QString reasons;
        if (other.firstname == firstName && other.lastname == lastName
            && other.date_birth == bornDate)
            reasons += tr("Данный клиент зарегистрирован.") + lineFeed;
        if (other.phone_number == phone)
            reasons += tr("Данный номер телефона занят.") + lineFeed;
        // Letter case is ignored for emails, whereas card numbers must match exactly.
        if (!email.isEmpty() && email.toLower() == other.email.toLower())
            reasons += tr("Данный email занят.") + lineFeed;
        if (!cardNumber.isEmpty() && cardNumber == other.card_number)
            reasons += tr("Данный номер карты занят.") + lineFeed;
        if (!reasons.isEmpty())
            return {reasons, false};
    }
    return allowed();
}

// Items not in work use up the count in list order until nothing remains. With count 3 and
// quantities 1 (free), 2 (in work) and 2 (free), the remainder goes 3, 2, 2, 0 and the removal is
// allowed.
BusinessRules::Result BusinessRules::deleteWithoutReason(const QList<ReceiptItem> &items, int count)
{
    if (items.isEmpty())
        return refused("Позиция в работе, нужно указать причину");
    qint64 remaining = count;
    // Nothing is left to remove, so an item in work at the head does not demand a reason. Without
    // this, a list wholly in work would be refused even for a count of 0.
    if (items.first().in_work && remaining <= 0)
        return allowed();
    for (const ReceiptItem &item : items) {
        if (item.in_work)
            continue;
        // Computed as a real number and cut toward zero.
        remaining = static_cast<qint64>(double(remaining) - item.quantity);
        // The cut can end the walk early: count 2 less a quantity of 1.2 leaves 0.8, which becomes
        // 0 and is allowed.
        if (remaining <= 0)
            return allowed();
    }
    return refused("Позиция в работе, нужно указать причину");
}

// The first paid or printed receipt in list order gives the answer, and paid wins when one receipt
// is both. No receipts means nothing blocks.
BusinessRules::Result BusinessRules::checkReceiptsOpen(const QList<Receipt> &receipts)
{
    for (const Receipt &receipt : receipts) {
        if (receipt.is_paid)
            return refused("Заказ частично оплачен");
        if (receipt.is_printed)
            return refused("В заказе чек ожидает подтверждения");
    }
    return allowed();
}

BusinessRules::Result BusinessRules::removeOrder(const Shift &general, const Loader<Order> &order,
                                                 const Loader<QList<ReceiptItem>> &items,
                                                 const Loader<QList<Receipt>> &receipts)
{
    if (general.closed_at != 0)
        return refused("Смена закрыта");
    // Loaded once and kept, so both checks below judge the same copy of the order.
    const Order found = order();
    if (found.uuid.isEmpty())
        return refused("Невалидный заказ");
    if (found.is_paid)
        return refused("Заказ оплачен");
    // Any remaining item refuses before the receipts are loaded.
    if (!items().isEmpty())
        return refused("Сначала удалите позиции из заказа");
    return checkReceiptsOpen(receipts());
}

BusinessRules::Result BusinessRules::editOrder(const Shift &general, const Loader<Order> &order,
                                               const Loader<QList<Receipt>> &receipts)
{
    // Looks only at the closing time, so a shift without one passes even if isOpened() would be
    // false.
    if (general.closed_at != 0)
        return refused("Смена закрыта");
    const Order found = order();
    // Every flow asks with the selected order; without one nothing is edited.
    if (found.uuid.isEmpty())
        return refused("Невалидный заказ");
    if (found.is_paid)
        return refused("Заказ оплачен");
    return checkReceiptsOpen(receipts());
}

BusinessRules::Result BusinessRules::printPredcheck(const Order &order)
{
    if (order.is_printed_predcheck)
        return refused("Предчек распечатан");
    return allowed();
}

BusinessRules::Result BusinessRules::editAfterCorrection(const QList<Receipt> &receipts)
{
    for (const Receipt &receipt : receipts) {
        // A receipt waiting for correction stops blocking once it is paid.
        if (receipt.waiting_correction && !receipt.is_paid)
            return refused("В заказе чек ожидает коррекции");
    }
    return allowed();
}

BusinessRules::Result BusinessRules::payOrder(const QList<Receipt> &receipts,
                                              const QList<ReceiptItem> &items,
                                              const QString &markcodeMode)
{
    // Lets each item find its receipt's paid state without searching the list again.
    QHash<QString, bool> paidByReceipt;
    for (const Receipt &receipt : receipts)
        paidByReceipt.insert(receipt.uuid, receipt.is_paid);

    QStringList reasons;
    for (const ReceiptItem &item : items) {
        const auto paid = paidByReceipt.constFind(item.receipt_uuid);
        // Items of paid receipts, and items whose receipt is not in the list, do not take part in
        // the marking check.
        if (paid == paidByReceipt.cend() || paid.value())
            continue;
        const auto [ok, reason] = isSeccuseMarkcode(item, markcodeMode);
        // Several items often fail for the same reason; each text is kept once, in the order first
        // met.
        if (!ok && !reasons.contains(reason))
            reasons.append(reason);
    }

    const bool anyOpen = std::any_of(receipts.cbegin(), receipts.cend(), [](const Receipt &r) {
        return r.deleted_at == 0 && !r.is_paid;
    });
    // Takes precedence over the marking reasons gathered above, which are then dropped. An empty
    // receipt list ends here too.
    if (!anyOpen)
        return refused("Заказ уже оплачен!");
    if (!reasons.isEmpty())
        return {tr("Маркировка не прошла проверку: ") + reasons.join(QStringLiteral(", ")), false};
    return allowed();
}

// The flag comes first here, the reverse of Result, so the two pairs cannot be swapped. The checks
// run from the mode-independent ones to the mode's own table of status combinations.
QPair<bool, QString> BusinessRules::isSeccuseMarkcode(const ReceiptItem &item, const QString &mode)
{
    using Rr = ReceiptItemRrStatus;
    using Lm = ReceiptItemLmchzStatus;
    using Oi = ReceiptItemOismStatus;
    using Ts = ReceiptItemTsPiotStatus;

    const QString &rr = item.rr_status;
    const QString &lm = item.lmchz_status;
    const QString &oi = item.oism_status;
    const QString &ts = item.tspiot_status;

    const QPair<bool, QString> ok{true, QString()};
    const auto blocked = [] { return QPair<bool, QString>{false, tr("есть заблокированные товары")}; };
    const auto failed = [] {
        return QPair<bool, QString>{false, tr("есть товары не прошедшие проверку")};
    };
    const auto unknown = [] { return QPair<bool, QString>{false, tr("неизвестный статус")}; };

    // An item without a marking code passes in every mode, even an unrecognised one.
    if (item.markcode.isEmpty())
        return ok;
    if (mode == QLatin1String("none"))
        return ok;
    // Tested before the pending statuses, so an item that is both blocked and pending is reported
    // as blocked.
    if (rr == Rr::BLOCKED_STATUS || ts == Ts::BLOCKED_STATUS)
        return blocked();
    if (rr == Rr::PENDING_STATUS || lm == Lm::PENDING_STATUS || oi == Oi::PENDING_STATUS)
        return {false, tr("есть товары ожидающие проверку")};

    // Permissive: only the combinations listed here fail, and whatever else gets this far passes.
    if (mode == QLatin1String("basic")) {
        if ((rr == Rr::ERROR_STATUS && lm == Lm::CANCEL_STATUS && oi == Oi::SUCCESS_STATUS)
            || lm == Lm::BLOCKED_STATUS || lm == Lm::ERROR_STATUS)
            return failed();
        return ok;
    }

    // The opposite of basic: only listed combinations get a definite answer, and the rest end as
    // an unknown status.
    if (mode == QLatin1String("strict")) {
        const bool rrSuccessLmCancel = rr == Rr::SUCCESS_STATUS && lm == Lm::CANCEL_STATUS;
        const bool rrErrorLmSuccess = rr == Rr::ERROR_STATUS && lm == Lm::SUCCESS_STATUS;
        const bool rrCancelLmSuccess = rr == Rr::CANCEL_STATUS && lm == Lm::SUCCESS_STATUS;
        // In these three combinations the oi status decides. For example, an rr error with lm
        // success passes on oi success, is blocked on oi decision, and is unknown otherwise.
        if (rrSuccessLmCancel || rrErrorLmSuccess || rrCancelLmSuccess) {
            if (oi == Oi::SUCCESS_STATUS)
                return ok;
            if (oi == Oi::DECISION_STATUS)
                return blocked();
            return unknown();
        }
        if (rr == Rr::ERROR_STATUS && lm == Lm::CANCEL_STATUS && oi == Oi::SUCCESS_STATUS)
            return failed();
        if (rr == Rr::CANCEL_STATUS
            && (lm == Lm::ERROR_STATUS || lm == Lm::CANCEL_STATUS || lm == Lm::BLOCKED_STATUS))
            return failed();
        return unknown();
    }
    // Reached only with a mode other than the three known ones, so a mistyped mode refuses marked
    // items instead of letting them through.
    return unknown();
}
