/*
 * Drives a printer that prints through a cash register, with fake registers held in an in-memory
 * list. A test scripts the register's answer, calls print and follows the printingFinished signal,
 * which carries the document and whether it was printed. The register is found by its identifier
 * when it is needed, so the list can change under a living printer. Some failures are reported
 * inside the print call, while answers from the register arrive later through the event loop, and
 * the tests wait or do not wait accordingly.
 */
#include <QTest>

#include <QSignalSpy>

#include "fakekktdevice.h"
#include "kkt/printing/kktprinter.h"
#include "kkt/tasks/tasks.h"
#include "memorykktlist.h"
#include "printingtestdocument.h"

using namespace Printing;

namespace {

using Doc = QSharedPointer<AbstractPrintableDocument>;

// A register with a receipt width, which keeps the print tasks it ran.
class PrintingKkt : public kkttest::FakeKktDevice
{
public:
    // The drawer flag goes to the fake device as JSON, and the line width is what the printer is
    // expected to copy into its print tasks. The parameter hides the member of the same name,
    // hence the explicit this.
    PrintingKkt(const QString &uuid, int widthPix, bool cashdraw = false)
        : kkttest::FakeKktDevice(true, QJsonObject{{"is_have_cashdraw", cashdraw}})
    {
        this->uuid = uuid;
        m_receiptLineLengthPix = widthPix;
    }
    // The cast gives null for other kinds of task, so only print tasks are kept. They are noted
    // before the base class runs them, so a task that is scripted to fail is still counted.
    void taskExecute(const QSharedPointer<Kkt::ITask> &task) override
    {
        if (auto print = task.dynamicCast<Kkt::PrintTask>())
            printTasks << print;
        kkttest::FakeKktDevice::taskExecute(task);
    }
    QList<QSharedPointer<Kkt::PrintTask>> printTasks;
};

// Settings of a printer that is bound to a register by identifier. The print mode defaults to
// "text", the plain case in most tests.
QJsonObject kktPrinterJson(const QString &kktUuid, const QString &typePrint = QStringLiteral("text"))
{
    return {{"type", "kkt"}, {"name", "На кассе"}, {"kkt_uuid", kktUuid}, {"type_print", typePrint}};
}

Doc doc(int type = DocPredCheck)
{
    return Doc(new PrintingTestDocument(DocType(type)));
}

// Runs the event loop in short waits until the signal has come at least n times or ten seconds
// have passed. Signals that came before the call count too, so nothing is lost if the answer was
// quick. More than n is also accepted; a test that needs an exact number compares the count
// afterwards.
bool waitFinished(QSignalSpy &spy, int n)
{
    QDeadlineTimer deadline(10000);
    while (spy.count() < n && !deadline.hasExpired())
        spy.wait(20);
    return spy.count() >= n;
}

} // namespace

class TstKktPrinter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void printModes_data();
    void printModes();
    void registerAnswerDecides();
    void unknownRegister();
    void otherTasksOfTheRegister();
    void twoDocumentsInOrder();
    void drawer();
    void replacedRegisterIsLookedUpAgain();
    void destroyedPrinterReportsPending();
    void everyFailureSaysWhy_data();
    void everyFailureSaysWhy();
};

void TstKktPrinter::printModes_data()
{
    QTest::addColumn<QString>("typePrint");
    QTest::addColumn<int>("docType");
    QTest::addColumn<bool>("asJson");
    QTest::newRow("text") << "text" << int(DocPredCheck) << true;
    QTest::newRow("image") << "image" << int(DocPredCheck) << false;
    // The document type outweighs the setting here: the printer is set to "text", yet this type
    // goes to the register as an image.
    QTest::newRow("alcohol receipt as image") << "text" << int(DocEgais) << false;
}

