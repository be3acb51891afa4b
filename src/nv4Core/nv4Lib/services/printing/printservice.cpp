/*
 * Sends documents to the printers and turns the outcome into exceptions, log lines, on-screen
 * messages and script callbacks. run() installs the barcode renderer, gives the list its user id
 * and loads it; stop() takes the renderer back. print() and the slip go through printExcept(),
 * which moves the routing to the list's thread and answers with the printers that printed. The
 * settings methods share one form, m_settings: add() clears it, edit() fills it from a printer and
 * save() stores it. Errors come in two exception families, so the chains that report them carry a
 * handler for each.
 */
#include "printservice.h"

#include <QPromise>
#include <QThread>

#include <typeinfo>

#include "appcore/appenv.h"
#include "kkt/printing/barcoderenderer.h"
#include "kkt/printing/iprinterdevice.h"
#include "kkt/shared/appexception.h"
#include "services/kkt/kktservice.h"
#include "services/kkt/repeater.h"
#include "services/logs/logger.h"
#include "services/printing/documents/printtestdocument.h"
#include "services/printing/qzxingbarcoderenderer.h"
#include "shared/appexception.h"
#include "shared/handoff.h"
#include "shared/ownerlink.h"

namespace {

// The callback is optional: a value that is not a function is ignored.
void printServiceCallBack(const QJSValue &cb, const QJSValueList &args)
{
    if (cb.isCallable())
        cb.call(args);
}

template<typename T>
QFuture<T> printServiceReady(const T &value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

FutureChain<void> printServiceDone()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

} // namespace

namespace Printing {

PrintService::PrintService(AppEnv *env, Kkt::Service *kkt, QObject *parent)
    : IPrintService(parent)
    , m_env(env)
    , m_kkt(kkt)
    , m_factory(env ? &env->syncModel : nullptr, kkt ? kkt->getKktFactory() : nullptr, this)
    , m_settings(env ? &env->departmentModel : nullptr, kkt ? kkt->getKktFactory() : nullptr)
{
}

PrintService::~PrintService() = default;

void PrintService::run()
{
    // A renderer registered earlier is kept, and stop() then leaves it in place.
    if (!BarcodeRendererRegistry::renderer()) {
        m_renderer = new QZXingBarcodeRenderer;
        BarcodeRendererRegistry::setRenderer(m_renderer);
    }
    // The id has to be set before the load below, which selects the rows by it.
    if (m_env)
        m_factory.setTerminalUserId(m_env->terminalConfig.value().user_id);
    PrintFactory *factory = &m_factory;
    // The future is not returned, so a failed load is made known only by the log and the on-screen
    // message.
    onFailedOn(this, onFailedOn(this, Repeater::repeat<void, DBException>([factory] { return factory->update(); }, 5, 10), [this](const AppException &e) {
                      NV_LOG_CRITICAL("[PRINT] op=run status=error msg=" << e.message() << " desc=" << e.description());
                      emit push(PushSuccess, tr("Неудалось прочесть настройки принтеров: %1").arg(e.message()), false);
                  }), [this](const KktPrintingShared::AppException &e) {
            NV_LOG_CRITICAL("[PRINT] op=run status=error msg=" << e.message() << " desc=" << e.description());
            emit push(PushSuccess, tr("Неудалось прочесть настройки принтеров: %1").arg(e.message()), false);
        });
}

void PrintService::stop()
{
    // Only the renderer this service installed: another one belongs to
    // whoever registered it.
    if (m_renderer && BarcodeRendererRegistry::renderer() == m_renderer)
        BarcodeRendererRegistry::setRenderer(nullptr);
    // Deleted after it has left the registry, which would otherwise point at freed memory.
    delete m_renderer;
    m_renderer = nullptr;
}

// Carries both lists, so that a caller can name the failed printers and, on a retry, skip those
// that printed.
PrintFailedException::PrintFailedException(const QList<PrinterFailure> &failures, const QString &description,
                                           const QStringList &printed)
    : TextException(PrintService::tr("Не удалось напечатать документ"), description)
    , m_failures(failures)
    , m_printed(printed)
{
}

// Makes one sentence per failed printer, joined by spaces. The address and the department appear
// only when they are not empty, and an empty reason gets a stock text: a printer Bar with nothing
// else set gives "Принтер «Bar»: документ не напечатан."
QString PrintService::describeFailures(const QList<PrinterFailure> &failures, const QString &department)
{
    QStringList sentences;
    for (const PrinterFailure &failure : failures) {
        const QString reason = failure.reason.isEmpty() ? tr("документ не напечатан") : failure.reason;
        if (department.isEmpty()) {
            sentences << (failure.address.isEmpty()
                              ? tr("Принтер «%1»: %2.").arg(failure.printer, reason)
                              : tr("Принтер «%1» (%2): %3.").arg(failure.printer, failure.address, reason));
        } else {
            sentences << (failure.address.isEmpty()
                              ? tr("Принтер «%1» цеха «%2»: %3.").arg(failure.printer, department, reason)
                              : tr("Принтер «%1» (%2) цеха «%3»: %4.")
                                    .arg(failure.printer, failure.address, department, reason));
        }
    }
    return sentences.join(QLatin1Char(' '));
}

FutureChain<void> PrintService::print(QSharedPointer<Printing::AbstractPrintableDocument> doc)
{
    // Nothing is skipped, and the list of printers that printed is dropped; a failure passes
    // through unchanged.
    return printExcept(doc, {}).then(QtFuture::Launch::Sync, [](const QStringList &) {});
}

FutureChain<QStringList> PrintService::printExcept(QSharedPointer<Printing::AbstractPrintableDocument> doc,
                                                   const QSet<QString> &skip)
{
    // A null document is told apart here because typeid(*printed) would throw on it.
    const AbstractPrintableDocument *printed = doc.get();
    NV_LOG_DEBUG("[PRINT] doc=" << (printed ? typeid(*printed).name() : "null"));
    // The promise joins the two threads: the caller gets its future at once and the routing fills
    // it later. Each path through the routing must finish the promise, or the caller would wait
    // forever.
    auto answer = QSharedPointer<QPromise<PrintOutcome>>::create();
    answer->start();
    QFuture<PrintOutcome> outcome = answer->future();
    // The list is routed on its own thread only.
    auto route = [factory = &m_factory, doc, skip, answer] {
        try {
            // The continuation takes the future itself instead of its value, so it runs after a
            // failure too and can pass the exception on.
            chain(factory->printDocumentOutcome(doc, skip)).then([answer](QFuture<PrintOutcome> done) {
                try {
                    answer->addResult(done.result());
                } catch (...) {
                    answer->setException(std::current_exception());
                }
                answer->finish();
            });
        } catch (...) {
            answer->setException(std::current_exception());
            answer->finish();
        }
    };
    if (QThread::currentThread() == m_factory.thread())
        route();
    else
        postQueued(&m_factory, std::move(route));

    // A failure of the list itself becomes a TextException of the
    // application family; the printers' failure is told apart after it.
    return chain(outcome)
        .onFailed([](const AppException &e) -> PrintOutcome { throw TextException(e.message(), e.description()); })
        .onFailed([](const KktPrintingShared::AppException &e) -> PrintOutcome {
            throw TextException(e.message(), e.description());
        })
        .then([](const PrintOutcome &result) {
            // This step stands after the handlers, so a PrintFailedException keeps its lists and
            // is not flattened into a plain TextException.
            if (!result.ok) {
                if (result.failures.isEmpty()) {
                    NV_LOG_WARNING("[PRINT] status=" << "error");
                    throw TextException(PrintService::tr("Не удалось напечатать документ"), QString());
                }
                const QString description = describeFailures(result.failures);
                NV_LOG_WARNING("[PRINT] status=" << "error" << " desc=" << description);
                throw PrintFailedException(result.failures, description, result.printed);
            }
            NV_LOG_DEBUG("[PRINT] status=" << "ok");
            return result.printed;
        });
}

FutureChain<void> PrintService::openCashdrawer()
{
    NV_LOG_DEBUG("[CASHDRAW] op=open via=printer");
    return m_factory.openCashdrawer();
}

FutureChain<void> PrintService::printAcquiringSlip(const QString &escapedText)
{
    // Backslashes are doubled before the line feeds are replaced; in the other order the
    // backslashes of the new \n pairs would be doubled too. A and B separated by CR LF become
    // A\nB, with a literal backslash and n.
    QString text = escapedText;
    text.remove(QChar(u'\r'));
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    const QSharedPointer<AbstractPrintableDocument> doc = QSharedPointer<AcquiringSlipDocument>::create(text, m_env);
    // Having no printer for slips is not an error: the future finishes with nothing printed.
    if (!m_factory.canPrintDoc(doc))
        return printServiceDone();
    // The document is printed once init() has ended, and the capture of doc keeps it alive until
    // then. Both handlers report the error and return normally, so the caller sees a finished
    // future.
    return onFailedOn(this, onFailedOn(this, chain(doc->init())
        .then([this, doc] { return print(doc); })
        .unwrap(), [this](const AppException &e) {
                      NV_LOG_CRITICAL("[PRINT] op=printAcquiringSlip status=error msg=" << e.message()
                                                                                         << " desc=" << e.description());
                      emit push(PushSuccess, tr("Не удалось произвести печать: %1").arg(e.message()), false);
                  }), [this](const KktPrintingShared::AppException &e) {
            NV_LOG_CRITICAL("[PRINT] op=printAcquiringSlip status=error msg=" << e.message()
                                                                               << " desc=" << e.description());
            emit push(PushSuccess, tr("Не удалось произвести печать: %1").arg(e.message()), false);
        });
}

void PrintService::add()
{
    m_settings.reset();
}

void PrintService::edit(QString uuid, QJSValue cb)
{
    const IPrinterDevice *device = m_factory.byUuid(uuid);
    if (!device) {
        printServiceCallBack(cb, {tr("Устройство не найдено")});
        return;
    }
    m_settings.load(device);
    printServiceCallBack(cb, {});
}

void PrintService::save(bool needCheck, QJSValue cb)
{
    // The form is checked against the current list. A refused one ends the call here, before
    // anything is stored and without the callback.
    if (!m_settings.validate(m_factory.getList()))
        return;
    onFailedOn(this, onFailedOn(this, thenOn(this, chain(thenOn(this, chain(m_factory.upsert(m_settings.toJson()))
        // Read where the list has just stored the printer, while it is sure
        // to exist.
        .then([](IPrinterDevice *device) { return device->uuid; }), [this, needCheck](const QString &uuid) -> QFuture<bool> {
                  if (!needCheck)
                      return printServiceReady(true);
                  // The test page is sent by uuid and not by device pointer, as the list may
                  // reload while the page is being built.
                  const QSharedPointer<AbstractPrintableDocument> page =
                      QSharedPointer<PrintTestDocument>::create(m_env);
                  return chain(thenOn(this, page->init(), [this, uuid, page] { return m_factory.printDocument(uuid, page); }))
                      .unwrap();
              }))
        .unwrap(), [this, cb, needCheck](bool ok) {
                  // A printed test page is confirmed on screen, as a failed
                  // one is reported.
                  if (needCheck && ok)
                      printServiceCallBack(cb, {false, tr("Принтер сохранён, тестовая страница напечатана")});
                  else
                      printServiceCallBack(cb, {});
                  // The printer is stored by now, so the callback above carries no error and the
                  // failed page is signalled separately.
                  if (!ok)
                      emit error(tr("Ошибка"), tr("Не удалось напечатать документ"));
              }), [cb](const AppException &e) { printServiceCallBack(cb, {e.message(), e.description()}); }), [cb](const KktPrintingShared::AppException &e) {
            printServiceCallBack(cb, {e.message(), e.description()});
        });
}

void PrintService::remove(QString uuid, QJSValue cb)
{
    // Success puts false in the callback's first argument, where a failure puts its message.
    onFailedOn(this, onFailedOn(this, thenOn(this, m_factory.remove(uuid), [cb]() { printServiceCallBack(cb, {false}); }), [cb](const AppException &e) {
                      NV_LOG_WARNING("[PRINT] op=remove status=error msg=" << e.message() << " desc=" << e.description());
                      printServiceCallBack(cb, {e.message(), e.description()});
                  }), [cb](const KktPrintingShared::AppException &e) {
            NV_LOG_WARNING("[PRINT] op=remove status=error msg=" << e.message() << " desc=" << e.description());
            printServiceCallBack(cb, {e.message(), e.description()});
        });
}

void PrintService::runAction(QString uuid, QString type, QJSValue cb)
{
    IPrinterDevice *device = m_factory.byUuid(uuid);
    if (!device) {
        printServiceCallBack(cb, {tr("Устройство не найдено")});
        return;
    }
    // The cash drawer is the one action carried out here; another name ends the call without the
    // callback.
    if (IPrinterDevice::actionFromString(type) != IPrinterDevice::Cashdrawer)
        return;
    if (device->type != QLatin1String("pos")) {
        printServiceCallBack(cb, {true, tr("Действие не поддерживается")});
        return;
    }
    // The printer answers once the command has ended; the GUI thread never
    // waits for it.
    const auto failed = [this, cb]() {
        printServiceCallBack(cb, {tr("Ошибка"), tr("Не удалось открыть денежный ящик")});
    };
    // The failed handler serves both a false answer and a cancelled future, so the callback is
    // told in either case. No device pointer is captured, since the list may change while the
    // command runs.
    onCanceledOn(this, thenOn(this, device->openCashdrawerAsync(), [this, cb, failed](bool ok) {
                  if (!ok) {
                      failed();
                      return;
                  }
                  printServiceCallBack(cb, {false, tr("Денежный ящик открыт")});
              }), failed);
}

} // namespace Printing
