#include "kkt/nordek/nordekkktdevice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QUuid>

#include "kkt/device/registertext.h"
#include "kkt/nordek/nordekcomdriver.h"
#include "kkt/nordek/nordekexception.h"
#include "kkt/nordek/nordekparserhelper.h"
#include "kkt/nordek/nordektcpdriver.h"
#include "kkt/tasks/tasks.h"
#include "services/logs/logger.h"
#include "shared/ownerlink.h"

namespace {

QSharedPointer<Kkt::ITask> nordekStatusTask(const char *command)
{
    return QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{QStringLiteral("xml"), QString::fromUtf8(command)}});
}

// A key read as text: only a JSON string counts.
QString nordekSettingText(const QJsonObject &settings, const QString &key, const QString &fallback)
{
    const QJsonValue value = settings.value(key);
    return value.isString() ? value.toString() : fallback;
}

int nordekDecimal(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? number : 0;
}

qint64 nordekDecimal64(const QString &text)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    return ok ? number : 0;
}

QString nordekNewId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonDocument nordekXmlDocument(const QString &text)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("xml"), text}});
}

// The answer document of a task or journal row, with its warnings, marked
// when its outcome is unknown.
QJsonDocument nordekAnswerDocument(const Nordek::IDriver::NordekAnswer &answer)
{
    QJsonObject warnings;
    if (answer.receiptCancelled)
        warnings.insert(QStringLiteral("receiptCancelled"), true);
    if (answer.notPrinted)
        warnings.insert(QStringLiteral("notPrinted"), true);
    if (answer.totalDiffers)
        warnings.insert(QStringLiteral("totalDiffers"), true);
    const QJsonDocument document = Kkt::RegisterText::withWarnings(nordekXmlDocument(answer.answer), warnings);
    return answer.outcomeUnknown ? Kkt::IDevice::markOutcomeUnknown(document) : document;
}

// The answer text a status handler reads.
QString nordekStatusText(const QJsonDocument &answer)
{
    QString text = answer.object().value(QStringLiteral("xml")).toString();
    return text.replace(QStringLiteral("''"), QStringLiteral("'"));
}

} // namespace