void TstKktPrinter::printModes()
{
    QFETCH(QString, typePrint);
    QFETCH(int, docType);
    QFETCH(bool, asJson);
    printtest::MemoryKktList kkts;
    auto *kkt = new PrintingKkt(QStringLiteral("k1"), 576);
    kkts.add(kkt);
    KktPrinter printer(kktPrinterJson(QStringLiteral("k1"), typePrint), &kkts);
    QVERIFY(!printer.isShared());
    // The spy must be attached before print is called, as some outcomes are signalled before print
    // returns.
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    const Doc document = doc(docType);
    printer.print(document);
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(0).value<Doc>(), document);
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QCOMPARE(kkt->printTasks.size(), 1);
    QCOMPARE(kkt->printTasks.at(0)->asJson, asJson);
    // The width is the register's own, given to the fake above, and not something from the
    // printer's settings.
    QCOMPARE(kkt->printTasks.at(0)->width, 576);
    QCOMPARE(kkt->printTasks.at(0)->document, document);
    QCOMPARE(printer.boundKkt(), kkt);
    // Gives a second signal for the same document time to arrive, so the count below proves that
    // the outcome is reported once.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
}

void TstKktPrinter::registerAnswerDecides()
{
    printtest::MemoryKktList kkts;
    auto *kkt = new PrintingKkt(QStringLiteral("k1"), 384);
    // The script is keyed by the task's name, so a temporary task is made just to ask for it. The
    // negative code is an error, and it must turn into a failed print.
    kkt->script(Kkt::PrintTask().getNameTask(), {-5, QStringLiteral("Нет бумаги"), {}, 0});
    kkts.add(kkt);
    KktPrinter printer(kktPrinterJson(QStringLiteral("k1")), &kkts);
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    printer.print(doc());
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(1).toBool(), false);

    // An unknown print mode never reaches the register.
    KktPrinter pdf(kktPrinterJson(QStringLiteral("k1"), QStringLiteral("pdf")), &kkts);
    QSignalSpy pdfFinished(&pdf, &IPrinterDevice::printingFinished);
    pdf.print(doc());
    // Compared without waiting: the unknown mode is refused inside the print call. The register's
    // task count below is still 1, from the first printer.
    QCOMPARE(pdfFinished.count(), 1);
    QCOMPARE(pdfFinished.at(0).at(1).toBool(), false);
    QCOMPARE(kkt->printTasks.size(), 1);
}

void TstKktPrinter::unknownRegister()
{
    printtest::MemoryKktList kkts;
    // The list does hold a register, and one with a drawer, so the failures below come from the
    // identifier that matches nothing and not from an empty list.
    kkts.add(new PrintingKkt(QStringLiteral("k1"), 384, true));
    KktPrinter printer(kktPrinterJson(QStringLiteral("nobody")), &kkts);
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    printer.print(doc());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QVERIFY(!printer.openCashdrawer());
    QCOMPARE(printer.actions(), 0);
    QFuture<bool> drawer = printer.openCashdrawerAsync();
    // With no register to ask, the future comes back already finished. A future left pending would
    // hold up a caller waiting for it.
    QVERIFY(drawer.isFinished());
    QCOMPARE(drawer.result(), false);
}

void TstKktPrinter::otherTasksOfTheRegister()
{
    printtest::MemoryKktList kkts;
    auto *kkt = new PrintingKkt(QStringLiteral("k1"), 384);
    // The last number delays the answer, so the print task is still outstanding when the shift
    // task is added behind it.
    kkt->script(Kkt::PrintTask().getNameTask(), {0, {}, {}, 100});
    kkts.add(kkt);
    KktPrinter printer(kktPrinterJson(QStringLiteral("k1")), &kkts);
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    printer.print(doc());
    // A sale, a shift: tasks of the register that the printer did not send.
    QFuture<Kkt::IDevice::PromiseAnswer> shift = kkt->addTask(QSharedPointer<Kkt::OpenShiftTask>::create(), false);
    QVERIFY(waitFinished(finished, 1));
    // The shift has to finish first; only then does an unchanged count show that the printer
    // ignores answers to tasks it did not send.
    QTRY_VERIFY(shift.isFinished());
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
}

