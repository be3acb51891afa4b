#include "fiscalkktservice.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>
#include <memory>

#include "appcore/appenv.h"
#include "entities/receiptfiscal.h"
#include "kkt/device/kktfamilies.h"
#include "kkt/shared/appexception.h"
#include "printkktreceipt.h"
#include "repos/entityrepo.h"
#include "selltask.h"
#include "services/kkt/kktabstractservice.h"
#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/handoff.h"
#include "shared/ownerlink.h"
#include "shared/textexcerpt.h"

namespace {

// What the register answered and the parser of its family.
struct FiscalSaleAnswer
{
    QJsonObject answer;
    QSharedPointer<IKktAnswereParser> parser;
};

QString fiscalFailureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (const KktPrintingShared::AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

} // namespace

FiscalKktService::FiscalKktService(AppEnv *env, Kkt::AbstractService *kktService,
                                   ICodeCheckService *codeCheckService, LogicService *logicService,
                                   QObject *parent)
    : IFiscalKktService(parent)
    , m_env(env)
    , m_kktService(kktService)
    , m_codeCheckService(codeCheckService)
    , m_logicService(logicService)
    , m_link(OwnerLink::of(this))
{
}

void FiscalKktService::run() {}
void FiscalKktService::stop() {}

void FiscalKktService::stampOperator(Kkt::PrintKktReceipt &document) const
{
    const User user = m_env ? m_env->user.value() : User();
    document.cashierName = QStringLiteral("%1 %2 %3").arg(user.lastname, user.firstname, user.patronymic).trimmed();
    document.cashierInn = user.inn;
}

QFuture<void> FiscalKktService::standardSell(Receipt receipt, QJsonObject args)
{
    auto document = QSharedPointer<Kkt::PrintKktReceipt>::create();
    stampOperator(*document);
    document->uuid = receipt.uuid;
    document->type = Receipt::TYPE_FULL;
    document->taxation = receipt.taxation;
    document->isCorrection = receipt.waiting_correction;
    document->print = args.value(QStringLiteral("type")).toBool(false);
    document->change = args.value(QStringLiteral("change")).toInteger(0);
    const QString rowType =
        receipt.waiting_correction ? ReceiptFiscal::TYPE_SELL_CORRECTION : ReceiptFiscal::TYPE_SELL;
    return sell(document, receipt.legal_entity_uuid, rowType, args);
}

QFuture<void> FiscalKktService::standardSellReturn(Receipt receipt, Receipt baseReceipt, QJsonObject args)
{
    const bool isCorrection = args.value(QStringLiteral("isCorrection")).toBool(false);
    auto document = QSharedPointer<Kkt::PrintKktReceipt>::create();
    stampOperator(*document);
    document->uuid = receipt.uuid;
    document->baseReceiptUuid = baseReceipt.uuid;
    document->type = Receipt::TYPE_RETURN;
    document->taxation = receipt.taxation;
    document->isCorrection = receipt.waiting_correction;
    if (m_env && m_env->pointConfig.value().is_print_order_number_on_fiscal)
        document->orderNumber = m_env->order.value().number;
    const QString rowType =
        isCorrection ? ReceiptFiscal::TYPE_SELL_RETURN_CORRECTION : ReceiptFiscal::TYPE_SELL_RETURN;
    return sell(document, receipt.legal_entity_uuid, rowType, args);
}

QFuture<void> FiscalKktService::sell(const QSharedPointer<Kkt::PrintKktReceipt> &document,
                                     const QString &legalEntityUuid, const QString &rowType, const QJsonObject &args)
{
    Kkt::AbstractService *kktService = m_kktService;
    AppEnv *env = m_env;
    const QString receiptUuid = document->uuid;
    const QString phone = args.value(QStringLiteral("phone")).toString();
    const QString email = args.value(QStringLiteral("email")).toString();

    // Assembly on the pool; then, on the register list's thread, the
    // register and its parser, and only then the task.
    QFuture<FiscalSaleAnswer> answered =
        chain(document->init())
            .then(kktService,
                  [kktService, document, legalEntityUuid, phone, email]() -> QFuture<FiscalSaleAnswer> {
                      Kkt::IDevice *device = kktService->kktByLegalEntity(legalEntityUuid);
                      QSharedPointer<IKktAnswereParser> parser;
                      if (device && device->isValid())
                          parser = QSharedPointer<IKktAnswereParser>(
                              Kkt::DeviceFamilies::parser(device->deviceType).release());
                      if (!parser)
                          throw NVException(NVException::KktNotSelected);
                      auto task = QSharedPointer<Kkt::SellTask>::create(Kkt::SellTask(*document));
                      task->clientPhone = phone;
                      task->clientEmail = email;
                      return chain(kktService->exec(legalEntityUuid, task))
                          .then(QtFuture::Launch::Sync, [parser](const QJsonObject &answer) {
                              return FiscalSaleAnswer{answer, parser};
                          });
                  })
            .unwrap();
    // When the receipt was read already, Qt may have run the chain right
    // here, and the callers' reference to the document may be the last one:
    // take what its reading wrote before they let it go.
    handOffTaken();

    // The row is written on the pool.
    const std::shared_ptr<OwnerLink> link = m_link;
    return chain(answered).then(QtFuture::Launch::Async, [env, link, receiptUuid, rowType](const FiscalSaleAnswer &sale) {
        // The caller reads what this writes (the log, the error) once the
        // future has finished.
        const auto handOff = handOffScope();
        const SellAnswerData data = sale.parser->sellAnswereParser(sale.answer);
        // Logged as an excerpt: a register's answer may be large.
        const QString answerText =
            TextExcerpt::of(QString::fromUtf8(QJsonDocument(sale.answer).toJson(QJsonDocument::Compact)));
        // No row without a document number and a real fiscal sign: an answer
        // without them says nothing of what the register did. Unless the
        // answer says that the register made that document and only its
        // sign could not be read: the row is stored with an empty sign
        // (ReceiptFiscal::isSignUnread), and the sale is not asked for again.
        const QString sign = data.fiscalSign.trimmed();
        const bool noSign = sign.isEmpty() || sign.count(QLatin1Char('0')) == sign.size();
        const bool signUnread = noSign && data.signUnread && data.documentNumber != 0;
        if ((noSign && !signUnread) || data.documentNumber == 0) {
            NV_LOG_CRITICAL("[KKT] op=" << rowType << " status=error reason=\"no fiscal data\" receipt="
                                        << receiptUuid << " answer=" << answerText);
            throw TextException(Kkt::IDevice::outcomeUnknownText(), QString());
        }

        ReceiptFiscal row;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        row.set_uuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
        row.set_receipt_uuid(receiptUuid);
        row.set_type(rowType);
        row.set_kkt_doc_number(data.documentNumber);
        row.set_kkt_doc_sign(signUnread ? QString() : data.fiscalSign);
        row.set_kkt_receipt_number(data.receiptNumber);
        row.set_kkt_total(std::llround(data.total));
        row.set_kkt_shift_number(data.shiftNumber);
        row.set_created_at(now);
        row.set_updated_at(now);
        try {
            EntityRepo::insert(row).waitForFinished();
        } catch (...) {
            NV_LOG_CRITICAL("[KKT] op=" << rowType << " status=error reason=insert receipt=" << receiptUuid
                                        << " error=" << fiscalFailureText(std::current_exception())
                                        << " answer=" << answerText);
            throw;
        }
        if (env)
            env->notifyTablesChanged<ReceiptFiscal>();
        if (row.isSignUnread()) {
            NV_LOG_WARNING("[KKT] op=" << rowType << " status=warning reason=sign-unread receipt=" << receiptUuid
                                       << " document=" << data.documentNumber << " answer=" << answerText);
            const QString text = tr("Чек пробит (документ %1), фискальный признак не прочитан").arg(data.documentNumber);
            link->post([link, text] {
                if (auto *self = qobject_cast<FiscalKktService *>(link->owner()))
                    emit self->push(PushWarning, text, true);
            });
        }
    });
}