namespace Nordek {

KktDevice::KktDevice(const QJsonObject &settings, QObject *parent)
    : Kkt::IDevice(settings, Kkt::IDevice::Nordek, parent)
    , timeZone(QStringLiteral("1"))
    , dateTimeTask(nordekStatusTask("<GET DATE='?' TIME='?' />"))
    , versionTask(nordekStatusTask("<GET VER='?' />"))
    , deviceTask(nordekStatusTask("<GET DEV='?' />"))
    , fiscalStorageTask(nordekStatusTask("<GET INFO='F'/>"))
    , registrationTask(nordekStatusTask("<GET REG='?'/>"))
    , shiftStateTask(nordekStatusTask("<GET INFO='0'/>"))
    , ofdExchangeTask(nordekStatusTask("<GET INFO='O'/>"))
    , documentStateTask(nordekStatusTask("<GET DOC='0'/>"))
    , taxSystems{
          {QStringLiteral("0"), QStringLiteral("osn")},
          {QStringLiteral("1"), QStringLiteral("usn_income")},
          {QStringLiteral("2"), QStringLiteral("usn_income_outcome")},
          {QStringLiteral("4"), QStringLiteral("esn")},
          {QStringLiteral("5"), QStringLiteral("patent")},
      }
{
    const QString interfaceName = nordekSettingText(settings, QStringLiteral("interface"), QString());
    if (interfaceName == QStringLiteral("tcp/ip")) {
        const QString host = nordekSettingText(settings, QStringLiteral("ip"), QString());
        const int port = nordekDecimal(nordekSettingText(settings, QStringLiteral("ip_port"), QStringLiteral("32040")));
        driver = new TcpDriver(host, port, this);
    } else {
        const QString port = nordekSettingText(settings, QStringLiteral("com_file"), QString());
        const int baud = nordekDecimal(nordekSettingText(settings, QStringLiteral("baud_rate"), QStringLiteral("115200")));
        driver = new ComDriver(port, baud, this);
    }
    timeZone = QString::number(settings.value(QStringLiteral("time_zone")).toInt(1));

    m_constConnection = false;
    connect(driver, &IDriver::kktConnectedChanged, this, &KktDevice::onKktConnectedChanged);
    registerStatusHandlers();
}

KktDevice::~KktDevice()
{
    *m_alive = false;
    // A connect still waiting is cancelled.
    delete std::exchange(pendingConnect, nullptr);
}

QSharedPointer<Kkt::ITask> KktDevice::statusCommand() const
{
    return shiftStateTask;
}

QList<QSharedPointer<Kkt::ITask>> KktDevice::statusInfoCommands() const
{
    return {dateTimeTask,     deviceTask,    versionTask,        fiscalStorageTask,
            registrationTask, shiftStateTask, documentStateTask, ofdExchangeTask};
}

QFuture<QJsonObject> KktDevice::ofdDiagnostics()
{
    return QtFuture::makeReadyFuture(QJsonObject());
}

// --- connection -----------------------------------------------------------------

QFuture<bool> KktDevice::kktConnect()
{
    if (driver->isNull()) {
        const QString text = QCoreApplication::translate("Nordek::KktDevice", "ККТ не готов, возможно не заданы настройки");
        emit error(text);
        qCritical() << "virtual QFuture<bool> Nordek::KktDevice::kktConnect()" << text;
        return QtFuture::makeReadyFuture(false);
    }
    // A connect already under way answers every caller.
    if (pendingConnect)
        return pendingConnect->future();
    if (driver->isConnected()) {
        // Reports the connection (once) before the result.
        driver->connectToHost();
        return QtFuture::makeReadyFuture(true);
    }
    pendingConnect = new QPromise<bool>();
    pendingConnect->start();
    QFuture<bool> future = pendingConnect->future();
    driver->connectToHost();
    return future;
}

QFuture<bool> KktDevice::kktDisconnect()
{
    driver->disconnectFromHost();
    return QtFuture::makeReadyFuture(true);
}

void KktDevice::onKktConnectedChanged(bool connected)
{
    if (QPromise<bool> *promise = std::exchange(pendingConnect, nullptr)) {
        promise->addResult(connected);
        promise->finish();
        delete promise;
    }
    setConnected(connected);
}

// --- tasks ----------------------------------------------------------------------

void KktDevice::taskExecute(const QSharedPointer<Kkt::ITask> &task)
{
    // A print as a picture would print nothing: it fails unsent, never
    // reported as printed.
    if (task && task->kind == Kkt::Print) {
        const auto *print = dynamic_cast<const Kkt::PrintTask *>(task.get());
        if (print && !print->asJson) {
            emit _taskExecuted(task, QJsonDocument(), Kkt::IDevice::unsupportedCode, noPicturePrintedText());
            return;
        }
    }
    setBusy(true);
    if (task->kind == Kkt::AcceptMarkingCodes)
        executeAcceptKm(task);
    else if (task->kind == Kkt::BeginMarkingCodeValidation)
        executeCheckKmTask(task);
    else
        executeStandardTask(task);
}

bool KktDevice::readsStateAfter(const Kkt::ITask *task) const
{
    return Kkt::IDevice::readsStateAfter(task) && !m_startItemTasks.contains(task);
}

void KktDevice::finishTask(const QSharedPointer<Kkt::ITask> &task, const NordekAnswer &combined)
{
    // A command whose outcome is unknown is never sent again; the register
    // core reads the state before anything else.
    emit _taskExecuted(task, nordekAnswerDocument(combined), combined.errorCode, combined.error);
    setBusy(false);
}

void KktDevice::executeStandardTask(const QSharedPointer<Kkt::ITask> &task)
{
    const QString id = nordekNewId();
    const Commands commands = taskBuilder.fromITask(task, receiptLineLengthPix());
    const auto exchange = [this, task, id, commands] {
        thenOn(this, executeCommand(commands), [this, task, id](const QList<NordekAnswer> &answers) {
            const NordekAnswer combined = parseAnswer(answers);
            if (task->journal)
                emit taskEndExecute(id, nordekAnswerDocument(combined), combined.errorCode, combined.error);
            finishTask(task, combined);
        });
    };
    if (task->journal)
        sendJournalled(task, id, task->getNameTask(), journalBody(commands), exchange);
    else
        exchange();
}

void KktDevice::executeCheckKmTask(const QSharedPointer<Kkt::ITask> &task)
{
    const ChainSent sent = ChainSent::create();
    const QString checkId = nordekNewId();
    const Commands checkCommands = taskBuilder.fromITask(task, receiptLineLengthPix());
    sendChainStep(
        task, sent, checkId, QStringLiteral("BeginMarkingCodeValidation"),
        nordekXmlDocument(buildXmlDocument(checkCommands)),
        [this, task, sent, checkId, checkCommands] {
            thenOn(this, executeCommand(checkCommands), [this, task, sent, checkId](const QList<NordekAnswer> &firstAnswers) {
                const NordekAnswer checked = parseAnswer(firstAnswers);
                emit taskEndExecute(checkId, nordekAnswerDocument(checked), checked.errorCode, checked.error);

                // The register never keeps a code from a check, whatever its
                // outcome.
                const QString declineId = nordekNewId();
                const Commands declineCommands = taskBuilder.declineMarkingCode();
                sendChainStep(
                    task, sent, declineId, QStringLiteral("DeclineMarkingCode"),
                    nordekXmlDocument(buildXmlDocument(declineCommands)),
                    [this, task, declineId, declineCommands, checked] {
                        thenOn(this, executeCommand(declineCommands),
                               [this, task, declineId, checked](const QList<NordekAnswer> &answers) {
                                   const NordekAnswer declined = parseAnswer(answers);
                                   emit taskEndExecute(declineId, nordekAnswerDocument(declined), declined.errorCode,
                                                       declined.error);
                                   finishTask(task, checked);
                               });
                    },
                    // The journal cannot be written: the code is declined
                    // all the same, without its row.
                    [this, task, sent, declineCommands, checked](const QString &reason) {
                        sendUnjournalled(sent, QStringLiteral("DeclineMarkingCode"), reason);
                        thenOn(this, executeCommand(declineCommands),
                               [this, task, checked](const QList<NordekAnswer> &) { finishTask(task, checked); });
                    });
            });
        },
        {});
}

void KktDevice::executeAcceptKm(const QSharedPointer<Kkt::ITask> &task)
{
    QList<QByteArray> codes;
    Kkt::ITask::EstimatedKmStatus status = Kkt::ITask::PieceSold;
    if (const auto *accept = dynamic_cast<const Kkt::AcceptMarkingCodesTask *>(task.get())) {
        status = accept->status;
        for (const QByteArray &code : accept->markingCodes) {
            if (!code.isEmpty())
                codes << code;
        }
    }
    acceptNextCode(task, ChainSent::create(), codes, 0, status, {});
}

void KktDevice::acceptNextCode(const QSharedPointer<Kkt::ITask> &task, const ChainSent &sent,
                               const QList<QByteArray> &codes, int index, Kkt::ITask::EstimatedKmStatus status,
                               const QList<NordekAnswer> &collected)
{
    // After the last code (at once when there is none) the task ends: it
    // fails when any code failed, the later codes having been sent all the
    // same.
    if (index >= codes.size()) {
        finishTask(task, parseAnswer(collected));
        return;
    }
    const QString id = nordekNewId();
    const Commands commands = taskBuilder.beginMarkingCodeValidation(codes.at(index), status, true);
    sendChainStep(
        task, sent, id, QStringLiteral("AcceptMarkingCode"), nordekXmlDocument(buildXmlDocument(commands)),
        [this, task, sent, codes, index, status, collected, id, commands] {
            thenOn(this, executeCommand(commands),
                   [this, task, sent, codes, index, status, collected, id](const QList<NordekAnswer> &answers) {
                       const NordekAnswer combined = parseAnswer(answers);
                       // Every journal row that was opened is closed.
                       emit taskEndExecute(id, nordekAnswerDocument(combined), combined.errorCode, combined.error);
                       acceptNextCode(task, sent, codes, index + 1, status, collected + answers);
                   });
        },
        // A code is checked and accepted in one step: with this one's row
        // not stored nothing is begun, the codes accepted before stay and
        // the task says what reached the register.
        [this, task, sent](const QString &reason) { endChainNotJournalled(task, sent, reason); });
}

QFuture<QList<KktDevice::NordekAnswer>> KktDevice::executeCommand(const Commands &commands,
                                                                 const QList<NordekAnswer> &answers)
{
    const auto promise = QSharedPointer<QPromise<QList<NordekAnswer>>>::create();
    promise->start();
    QFuture<QList<NordekAnswer>> future = promise->future();
    runCommands(promise, commands, answers);
    return future;
}

namespace {

// A command as the register gets it (double quotes as apostrophes, no
// blanks around it).
QByteArray nordekWire(const QByteArray &command)
{
    QByteArray wire = command;
    wire.replace('"', '\'');
    return wire.trimmed();
}

bool nordekIsStateRead(const QByteArray &wire)
{
    return wire.startsWith("<GET DOC='0'");
}

bool nordekIsOpening(const QByteArray &wire)
{
    return wire.startsWith("<DO CHECK='OPEN'") || wire.startsWith("<DO CHECK='CORR'") || wire.startsWith("<DO CHECK='TXT'");
}

// A shift's opening or closing: it opens no document.
bool nordekIsShift(const QByteArray &wire)
{
    return wire.toUpper().startsWith("<DO SHIFT=");
}

bool nordekIsClose(const QByteArray &wire)
{
    return wire == "<DO CHECK='CLOSE'/>";
}

// Data that only a state read's answer (STATE=) or a receipt closing's
// (CHECK=) holds: an answer with it is theirs.
bool nordekHoldsForeignData(const QString &answer)
{
    return answer.contains(QStringLiteral("STATE=")) || answer.contains(QStringLiteral("CHECK="));
}

// The sum of a receipt line as sent: its quantity times its price (in
// kopecks), rounded.
qint64 nordekLineSum(const QByteArray &wire)
{
    const QString text = QString::fromUtf8(wire);
    const double quantity = NordekParserHelper::extractAttribute(QStringLiteral("Item"), text).toDouble();
    const double price = NordekParserHelper::extractAttribute(QStringLiteral("Price"), text).toDouble();
    return qRound64(quantity * price);
}

// The receipt total of an answer in kopecks; -1 when it holds none.
qint64 nordekAnswerTotal(const QString &answer)
{
    bool ok = false;
    const double total = NordekParserHelper::extractAttribute(QStringLiteral("TOTAL"), answer).toDouble(&ok);
    return ok && total >= 0 ? qRound64(total) : -1;
}

// Kopecks as rubles with two decimals.
QString nordekMoney(qint64 kopecks)
{
    return QString::number(double(kopecks) / 100.0, 'f', 2);
}

const QByteArray nordekStateRead("<GET DOC='0'/>");
const QByteArray nordekCancel("<DO CHECK='CANCEL'/>");

// The document state of a state-read answer: 0 none open, else the kind
// of document open; -1 when the answer holds no state.
int nordekDocumentState(const QString &answer)
{
    if (!answer.contains(QStringLiteral("STATE=")))
        return -1;
    bool ok = false;
    const int state = NordekParserHelper::extractAttribute(QStringLiteral("STATE"), answer).toInt(&ok, 10);
    return ok ? state : -1;
}

} // namespace

// One task's commands on their way to the register.
struct KktDevice::CommandRun
{
    QSharedPointer<QPromise<QList<NordekAnswer>>> promise;
    Commands commands;
    QList<NordekAnswer> answers;
    // The command being sent.
    int index = 0;
    // The command that opens a document and the one that closes it (-1:
    // the task opens none).
    int opening = -1;
    int closing = -1;
    // The closing is a receipt's: its answer holds the document it made.
    bool receiptClose = false;
    // The document is a text document (no cash in it): it exists to be
    // printed, so a print that fails fails the task.
    bool textDocument = false;
    // The receipt's total command (-1: none), the sum of the lines sent
    // before it (kopecks) and their number.
    int total = -1;
    qint64 linesSum = 0;
    int lines = 0;
    // The register answered the total without one: the closing's total is
    // compared with the lines instead.
    bool totalUnread = false;
    // The command that opens or closes the shift (-1: none).
    int shift = -1;
    // State reads sent again after an answer that was not theirs.
    int stateRetries = 0;
    // Started by the first settle of the task, whatever came before it.
    QElapsedTimer settleClock;
};

bool KktDevice::answerFits(const CommandRun &run, int index, const NordekAnswer &answer) const
{
    const QByteArray wire = nordekWire(run.commands.at(index));
    const QString &text = answer.answer;
    if (nordekIsStateRead(wire))
        return nordekDocumentState(text) >= 0;
    if (run.opening < 0 || wire.startsWith("<GET") || wire.toUpper().contains("MARK="))
        return true;
    // A success is the command's own unless it holds what only another
    // command answers: a receipt's closing answers with its document; a
    // cash document's closing may answer with its own; on any other
    // command a state or a receipt's document is another command's, and so
    // is a total after the total command answered without one (its own
    // answer, come late).
    const bool state = text.contains(QStringLiteral("STATE="));
    if (index == run.closing && run.receiptClose)
        return text.contains(QStringLiteral("CHECK=")) && !state;
    if (index == run.closing)
        return !state;
    if (run.totalUnread && index > run.total && index < run.closing && text.contains(QStringLiteral("TOTAL=")))
        return false;
    return !nordekHoldsForeignData(text);
}

void KktDevice::runCommands(const QSharedPointer<QPromise<QList<NordekAnswer>>> &promise, Commands commands,
                            QList<NordekAnswer> answers)
{
    const auto run = QSharedPointer<CommandRun>::create();
    run->promise = promise;
    run->answers = answers;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const QByteArray wire = nordekWire(commands.at(i));
        if (run->shift < 0 && nordekIsShift(wire))
            run->shift = int(i);
        if (run->opening < 0 && nordekIsOpening(wire))
            run->opening = int(i);
        else if (run->opening >= 0 && run->closing < 0 && nordekIsClose(wire))
            run->closing = int(i);
    }
    if (run->opening >= 0) {
        const bool text = nordekWire(commands.at(run->opening)).startsWith("<DO CHECK='TXT'");
        run->receiptClose = run->closing >= 0 && !text;
        run->textDocument = text;
        for (qsizetype i = run->opening + 1; run->textDocument && i < commands.size(); ++i)
            run->textDocument = !nordekWire(commands.at(i)).startsWith("<Add CASH=");
        // A receipt without its own closing (a correction) is closed by its
        // payment at the latest.
        for (qsizetype i = run->opening + 1; run->closing < 0 && i < commands.size(); ++i) {
            if (nordekWire(commands.at(i)).startsWith("<DO CHECK='PAY'"))
                run->closing = int(i);
        }
        if (run->closing < 0)
            run->closing = int(commands.size()) - 1;
        for (qsizetype i = run->opening + 1; run->total < 0 && i < run->closing; ++i) {
            const QByteArray wire = nordekWire(commands.at(i));
            if (wire.startsWith("<ADD Item=")) {
                run->linesSum += nordekLineSum(wire);
                ++run->lines;
            } else if (wire == taskBuilder.checkTotal) {
                run->total = int(i);
            }
        }
    }
    run->commands = std::move(commands);
    runNext(run);
}