void TstKktPrinter::twoDocumentsInOrder()
{
    printtest::MemoryKktList kkts;
    auto *kkt = new PrintingKkt(QStringLiteral("k1"), 384);
    kkt->script(Kkt::PrintTask().getNameTask(), {0, {}, {}, 30});
    kkts.add(kkt);
    KktPrinter printer(kktPrinterJson(QStringLiteral("k1")), &kkts);
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    const Doc first = doc();
    const Doc second = doc();
    // The second document is handed over without waiting for the first. Both are separate objects,
    // so comparing the pointers shows which outcome belongs to which document.
    printer.print(first);
    printer.print(second);
    QVERIFY(waitFinished(finished, 2));
    QCOMPARE(finished.at(0).at(0).value<Doc>(), first);
    QCOMPARE(finished.at(1).at(0).value<Doc>(), second);
}

void TstKktPrinter::drawer()
{
    printtest::MemoryKktList kkts;
    auto *kkt = new PrintingKkt(QStringLiteral("k1"), 384, true);
    kkts.add(kkt);
    KktPrinter printer(kktPrinterJson(QStringLiteral("k1")), &kkts);
    // Known before anything was printed.
    QCOMPARE(printer.actions(), int(IPrinterDevice::Cashdrawer));
    QFuture<bool> opened = printer.openCashdrawerAsync();
    // The wait keeps the event loop running, which the answer may need in order to arrive, before
    // the result is read.
    QTRY_VERIFY(opened.isFinished());
    QCOMPARE(opened.result(), true);
    QVERIFY(printer.openCashdrawer());
    // Two tasks are expected, one from the asynchronous call and one from the direct one. The
    // comparison is retried because the direct call may return before its task has run.
    QTRY_COMPARE(kkt->executed().count(Kkt::OpenCashDrawTask().getNameTask()), 2);

    // Replaces the drawer's answer from here on, so the same call that succeeded above now has to
    // give false.
    kkt->script(Kkt::OpenCashDrawTask().getNameTask(), {-1, QStringLiteral("Ошибка"), {}, 0});
    QFuture<bool> failed = printer.openCashdrawerAsync();
    QTRY_VERIFY(failed.isFinished());
    QCOMPARE(failed.result(), false);
}

void TstKktPrinter::replacedRegisterIsLookedUpAgain()
{
    printtest::MemoryKktList kkts;
    auto *first = new PrintingKkt(QStringLiteral("k1"), 384);
    kkts.add(first);
    KktPrinter printer(kktPrinterJson(QStringLiteral("k1")), &kkts);
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    printer.print(doc());
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(printer.boundKkt(), first);
    QCOMPARE(first->printTasks.size(), 1);

    // The list retires the replaced register (and destroys it once idle).
    auto *second = new PrintingKkt(QStringLiteral("k1"), 512);
    // The new register has the same identifier but another width. The width of 512 in its print
    // task shows that the printer looked it up again instead of using the old one, which may no
    // longer exist.
    QVERIFY(kkts.replace(second));
    printer.print(doc());
    QVERIFY(waitFinished(finished, 2));
    QCOMPARE(finished.at(1).at(1).toBool(), true);
    QCOMPARE(printer.boundKkt(), second);
    QCOMPARE(second->printTasks.size(), 1);
    QCOMPARE(second->printTasks.at(0)->width, 512);

    QVERIFY(kkts.take(QStringLiteral("k1")));
    printer.print(doc());
    // The register has been taken out of the list, so the third print fails at once, without
    // waiting, even though the printer was bound to one before.
    QCOMPARE(finished.count(), 3);
    QCOMPARE(finished.at(2).at(1).toBool(), false);
}