void KktDevice::runNext(const QSharedPointer<CommandRun> &run)
{
    if (run->index >= run->commands.size()) {
        finishRun(run, run->answers);
        return;
    }
    thenOn(this, driver->execTask(run->commands.at(run->index)),
           [this, run](const NordekAnswer &answer) { takeAnswer(run, answer); });
}

void KktDevice::takeAnswer(const QSharedPointer<CommandRun> &run, NordekAnswer answer)
{
    const int index = run->index;
    const QByteArray wire = nordekWire(run->commands.at(index));
    const bool outOfStep = driver->takeOutOfStep();
    const bool unknown = answer.errorCode != 0 && driver->takeUnknownOutcome();
    const bool misfit = answer.errorCode == 0 && (outOfStep || !answerFits(*run, index, answer));
    if (answer.errorCode == 0 && !misfit) {
        // The register's rounding may differ by a kopeck a line. A total
        // answered without its sum is checked by the closing's, when that
        // holds one: the receipt is made then, and the answer says so.
        const qint64 registerTotal = nordekAnswerTotal(answer.answer);
        const bool differs = registerTotal >= 0 && qAbs(registerTotal - run->linesSum) > run->lines;
        if (index == run->total && registerTotal < 0)
            run->totalUnread = true;
        if (index == run->total && differs) {
            cancelOnTotal(run, answer, registerTotal);
            return;
        }
        if (index == run->closing && run->receiptClose && run->totalUnread && differs) {
            NV_LOG_CRITICAL("[KKT] op=nordek-total status=differs-after-closing device="
                            << kktName() << " register=" << registerTotal << " lines=" << run->linesSum
                            << " count=" << run->lines);
            answer.totalDiffers = true;
        }
        run->answers << answer;
        ++run->index;
        runNext(run);
        return;
    }
    const bool refused = answer.errorCode != 0 && !unknown && !outOfStep;
    if (misfit) {
        NV_LOG_WARNING("[KKT] op=nordek-answer status=not-its-own device=" << kktName() << " command="
                                                                          << QString::fromUtf8(wire)
                                                                          << " answer=" << answer.answer.left(256));
        answer.errorCode = 1;
        answer.error = QCoreApplication::translate("Nordek::KktDevice", "ответ ККТ не относится к команде");
    }

    // A state read that took another command's answer is sent again once
    // the line is quiet, while something still came for no command.
    if (nordekIsStateRead(wire) && misfit && run->stateRetries < 3) {
        driver->drain([this, run, answer, outOfStep](bool dropped) {
            if (dropped || outOfStep) {
                ++run->stateRetries;
                runNext(run);
            } else {
                finishUnknown(run, answer);
            }
        });
        return;
    }

    if (run->opening < 0 && run->shift >= 0 && index > run->shift) {
        // The register opened or closed the shift (its command answered as
        // its own): what fails after it does not undo it, and the answer
        // says when that was the print.
        NV_LOG_WARNING("[KKT] op=nordek-after-shift status=error device=" << kktName() << " command="
                                                                         << QString::fromUtf8(wire)
                                                                         << " error=" << answer.error);
        QList<NordekAnswer> done = run->answers;
        if (wire == taskBuilder.print && !done.isEmpty())
            done.last().notPrinted = true;
        if (refused)
            finishRun(run, done);
        else
            driver->drain([this, run, done](bool) { finishRun(run, done); });
        return;
    }

    if (run->opening < 0 || index <= run->opening) {
        // No document of this task is open (its opening refused, or not
        // sent): it ends as it is.
        if (refused) {
            finishRefused(run, answer, false);
        } else if (index == run->opening) {
            settleDocument(run, answer, false, 0);
        } else if (misfit) {
            driver->drain([this, run, answer](bool) { finishUnknown(run, answer); });
        } else {
            finishUnknown(run, answer);
        }
        return;
    }

    if (index > run->closing) {
        NV_LOG_WARNING("[KKT] op=nordek-after-closing status=error device=" << kktName() << " command="
                                                                           << QString::fromUtf8(wire)
                                                                           << " error=" << answer.error);
        if (run->textDocument) {
            // A text document exists to be printed: a refused print fails,
            // one whose answer is lost may not have printed.
            if (refused)
                finishRefused(run, answer, false);
            else
                driver->drain([this, run, answer](bool) { finishUnknown(run, answer); });
            return;
        }
        // The register has made the document (its closing answered as its
        // own): what fails after it does not undo it, and the answer says
        // when that was the print.
        QList<NordekAnswer> made = run->answers;
        if (wire == taskBuilder.print && !made.isEmpty())
            made.last().notPrinted = true;
        if (refused)
            finishRun(run, made);
        else
            driver->drain([this, run, made](bool) { finishRun(run, made); });
        return;
    }

    if (refused) {
        // Refused inside the document: it is cancelled before the task
        // answers.
        sendCancel([this, run, answer](bool cancelled, const NordekAnswer &) {
            if (cancelled)
                finishRefused(run, answer, true);
            else
                settleDocument(run, answer, false, 1);
        });
        return;
    }
    // The answer is lost or another command's: the register says what it
    // holds. A closing that went out may have made the document.
    settleDocument(run, answer, index == run->closing, 0);
}