void TstKktPrinter::destroyedPrinterReportsPending()
{
    printtest::MemoryKktList kkts;
    auto *kkt = new PrintingKkt(QStringLiteral("k1"), 384);
    // The long delay keeps the answer outstanding through the short wait below, so the printer is
    // deleted with a document still pending.
    kkt->script(Kkt::PrintTask().getNameTask(), {0, {}, {}, 5000});
    kkts.add(kkt);
    auto *printer = new KktPrinter(kktPrinterJson(QStringLiteral("k1")), &kkts);
    QList<bool> outcomes;
    connect(printer, &IPrinterDevice::printingFinished, this, [&](const Doc &, bool ok) { outcomes << ok; });
    printer->print(doc());
    QTest::qWait(50);
    QVERIFY(outcomes.isEmpty());
    delete printer;
    // The outcome is present as soon as delete returns, so the printer reports its pending
    // documents from its destructor and not through a later event.
    QCOMPARE(outcomes, QList<bool>{false});
}

// The rows cover the points at which a print can fail: finding the register, choosing the mode,
// the register's answer, and no answer at all. The register's own words are preferred; if it gave
// none, the reason names the error code, as in "-5".
void TstKktPrinter::everyFailureSaysWhy_data()
{
    QTest::addColumn<QString>("kktUuid");
    QTest::addColumn<QString>("typePrint");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    // The printer goes before the register has answered.
    QTest::addColumn<bool>("destroyed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no register") << "nobody" << "text" << 0 << QString() << false
                                 << QStringLiteral("ККТ принтера не найдена в списке ККТ");
    QTest::newRow("unknown print mode") << "k1" << "pdf" << 0 << QString() << false
                                        << QStringLiteral("неизвестный способ печати на ККТ: «pdf»");
    QTest::newRow("the register's words") << "k1" << "text" << -5 << QStringLiteral("Нет бумаги") << false
                                          << QStringLiteral("Нет бумаги");
    QTest::newRow("the register gave no words") << "k1" << "text" << -5 << QString() << false
                                                << QStringLiteral("ККТ не напечатала документ (код ошибки -5)");
    QTest::newRow("printer gone before the answer")
        << "k1" << "text" << 0 << QString() << true
        << QStringLiteral("ответ ККТ не получен: проверьте, напечатан ли документ");
}

void TstKktPrinter::everyFailureSaysWhy()
{
    QFETCH(QString, kktUuid);
    QFETCH(QString, typePrint);
    QFETCH(int, code);
    QFETCH(QString, error);
    QFETCH(bool, destroyed);
    QFETCH(QString, reason);
    printtest::MemoryKktList kkts;
    auto *kkt = new PrintingKkt(QStringLiteral("k1"), 384);
    kkt->script(Kkt::PrintTask().getNameTask(), {code, error, {}, destroyed ? 5000 : 0});
    kkts.add(kkt);
    auto *printer = new KktPrinter(kktPrinterJson(kktUuid, typePrint), &kkts);
    QList<QPair<bool, QString>> outcomes;
    // The reason is read inside the handler, while the signal is being delivered. In the row where
    // the printer is destroyed this happens during its destructor, so failureReason must still
    // work at that moment. The pointer is captured by value, so clearing the local variable later
    // has no effect on it.
    connect(printer, &IPrinterDevice::printingFinished, this,
            [&outcomes, printer](const Doc &, bool ok) { outcomes << qMakePair(ok, printer->failureReason()); });
    printer->print(doc());
    if (destroyed) {
        // Waits until the register has received the task, so the row tests a missing answer and
        // not a document that was never sent.
        QTRY_COMPARE(kkt->printTasks.size(), 1);
        delete printer;
        // Makes the delete at the end of the test harmless in this row, as deleting a null pointer
        // does nothing.
        printer = nullptr;
    }
    QTRY_COMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.first().first, false);
    QCOMPARE(outcomes.first().second, reason);
    delete printer;
}

QTEST_MAIN(TstKktPrinter)
#include "tst_kktprinter.moc"