void KktDevice::cancelOnTotal(const QSharedPointer<CommandRun> &run, NordekAnswer answer, qint64 registerTotal)
{
    const qint64 sent = run->linesSum;
    NV_LOG_WARNING("[KKT] op=nordek-total status=differs device=" << kktName() << " register=" << registerTotal
                                                                  << " lines=" << sent << " count=" << run->lines);
    answer.errorCode = 1;
    answer.error = QCoreApplication::translate("Nordek::KktDevice", "итог чека в ККТ %1 не равен сумме позиций %2")
                       .arg(nordekMoney(registerTotal), nordekMoney(sent));
    sendCancel([this, run, answer, registerTotal, sent](bool cancelled, const NordekAnswer &) {
        if (!cancelled) {
            // Whether the cancel took is read from the register.
            settleDocument(run, answer, false, 1);
            return;
        }
        NordekAnswer failed = answer;
        failed.outcomeUnknown = false;
        failed.receiptCancelled = true;
        failed.error = QCoreApplication::translate("Nordek::KktDevice",
                                                   "Итог чека в ККТ %1 не равен сумме позиций %2, чек отменён")
                           .arg(nordekMoney(registerTotal), nordekMoney(sent));
        finishRun(run, {failed});
    });
}

void KktDevice::sendCancel(const std::function<void(bool, const NordekAnswer &)> &done)
{
    thenOn(this, driver->execTask(nordekCancel), [this, done](const NordekAnswer &answer) {
        const bool outOfStep = driver->takeOutOfStep();
        if (answer.errorCode != 0)
            driver->takeUnknownOutcome();
        const QString &text = answer.answer;
        const bool own = answer.errorCode == 0 && !outOfStep && !nordekHoldsForeignData(text);
        NV_LOG_WARNING("[KKT] op=nordek-cancel device=" << kktName() << " code=" << answer.errorCode
                                                        << " answer=" << text.left(256) << " own=" << own);
        done(own, answer);
    });
}

void KktDevice::settleDocument(const QSharedPointer<CommandRun> &run, const NordekAnswer &failed, bool mayBeMade,
                               int cancels)
{
    if (!run->settleClock.isValid())
        run->settleClock.start();
    driver->drain([this, run, failed, mayBeMade, cancels](bool) {
        readState(run, [this, run, failed, mayBeMade, cancels](int state) {
            if (state < 0) {
                finishUnknown(run, failed);
            } else if (state == 0) {
                if (cancels > 0 || !mayBeMade) {
                    finishNotMade(run, failed, cancels > 0);
                } else {
                    finishUnknown(run, failed);
                }
            } else if (cancels >= 2) {
                finishUnknown(run, failed);
            } else {
                // Open after the closing went out: the closing did not take.
                sendCancel([this, run, failed, cancels](bool, const NordekAnswer &) {
                    settleDocument(run, failed, false, cancels + 1);
                });
            }
        });
    });
}

void KktDevice::readState(const QSharedPointer<CommandRun> &run, const std::function<void(int)> &done)
{
    thenOn(this, driver->execTask(nordekStateRead), [this, run, done](const NordekAnswer &answer) {
        const bool outOfStep = driver->takeOutOfStep();
        const bool unknown = answer.errorCode != 0 && driver->takeUnknownOutcome();
        const int state = answer.errorCode == 0 && !outOfStep ? nordekDocumentState(answer.answer) : -1;
        NV_LOG_WARNING("[KKT] op=nordek-state device=" << kktName() << " code=" << answer.errorCode
                                                       << " answer=" << answer.answer.left(256) << " state=" << state);
        if (state >= 0) {
            done(state);
            return;
        }
        if (answer.errorCode != 0 && !unknown) {
            // Refused: the register will not tell.
            done(-1);
            return;
        }
        const bool misfit = answer.errorCode == 0;
        driver->drain([this, run, done, misfit, outOfStep](bool dropped) {
            // An answer without a state on a quiet line is the register's
            // own: it has none to give.
            if ((misfit && !dropped && !outOfStep) || run->settleClock.elapsed() >= m_settleMs)
                done(-1);
            else
                readState(run, done);
        });
    });
}

void KktDevice::finishRun(const QSharedPointer<CommandRun> &run, const QList<NordekAnswer> &answers)
{
    run->promise->addResult(answers);
    run->promise->finish();
}

void KktDevice::finishRefused(const QSharedPointer<CommandRun> &run, NordekAnswer answer, bool cancelled)
{
    answer.outcomeUnknown = false;
    answer.receiptCancelled = cancelled;
    answer.error = Exception::parseError(answer.errorCode);
    finishRun(run, {answer});
}

void KktDevice::finishNotMade(const QSharedPointer<CommandRun> &run, NordekAnswer answer, bool cancelled)
{
    const QString why = answer.error == QStringLiteral("error")
                            ? QCoreApplication::translate("Nordek::KktDevice", "ответ ККТ не разобран")
                            : answer.error;
    answer.outcomeUnknown = false;
    answer.receiptCancelled = cancelled;
    answer.error = QCoreApplication::translate("Nordek::KktDevice", "Ответ ККТ не получен (%1), чек не пробит").arg(why);
    finishRun(run, {answer});
}

void KktDevice::finishUnknown(const QSharedPointer<CommandRun> &run, NordekAnswer answer)
{
    const QString why = answer.error == QStringLiteral("error")
                            ? QCoreApplication::translate("Nordek::KktDevice", "ответ ККТ не разобран")
                            : answer.error;
    answer.outcomeUnknown = true;
    answer.error = QCoreApplication::translate("Nordek::KktDevice",
                                               "Команда отправлена, ответ ККТ не получен (%1): "
                                               "результат неизвестен")
                       .arg(why);
    finishRun(run, {answer});
}

QJsonDocument KktDevice::journalBody(const Commands &commands)
{
    // The commands one by one as well, so that a repeat sends them as they
    // were sent, never their concatenation as one command.
    QJsonArray each;
    for (const QByteArray &command : commands)
        each << QString::fromUtf8(command);
    QJsonObject body = nordekXmlDocument(buildXmlDocument(commands)).object();
    body.insert(QStringLiteral("commands"), each);
    return QJsonDocument(body);
}

QString KktDevice::buildXmlDocument(const Commands &commands)
{
    QString text;
    for (const QByteArray &command : commands)
        text += QString::fromUtf8(command);
    return text.replace(QStringLiteral("'"), QStringLiteral("''"));
}

KktDevice::NordekAnswer KktDevice::parseAnswer(const QList<NordekAnswer> &answers)
{
    NordekAnswer combined;
    for (const NordekAnswer &answer : answers) {
        combined.answer += answer.answer + QLatin1Char(' ');
        if (answer.errorCode != 0) {
            combined.errorCode = answer.errorCode;
            combined.error += answer.error + QLatin1Char(' ');
        }
        combined.outcomeUnknown = combined.outcomeUnknown || answer.outcomeUnknown;
        combined.receiptCancelled = combined.receiptCancelled || answer.receiptCancelled;
        combined.notPrinted = combined.notPrinted || answer.notPrinted;
        combined.totalDiffers = combined.totalDiffers || answer.totalDiffers;
    }
    combined.answer.replace(QStringLiteral("'"), QStringLiteral("''"));
    return combined;
}

// --- status ---------------------------------------------------------------------

QStringList KktDevice::taxationNames(const QString &value) const
{
    if (!value.contains(QLatin1Char(',')))
        return {taxSystems.value(value)};
    QStringList names;
    const QStringList parts = value.split(QLatin1Char(','));
    for (const QString &part : parts)
        names << taxSystems.value(part);
    return names;
}

void KktDevice::registerStatusHandlers()
{
    using H = NordekParserHelper;

    statusHandlers.insert(dateTimeTask.get(), [this](const QJsonDocument &answer) {
        const QString text = nordekStatusText(answer);
        if (!text.contains(QStringLiteral("<OK")) || !text.contains(QStringLiteral("DATE=")) || !text.contains(QStringLiteral("TIME=")))
            return;
        const QString date = H::extractAttribute(QStringLiteral("DATE"), text);
        const QString time = H::extractAttribute(QStringLiteral("TIME"), text);
        if (!date.isEmpty() && !time.isEmpty()) {
            const QDateTime read = QDateTime::fromString(date + QLatin1Char(' ') + time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (read.isValid()) {
                m_deviceDateTime = read.toLocalTime();
                const qint64 now = localNow(m_clock).toSecsSinceEpoch();
                if (qAbs(now - m_deviceDateTime.toSecsSinceEpoch()) > 300)
                    emit dateTimeIsError(m_deviceDateTime);
            }
        }
        emit changed(false);
    });

    statusHandlers.insert(versionTask.get(), [this](const QJsonDocument &answer) {
        const QString text = nordekStatusText(answer);
        if (!text.contains(QStringLiteral("<OK")) || !text.contains(QStringLiteral("VER=")) || !text.contains(QStringLiteral("SERIAL=")))
            return;
        configuration_version = H::extractAttribute(QStringLiteral("VER"), text);
        serial_number = H::extractAttribute(QStringLiteral("SERIAL"), text);
        emit changed(false);
    });

    statusHandlers.insert(deviceTask.get(), [this](const QJsonDocument &answer) {
        const QString text = nordekStatusText(answer);
        if (!text.contains(QStringLiteral("<OK")) || !text.contains(QStringLiteral("DEV=")))
            return;
        model_name = H::extractAttribute(QStringLiteral("DEV"), text);
        emit changed(false);
    });

    statusHandlers.insert(fiscalStorageTask.get(), [this](const QJsonDocument &answer) {
        const QString text = nordekStatusText(answer);
        if (!text.contains(QStringLiteral("<OK")) || !text.contains(QStringLiteral("FN=")) || !text.contains(QStringLiteral("FFD="))
            || !text.contains(QStringLiteral("VALID=")))
            return;
        const QString ffd = H::extractAttribute(QStringLiteral("FFD"), text);
        ffd_version = ffd;
        fn_version = ffd;
        m_fnFfdVersion = ffd;
        fn_number = H::extractAttribute(QStringLiteral("FN"), text);
        const QString valid = H::extractAttribute(QStringLiteral("VALID"), text);
        if (!valid.isEmpty()) {
            const QDate date = QDate::fromString(valid, QStringLiteral("yyyy-MM-dd"));
            if (date.isValid())
                fn_validity_date = date.startOfDay().toSecsSinceEpoch();
        }
        emit changed(false);
    });

    statusHandlers.insert(registrationTask.get(), [this](const QJsonDocument &answer) {
        const QString text = nordekStatusText(answer);
        if (text.isEmpty())
            return;
        registration_number = H::extractAttribute(QStringLiteral("T1037"), text);
        taxation_types = QJsonArray::fromStringList(taxationNames(H::extractAttribute(QStringLiteral("T1062"), text)));
        organization_inn = H::extractAttribute(QStringLiteral("T1018"), text);
        organization_name = H::extractTag(QStringLiteral("T1048"), text);
        organization_address = H::extractTag(QStringLiteral("T1009"), text);
        ofd_name = H::extractTag(QStringLiteral("T1046"), text);
        emit changed(false);
    });

    statusHandlers.insert(shiftStateTask.get(), [this](const QJsonDocument &answer) {
        const QString text = nordekStatusText(answer);
        if (!text.contains(QStringLiteral("<OK")) || !text.contains(QStringLiteral("STATE=")))
            return;
        m_shiftStateName = QStringLiteral("unknown");
        switch (nordekDecimal(H::extractAttribute(QStringLiteral("STATE"), text))) {
        case 0: m_shiftStateName = QStringLiteral("closed"); break;
        case 1: m_shiftStateName = QStringLiteral("opened"); break;
        case 9: m_shiftStateName = QStringLiteral("expired"); break;
        default: break;
        }
        emit changed(false);
    });

    statusHandlers.insert(ofdExchangeTask.get(), [this](const QJsonDocument &answer) {
        const QString text = nordekStatusText(answer);
        if (!text.contains(QStringLiteral("<OK")))
            return;
        const QString date = H::extractAttribute(QStringLiteral("DATE"), text);
        const QString time = H::extractAttribute(QStringLiteral("TIME"), text);
        if (!date.isEmpty() && !time.isEmpty()) {
            const QDateTime when = QDateTime::fromString(date + QLatin1Char(' ') + time, QStringLiteral("yyyy-MM-dd HH:mm"));
            if (when.isValid())
                last_success_connection_at = when.toSecsSinceEpoch();
        }
        not_sent_first_doc_number = nordekDecimal64(H::extractAttribute(QStringLiteral("FIRST"), text));
        not_sent_count = nordekDecimal64(H::extractAttribute(QStringLiteral("COUNT"), text));
        emit changed(false);
    });

    statusHandlers.insert(documentStateTask.get(), [this](const QJsonDocument &answer) {
        const QString text = nordekStatusText(answer);
        QJsonArray items;
        if (!text.isEmpty() && nordekDecimal(H::extractAttribute(QStringLiteral("STATE"), text)) == 1)
            items << QJsonObject{{QStringLiteral("xml"), QStringLiteral("<DO CHECK='CANCEL'/>")}};
        items << QJsonObject{{QStringLiteral("xml"), QStringLiteral("<SET TIMEZONE='%1'/>").arg(timeZone)}};
        items << QJsonObject{{QStringLiteral("xml"), QStringLiteral("<DEVICE JOB='2'/>")}};
        items << QJsonObject{{QStringLiteral("xml"), QStringLiteral("<DEVICE JOB='1'/>")}};
        // A document found open is cancelled before any task waiting.
        setStartItems(items, items.size() == 4);
    });
}

void KktDevice::setStartItems(const QJsonArray &items, bool first)
{
    const auto task = QSharedPointer<Kkt::CustomTask>::create(items);
    task->journal = false;
    m_startItemTasks.insert(task.get());
    thenOn(this, first ? addTaskFirst(task) : addTask(task, false), [this, task, alive = m_alive](const Kkt::IDevice::PromiseAnswer &answer) {
        if (!*alive)
            return;
        m_startItemTasks.remove(task.get());
        if (answer.errorCode != 0)
            qCritical() << "Nordek::KktDevice::setStartItems(const QJsonArray&)::<lambda(Kkt::IDevice::PromiseAnswer)>"
                        << "Error" << answer.error;
    });
}

} // namespace Nordek
