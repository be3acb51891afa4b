/*
 * Runs receipt printers, and in one test a label printer, against local TCP endpoints and compares
 * the received bytes and the reported results with what is expected. A test builds a document and
 * calls print(); the printer connects, renders and sends from the event loop and then emits
 * printingFinished. TcpSink and RawSink record what arrives, StalledPort never answers, and
 * closedPort() gives a port that refuses. Since the work is asynchronous, a test has to turn the
 * event loop before it reads a sink or a result. Key sequences are spelled out in hex once, and
 * elsewhere renderJob() on the same document supplies the expected bytes.
 */
#include <QTest>

#include <QBuffer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

#include "kkt/printing/cp866.h"
#include "kkt/printing/sposprinter.h"
#include "kkt/printing/zplprinter.h"
#include "printingtestdocument.h"
#include "tcpsinksupport.h"

using namespace Printing;

namespace {

using Doc = QSharedPointer<AbstractPrintableDocument>;

// Commands are written as hex because many contain zero bytes, such as 1B 52 00, and a plain C
// string would end at the first one. Spaces are for reading and are removed.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A receipt printer without the pause after each job, so that the tests
// that are not about it run quickly.
class QuickPosPrinter : public SPosPrinter
{
public:
    // The waits belong to the base class, so they are set in the body, after its constructor has
    // run and before a job can start. Tests pass their own values where a wait is what they
    // measure, for example 400 ms for the close wait.
    explicit QuickPosPrinter(const QJsonObject &json, int pauseMs = 0, int closeWait = 3000,
                             int takeTimeout = TcpPrintJob::defaultTakeTimeoutMs)
        : SPosPrinter(json)
    {
        afterJobPauseMs = pauseMs;
        closeWaitMs = closeWait;
        takeTimeoutMs = takeTimeout;
    }
};

// Settings of a working printer on the local machine. Tests change single keys in the returned
// object before they construct the printer from it.
QJsonObject posJson(quint16 port, const QString &typePrint = QStringLiteral("text"), int widthPix = 512)
{
    return {{"type", "pos"},           {"name", "Касса"},          {"ip_address", "127.0.0.1"},
            {"ip_port", int(port)},    {"type_print", typePrint},  {"tape_width_pix", widthPix},
            {"tape_width", 80},        {"chunks_delay_ms", 5},     {"connect_timeout_ms", 2000},
            {"is_have_cashdraw", true}};
}

// A picture primitive of a black image width x rows.
Printing::Image *blackPicture(int width, int rows)
{
    // The picture travels as a PNG in a data URL, as the Image primitive expects it. PNG loses
    // nothing, so the number of rows, which the band tests count on, arrives unchanged.
    QImage image(width, rows, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return new Printing::Image("data:image/png;base64," + png.toBase64(), width, rows);
}

// The smallest document with both a text and a line. It has the same content on each call but is a
// new object, so the queue test can tell documents apart by pointer while expecting equal bytes.
Doc textDoc(int type = DocPredCheck)
{
    auto *doc = new PrintingTestDocument(DocType(type));
    doc->add(new Printing::Text(QStringLiteral("Итог"), Qt::AlignRight));
    doc->add(new Printing::Primitive(Printing::Primitive::LineKind));
    return Doc(doc);
}

// A text document of many lines, some KB: more than a small receive
// buffer takes.
Doc longTextDoc()
{
    auto *doc = new PrintingTestDocument(DocPredCheck);
    for (int i = 0; i < 150; ++i)
        doc->add(new Printing::Text(QStringLiteral("Строка номер %1 длинного чека").arg(i)));
    return Doc(doc);
}

// The text comes before the picture so that the picture's commands do not start at the beginning
// of the job; pictureBandsAndParts checks for that offset.
Doc pictureDoc(int rows)
{
    auto *doc = new PrintingTestDocument(DocPredCheck);
    doc->add(new Printing::Text(QStringLiteral("Лого")));
    doc->add(blackPicture(200, rows));
    return Doc(doc);
}

// The (y) of every raster header after `from`.
QList<int> rasterRows(const QByteArray &bytes, qsizetype from = 0)
{
    QList<int> rows;
    const QByteArray head = hex("1D 76 30 00");
    // A raster header is eight bytes: four fixed ones, then the width in bytes and the height in
    // rows, low byte first. A header cut off at the end of the data is not counted.
    for (qsizetype at = bytes.indexOf(head, from); at >= 0 && at + 8 <= bytes.size(); at = bytes.indexOf(head, at + 8)) {
        // The cast to quint8 is needed because char may be signed; without it a byte of 0x80 or
        // more would give a negative size.
        const int x = quint8(bytes[at + 4]) + 256 * quint8(bytes[at + 5]);
        const int y = quint8(bytes[at + 6]) + 256 * quint8(bytes[at + 7]);
        rows << y;
        // Together with the + 8 in the loop header this continues right after the picture data, so
        // data that happens to look like a header is not counted. With a header at 31, x = 64 and
        // y = 25, at becomes 1631 and the search goes on from 1639 = 31 + 8 + 1600.
        at += 8 + qsizetype(x) * y - 8; // skip the data
    }
    return rows;
}

// Waits for `n` printingFinished signals of the spy.
bool waitFinished(QSignalSpy &spy, int n, int timeoutMs = 10000)
{
    // The count is checked before each wait because QSignalSpy::wait() reacts to new signals only;
    // one that has already arrived would not end it. On time-out the result is false, so callers
    // wrap the call in QVERIFY.
    QDeadlineTimer deadline(timeoutMs);
    while (spy.count() < n && !deadline.hasExpired())
        spy.wait(50);
    return spy.count() >= n;
}

} // namespace

class TstSPosPrinter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textJobBytes();
    void commands_data();
    void commands();
    void imageJobBlocks_data();
    void imageJobBlocks();
    void pictureBandsAndParts();
    void failedJobs_data();
    void failedJobs();
    void queueAndStatus();
    void drawerDuringJob();
    void drawerUnreachable();
    void destroyedPrinterReportsItsDocuments();
    void settingsDefaults();
    void printedOnlyWhenTaken_data();
    void printedOnlyWhenTaken();
    void failureReasons_data();
    void failureReasons();
    void drawerPulseTaken_data();
    void drawerPulseTaken();
    void connectWaitDefault_data();
    void connectWaitDefault();
    void dataTextIsNoCommand_data();
    void dataTextIsNoCommand();
    void slowPrinterBound();
};

void TstSPosPrinter::textJobBytes()
{
    printtest::TcpSink sink;
    QuickPosPrinter printer(posJson(sink.port()));
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    const Doc doc = textDoc();
    printer.print(doc);
    // The status is 2 as soon as print() returns, before any event is handled, and 1 once the job
    // has been reported.
    QCOMPARE(printer.getStatus(), 2);
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(0).value<Doc>(), doc);
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QCOMPARE(printer.getStatus(), 1);
    // The bytes are read after the connection has ended; before that the tail of the job may still
    // be on its way to the sink.
    QVERIFY(sink.waitForClosed(1));

    const QByteArray bytes = sink.connections().at(0);
    QVERIFY(bytes.startsWith(hex("1B 40 1B 52 00 1B 74 11 1B 63 33 04 1B 63 34 00 1D 21 00")));
    QVERIFY(bytes.endsWith(hex("0A 0A 1B 69")));
    // Four commands of three bytes each stand before the text, the 12 bytes that
    // dataTextIsNoCommand counts. The two spaces after the word are the right margin.
    const QByteArray right = hex("1B 4D 00 1B 61 02 1B 47 00 1D 21 00") + toCp866(QStringLiteral("Итог")) + hex("20 20 0A");
    QVERIFY2(bytes.contains(right), bytes.toHex(' ').constData());
    QCOMPARE(toCp866(QStringLiteral("Итог")), hex("88 E2 AE A3"));
    // The line fills the tape with whole characters: 42 at 512 dots here and 32 at 384 dots in
    // commands_data, which matches 12 dots a character rounded down.
    const QByteArray line = hex("1B 4D 00 1B 61 00 1D 21 00") + QByteArray(42, char(0xC4)) + hex("13 0A");
    QVERIFY(bytes.contains(line));
    // Once the important parts are checked against hex, this ties renderJob() to what is really
    // sent. The later tests rely on that when they take its bytes as the expected ones.
    QCOMPARE(bytes, printer.renderJob(doc).bytes());
}

void TstSPosPrinter::commands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray pulse = hex("1B 70 00 19 FA");
    QTest::newRow("code page 17") << 5 << QVariantMap{{"codePageByte", 17}} << hex("1B 74 11");
    // A missing parameter counts as 0 and the command is still written, so the printer gets a
    // defined code page and not half a command.
    QTest::newRow("code page missing") << 5 << QVariantMap{} << hex("1B 74 00");
    // Both drawer commands give the same pulse; the number of the drawer does not change the
    // bytes.
    QTest::newRow("drawer 1") << 1 << QVariantMap{} << pulse;
    QTest::newRow("drawer 2") << 2 << QVariantMap{} << pulse;
    QTest::newRow("cut") << 3 << QVariantMap{} << hex("1B 69");
    // The bare line command ends with 13 and no line feed, while the line element of a document,
    // checked in textJobBytes, adds 0A.
    QTest::newRow("line, no feed") << 4 << QVariantMap{} << hex("1B 4D 00") + QByteArray(32, char(0xC4)) + hex("13");
    QTest::newRow("none") << 0 << QVariantMap{} << QByteArray();
}

void TstSPosPrinter::commands()
{
    QFETCH(int, command);
    QFETCH(QVariantMap, params);
    QFETCH(QByteArray, bytes);
    SPosRenderer render;
    // The line row depends on this width: its 32 characters belong to 384 dots.
    render.tape_width_pix = 384;
    QCOMPARE(render.command(PosCommand::Command(command), params), bytes);
}

void TstSPosPrinter::imageJobBlocks_data()
{
    QTest::addColumn<QString>("typePrint");
    QTest::addColumn<int>("docType");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("header");
    // The header gives the block size. At 512 dots a row is 64 bytes (0x40) and 1600 / 64 = 25
    // rows (0x19) make a block; at 384 dots it is 48 bytes (0x30) and 1600 / 48 rounds down to 33
    // rows (0x21).
    QTest::newRow("image at 512") << "image" << int(DocPredCheck) << 512 << hex("1D 76 30 00 40 00 19 00");
    QTest::newRow("image at 384") << "image" << int(DocPredCheck) << 384 << hex("1D 76 30 00 30 00 21 00");
    // An alcohol receipt is printed as an image even when the printer is set to text, so its bytes
    // must look like those of the image rows.
    QTest::newRow("alcohol receipt on a text printer") << "text" << int(DocEgais) << 512
                                                       << hex("1D 76 30 00 40 00 19 00");
}

void TstSPosPrinter::imageJobBlocks()
{
    QFETCH(QString, typePrint);
    QFETCH(int, docType);
    QFETCH(int, width);
    QFETCH(QByteArray, header);
    printtest::TcpSink sink;
    QuickPosPrinter printer(posJson(sink.port(), typePrint, width));
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    // Twelve lines make the page taller than one block, which the check for at least two blocks
    // below depends on.
    auto *doc = new PrintingTestDocument(DocType(docType));
    for (int i = 0; i < 12; ++i)
        doc->add(new Printing::Text(QStringLiteral("Строка %1").arg(i)));
    printer.print(Doc(doc));
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QVERIFY(sink.waitForClosed(1));
    const QByteArray bytes = sink.connections().at(0);
    QVERIFY(bytes.startsWith(hex("1B 40 1B 3D 01 1D 50 B4 B4 1B 52 00 1B 74 02")));
    // The commands before the first block take 31 bytes, so its header must start exactly there.
    QCOMPARE(bytes.mid(31, 8), header);
    QVERIFY(bytes.endsWith(hex("0A 1D 56 01")));
    // Every block but the last is full; together they cover the page.
    const QList<int> rows = rasterRows(bytes);
    QVERIFY(rows.size() >= 2);
    const int full = 1600 / (width / 8);
    for (int i = 0; i + 1 < rows.size(); ++i)
        QCOMPARE(rows.at(i), full);
    QVERIFY(rows.last() >= 1 && rows.last() <= full);
    int total = 0;
    for (int r : rows)
        total += r;
    // Adding up the whole job shows that nothing stands between the blocks. Two blocks of 25 and
    // 10 rows at 512 dots would give 31 + 2 x 8 + 35 x 64 + 4 = 2291 bytes.
    QCOMPARE(bytes.size(), 31 + rows.size() * 8 + total * (width / 8) + 4);
}

void TstSPosPrinter::pictureBandsAndParts()
{
    printtest::TcpSink sink;
    QJsonObject json = posJson(sink.port());
    // Differs from the 5 in posJson(), so finding 7 in the plan shows that the pause comes from
    // this setting.
    json["chunks_delay_ms"] = 7;
    QuickPosPrinter printer(json);
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    const Doc doc = pictureDoc(50);
    printer.print(doc);
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QVERIFY(sink.waitForClosed(1));
    const QByteArray bytes = sink.connections().at(0);
    // These 33 bytes set the printer up again for the picture in the middle of a text job; the
    // search for them finds where the picture begins.
    const QByteArray pictureStart = hex("1B 40 1B 3D 01 1D 50 B4 B4 1B 52 00 1B 74 11 1B 63 33 04 1B 63 34 00 1B 32 "
                                        "1B 4A 09 00 0D 1B 4A 00");
    const qsizetype start = bytes.indexOf(pictureStart);
    QVERIFY(start > 0);
    // Inside a text job a picture is cut into bands of 24 rows, and the last band takes what is
    // left: 50 = 24 + 24 + 2.
    QCOMPARE(rasterRows(bytes, start), (QList<int>{24, 24, 2}));
    QCOMPARE(bytes, printer.renderJob(doc).bytes());

    // 33 + 3 x 8 + 50 x 64 bytes go out in parts of 1460, each waited for
    // and followed by the chunk pause; the rest without a wait.
    const TcpPrintPlan plan = printer.renderJob(doc);
    QList<qsizetype> waitedParts;
    // Looks for a write followed by a drain and then requires a pause. The bound leaves room for
    // reading two steps ahead at the end of the plan.
    for (int i = 0; i + 2 < plan.steps.size(); ++i) {
        if (plan.steps[i].kind == TcpPrintStep::Write && plan.steps[i + 1].kind == TcpPrintStep::Drain) {
            QCOMPARE(plan.steps[i + 2].kind, TcpPrintStep::Pause);
            QCOMPARE(plan.steps[i + 2].ms, 7);
            waitedParts << plan.steps[i].bytes.size();
        }
    }
    // The picture is 33 + 24 + 3200 = 3257 bytes. Two parts of 1460 leave 337, which go out
    // without a drain and so do not appear in this list.
    QCOMPARE(waitedParts, (QList<qsizetype>{1460, 1460}));
}

void TstSPosPrinter::failedJobs_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("typePrint");
    QTest::addColumn<int>("widthPix");
    QTest::addColumn<int>("dropAfter");
    QTest::addColumn<int>("connectTimeout");
    QTest::addColumn<int>("connections");
    // The last column counts connections at the sink, so it is 0 for the rows that use another
    // port. The last two rows expect 1: the printer connects first, and the document turns out to
    // be unprintable after that.
    QTest::newRow("refused port") << "closed" << "text" << 512 << -1 << 2000 << 0;
    QTest::newRow("printer does not answer") << "stalled" << "text" << 512 << -1 << 300 << 0;
    // At 512 dots, 120 rows are 7680 bytes of picture data, so a drop after 2000 bytes falls
    // inside the picture.
    QTest::newRow("dropped mid-picture") << "sink" << "text" << 512 << 2000 << 2000 << 1;
    QTest::newRow("unknown type_print") << "sink" << "pdf" << 512 << -1 << 2000 << 1;
    // A row of the picture is the width divided by 8 in bytes, and 4 / 8 is 0, so there is nothing
    // that could be sent for it.
    QTest::newRow("tape below 8 dots") << "sink" << "text" << 4 << -1 << 2000 << 1;
}

void TstSPosPrinter::failedJobs()
{
    QFETCH(QString, port);
    QFETCH(QString, typePrint);
    QFETCH(int, widthPix);
    QFETCH(int, dropAfter);
    QFETCH(int, connectTimeout);
    QFETCH(int, connections);
    printtest::TcpSink sink;
    sink.dropAfter = dropAfter;
    printtest::StalledPort stalled;
    const quint16 number = port == "sink" ? sink.port() : port == "stalled" ? stalled.port() : printtest::closedPort();
    QJsonObject json = posJson(number, typePrint, widthPix);
    json["connect_timeout_ms"] = connectTimeout;
    // The pauses stretch the sending, so that the sink's drop is noticed while parts of the
    // picture are still to be written.
    json["chunks_delay_ms"] = 20;
    QuickPosPrinter printer(json);
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    printer.print(pictureDoc(120));
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    // A failed job must be reported once, not once for the socket error and again for the end of
    // the job, and it must leave the printer idle.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(printer.getStatus(), 1);
    QCOMPARE(sink.count(), connections);
    if (dropAfter > 0)
        QCOMPARE(sink.connections().at(0).size(), qsizetype(dropAfter));
}

void TstSPosPrinter::queueAndStatus()
{
    printtest::TcpSink sink;
    QuickPosPrinter printer(posJson(sink.port()), 50);
    QList<Doc> reported;
    QList<int> statusAtReport;
    const Doc first = textDoc();
    const Doc second = textDoc();
    const Doc fromSlot = textDoc();
    // The slot calls print() while the printer is still reporting a document. The queue has to
    // survive that, and the new document goes to its end, behind the second one.
    connect(&printer, &IPrinterDevice::printingFinished, this, [&](const Doc &doc, bool ok) {
        QVERIFY(ok);
        reported << doc;
        statusAtReport << printer.getStatus();
        if (doc == first)
            printer.print(fromSlot);
    });
    printer.print(first);
    printer.print(second);
    QCOMPARE(printer.getStatus(), 2);
    // print() does no network work that the sink could have seen yet; the connection comes about
    // when the event loop turns.
    QCOMPARE(sink.count(), 0);
    QDeadlineTimer deadline(10000);
    while (reported.size() < 3 && !deadline.hasExpired()) {
        // Checked every few milliseconds so that a drop to idle between two jobs, or during the 50
        // ms pause after a job, would be caught.
        QCOMPARE(printer.getStatus(), 2);
        QTest::qWait(5);
    }
    QCOMPARE(reported, (QList<Doc>{first, second, fromSlot}));
    // The status is still 2 inside the slot, even for the last document. A slot may add work at
    // that point, so the printer turns idle after the report and not before it.
    QCOMPARE(statusAtReport, (QList<int>{2, 2, 2}));
    QCOMPARE(printer.getStatus(), 1);
    // One connection per job, one after the other.
    QVERIFY(sink.waitForClosed(3));
    QCOMPARE(sink.count(), 3);
    for (const QByteArray &bytes : sink.connections())
        QCOMPARE(bytes, printer.renderJob(first).bytes());
}

void TstSPosPrinter::drawerDuringJob()
{
    printtest::TcpSink sink;
    QJsonObject json = posJson(sink.port());
    // 120 rows are sent in several parts of 1460 bytes with 60 ms after each, which keeps the job
    // running long enough for the drawer to be opened in the middle.
    json["chunks_delay_ms"] = 60;
    QuickPosPrinter printer(json);
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    const Doc doc = pictureDoc(120);
    printer.print(doc);
    // The job is under way (its picture goes out with pauses).
    QTRY_VERIFY_WITH_TIMEOUT(sink.count() == 1 && sink.connections().at(0).size() > 0, 5000);
    QCOMPARE(printer.actions(), int(IPrinterDevice::Cashdrawer));
    QFuture<bool> drawer = printer.openCashdrawerAsync();
    QTRY_VERIFY_WITH_TIMEOUT(drawer.isFinished(), 5000);
    QCOMPARE(drawer.result(), true);
    // The pulse is done while the document is not, so it did not wait in the queue. It goes over a
    // second connection, and the checks below show that its five bytes are not mixed into the job.
    QCOMPARE(finished.count(), 0);
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QVERIFY(sink.waitForClosed(2));
    QCOMPARE(sink.connections().at(1), hex("1B 70 00 19 FA"));
    QCOMPARE(sink.connections().at(0), printer.renderJob(doc).bytes());
}

void TstSPosPrinter::drawerUnreachable()
{
    printtest::StalledPort stalled;
    QJsonObject json = posJson(stalled.port());
    json["connect_timeout_ms"] = 1500;
    SPosPrinter printer(json);
    int ticks = 0;
    QTimer ticker;
    // The ticker shows whether the event loop keeps running: a connect that blocked the thread
    // would stop its count. In 1500 ms about 75 ticks are due, so asking for 20 leaves room for a
    // slow machine.
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    QFuture<bool> drawer = printer.openCashdrawerAsync();
    QVERIFY(printer.openCashdrawer()); // only starts the pulse
    // The limit lies below the 1500 ms connect wait, so neither of the two calls can have waited
    // for the connection.
    QVERIFY(clock.elapsed() < 1000);
    QTRY_VERIFY_WITH_TIMEOUT(drawer.isFinished(), 5000);
    QCOMPARE(drawer.result(), false);
    // The limit is a little under 1500 ms because Qt's timers may fire slightly early.
    QVERIFY(clock.elapsed() >= 1400);
    // The event loop turned all along.
    QVERIFY2(ticks >= 20, QByteArray::number(ticks).constData());

    QJsonObject refused = posJson(printtest::closedPort());
    SPosPrinter closed(refused);
    QFuture<bool> none = closed.openCashdrawerAsync();
    QTRY_VERIFY_WITH_TIMEOUT(none.isFinished(), 5000);
    QCOMPARE(none.result(), false);
}

void TstSPosPrinter::destroyedPrinterReportsItsDocuments()
{
    printtest::StalledPort stalled;
    QJsonObject json = posJson(stalled.port());
    // Long enough for the first job to be still connecting when the printer is deleted, with the
    // second one waiting behind it.
    json["connect_timeout_ms"] = 5000;
    auto *printer = new SPosPrinter(json);
    QList<QPair<Doc, bool>> reported;
    connect(printer, &IPrinterDevice::printingFinished, this,
            [&](const Doc &doc, bool ok) { reported << qMakePair(doc, ok); });
    const Doc running = textDoc();
    const Doc waiting = textDoc();
    printer->print(running);
    printer->print(waiting);
    QTest::qWait(50);
    QVERIFY(reported.isEmpty());
    // Deleting the printer must report each document it still holds as failed, the running one
    // first and then the queue in order. The list is compared right after the delete, so the
    // signals have to be emitted during it.
    delete printer;
    QCOMPARE(reported, (QList<QPair<Doc, bool>>{{running, false}, {waiting, false}}));
}

void TstSPosPrinter::settingsDefaults()
{
    SPosPrinter printer(QJsonObject{{"type", "pos"}, {"name", "P"}});
    QCOMPARE(printer.connect_timeout_ms, quint16(0));
    QCOMPARE(printer.tape_width_pix, 0);
    QCOMPARE(printer.actions(), 0);
    // Unlike the bare device in tst_printerdevice.cpp, a receipt printer without an owner counts
    // as shared.
    QVERIFY(printer.isShared());
    QCOMPARE(printer.getStatus(), 0);
    // With a tape width of 0 no line character fits, so just the closing byte remains.
    QCOMPARE(printer.getLineText(), QByteArray(1, char(0x13)));
}

void TstSPosPrinter::printedOnlyWhenTaken_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("receiveBuffer");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<QString>("reason");
    // The reason is what failureReason() gives while the result is being reported; rows that print
    // expect it to be empty.
    const QString closed = QStringLiteral("соединение закрыто до того, как принтер принял документ");
    QTest::newRow("reads all and closes") << int(printtest::RawSink::ReadAll) << true << 0 << true << QString();
    QTest::newRow("reads all, keeps the connection open")
        << int(printtest::RawSink::ReadAllKeepOpen) << true << 0 << true << QString();
    // What the printer has acknowledged it has taken: the one that closes
    // after 100 bytes has a buffer too small to have taken the rest.
    QTest::newRow("reads 100 bytes and closes, text")
        << int(printtest::RawSink::ReadThenClose) << false << 1024 << false << closed;
    QTest::newRow("reads 100 bytes and closes, picture")
        << int(printtest::RawSink::ReadThenClose) << true << 1024 << false << closed;
    QTest::newRow("reads all, resets right after the cut")
        << int(printtest::RawSink::ReadAllResetAfterCut) << false << 0 << true << QString();
    QTest::newRow("reads all, resets after the job's end")
        << int(printtest::RawSink::ReadAllResetAtEnd) << false << 0 << true << QString();
    QTest::newRow("small buffer, never reads") << int(printtest::RawSink::NeverRead) << true << 1024 << false
                                               << QStringLiteral("принтер не принимает данные");
}

// The job ends ok only when the printer took every byte: a printer that
// closes mid-ticket or takes nothing fails it (in time), one that keeps its
// side open after taking everything does not.
void TstSPosPrinter::printedOnlyWhenTaken()
{
    QFETCH(int, mode);
    QFETCH(bool, picture);
    QFETCH(int, receiveBuffer);
    QFETCH(bool, printed);
    QFETCH(QString, reason);
    printtest::RawSink sink(receiveBuffer);
    sink.mode = printtest::RawSink::Mode(mode);
    QJsonObject json = posJson(sink.port());
    json["connect_timeout_ms"] = 600;
    json["chunks_delay_ms"] = 0;
    // Long where the printer ends the connection itself (the job must not
    // wait it out), short where it keeps it open.
    const int closeWait = sink.mode == printtest::RawSink::ReadAllKeepOpen ? 400 : 5000;
    // The printer's take time-out as short as its connect wait.
    QuickPosPrinter printer(json, 0, closeWait, 600);
    // A picture of 400 rows is some 26 KB.
    const Doc doc = picture ? pictureDoc(400) : longTextDoc();
    const QByteArray all = printer.renderJob(doc).bytes();
    // 400 rows of 64 bytes are 25600, above the limit here. The size matters because a document
    // that fitted into the small receive buffer would count as taken.
    QVERIFY(all.size() > (picture ? 25000 : 300));
    QList<QPair<bool, QString>> reports;
    // The reason is read inside the slot because it is valid only during the report; after it the
    // printer gives an empty text again, as checked below.
    connect(&printer, &IPrinterDevice::printingFinished, this,
            [&](const Doc &, bool ok) { reports << qMakePair(ok, printer.failureReason()); });
    QElapsedTimer clock;
    clock.start();
    printer.print(doc);
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 15000);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(reports.first(), qMakePair(printed, reason));
    QCOMPARE(printer.failureReason(), QString());
    QCOMPARE(sink.count(), 1);
    switch (printtest::RawSink::Mode(mode)) {
    case printtest::RawSink::ReadAll:
        QCOMPARE(sink.connections().first(), all);
        // Ending sooner than the close wait shows that the job noticed the printer closing and did
        // not sit out its timer.
        QVERIFY2(elapsed < closeWait, QByteArray::number(elapsed).constData());
        break;
    case printtest::RawSink::ReadAllKeepOpen:
        QCOMPARE(sink.connections().first(), all);
        QCOMPARE(sink.endedCount(), 1); // the job ended its side
        // This printer does not close its side, so the job waits the full close wait and then
        // still counts as printed.
        QVERIFY2(elapsed >= closeWait, QByteArray::number(elapsed).constData());
        break;
    case printtest::RawSink::ReadThenClose:
        QCOMPARE(sink.connections().first(), all.left(100));
        break;
    case printtest::RawSink::ReadAllResetAfterCut:
    case printtest::RawSink::ReadAllResetAtEnd:
        // Taken whole: the reset does not undo it, nor is it waited out.
        QCOMPARE(sink.connections().first(), all);
        QCOMPARE(sink.resetCount(), 1);
        QVERIFY2(elapsed < closeWait, QByteArray::number(elapsed).constData());
        break;
    case printtest::RawSink::NeverRead:
        // Within the printer's time-out once nothing more is taken.
        QVERIFY2(elapsed >= 600 && elapsed < 600 + 3000, QByteArray::number(elapsed).constData());
        break;
    // A new mode has to state its expected bytes and timing above; without a case the test fails
    // here and does not pass unchecked.
    default:
        QFAIL("a mode without a row");
    }
    QCOMPARE(printer.getStatus(), 1);
}

void TstSPosPrinter::failureReasons_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("typePrint");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused") << "closed" << "text" << "соединение отклонено";
    QTest::newRow("no answer") << "stalled" << "text" << "нет ответа";
    // The connection works in this row; the failure comes from rendering, so the reason speaks of
    // the document and not of the network.
    QTest::newRow("unknown print mode") << "sink" << "pdf" << "документ нельзя напечатать на этом принтере";
}

void TstSPosPrinter::failureReasons()
{
    QFETCH(QString, port);
    QFETCH(QString, typePrint);
    QFETCH(QString, reason);
    printtest::TcpSink sink;
    printtest::StalledPort stalled;
    const quint16 number = port == "sink" ? sink.port() : port == "stalled" ? stalled.port() : printtest::closedPort();
    QJsonObject json = posJson(number, typePrint);
    json["connect_timeout_ms"] = 300;
    QuickPosPrinter printer(json);
    // The address is known from the settings and can be asked for before any connection is tried.
    QCOMPARE(printer.address(), QStringLiteral("127.0.0.1:%1").arg(number));
    QStringList reasons;
    connect(&printer, &IPrinterDevice::printingFinished, this, [&](const Doc &, bool ok) {
        QVERIFY(!ok);
        reasons << printer.failureReason();
    });
    printer.print(textDoc());
    QTRY_COMPARE_WITH_TIMEOUT(reasons.size(), 1, 10000);
    QCOMPARE(reasons.first(), reason);
}

void TstSPosPrinter::drawerPulseTaken_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("closeAfter");
    QTest::addColumn<bool>("opened");
    QTest::newRow("taken") << int(printtest::RawSink::ReadAll) << 0 << true;
    QTest::newRow("taken, connection kept open") << int(printtest::RawSink::ReadAllKeepOpen) << 0 << true;
    QTest::newRow("taken, then reset") << int(printtest::RawSink::ReadAllResetAtEnd) << 0 << true;
    // The five bytes are in the printer's buffer (acknowledged) before it
    // reads two of them and closes: taken, whatever it does with them.
    QTest::newRow("closed after reading 2 of 5 acknowledged bytes")
        << int(printtest::RawSink::ReadThenClose) << 2 << true;
}

void TstSPosPrinter::drawerPulseTaken()
{
    QFETCH(int, mode);
    QFETCH(int, closeAfter);
    QFETCH(bool, opened);
    printtest::RawSink sink;
    sink.mode = printtest::RawSink::Mode(mode);
    sink.closeAfter = closeAfter;
    // The short close wait keeps the row with the open connection quick, since there the pulse
    // ends when this wait runs out.
    QuickPosPrinter printer(posJson(sink.port()), 0, 300);
    QFuture<bool> drawer = printer.openCashdrawerAsync();
    QTRY_VERIFY_WITH_TIMEOUT(drawer.isFinished(), 10000);
    QCOMPARE(drawer.result(), opened);
    QCOMPARE(sink.count(), 1);
    // A closeAfter of 0 stands for reading the whole pulse, so five bytes are expected; with 2 the
    // sink has read just 1B 70, yet the drawer counts as opened.
    QCOMPARE(sink.connections().first(), hex("1B 70 00 19 FA").left(closeAfter > 0 ? closeAfter : 5));
}

void TstSPosPrinter::connectWaitDefault_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("wait");
    QTest::addColumn<int>("expected");
    // An invalid QVariant means that the key is left out of the settings, which must give the same
    // wait as a stored 0.
    QTest::newRow("receipt printer, no wait") << "pos" << QVariant() << 4000;
    QTest::newRow("receipt printer, wait 0") << "pos" << QVariant(0) << 4000;
    QTest::newRow("receipt printer, wait 1500") << "pos" << QVariant(1500) << 1500;
    QTest::newRow("label printer, no wait") << "zpl" << QVariant() << 4000;
    QTest::newRow("label printer, wait 0") << "zpl" << QVariant(0) << 4000;
    QTest::newRow("label printer, wait 1500") << "zpl" << QVariant(1500) << 1500;
}

// A printer row without a connect wait, or with 0, waits the default for
// the connection: every job it starts (a document, the drawer) says so. The
// stored setting stays as the row has it.
void TstSPosPrinter::connectWaitDefault()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, wait);
    QFETCH(int, expected);
    // The printer never answers: the jobs stay at their connection.
    printtest::StalledPort stalled;
    QJsonObject json = posJson(stalled.port());
    json["type"] = kind;
    json.remove("connect_timeout_ms");
    if (wait.isValid())
        json["connect_timeout_ms"] = wait.toInt();
    std::unique_ptr<NetworkPrinter> printer;
    if (kind == QLatin1String("pos"))
        printer = std::make_unique<SPosPrinter>(json);
    else
        printer = std::make_unique<ZplPrinter>(json);
    printer->print(textDoc());
    if (kind == QLatin1String("pos"))
        printer->openCashdrawerAsync();
    // The jobs are children of the printer and exist as soon as print() returns, so they can be
    // inspected without turning the event loop. A receipt printer has two, for the document and
    // the drawer, and a label printer has one.
    const QList<TcpPrintJob *> jobs = printer->findChildren<TcpPrintJob *>();
    QCOMPARE(jobs.size(), kind == QLatin1String("pos") ? 2 : 1);
    for (const TcpPrintJob *job : jobs) {
        QVERIFY(!job->isDone());
        QCOMPARE(job->connectTimeoutMs(), expected);
    }
    // An invalid QVariant gives 0 here, so a receipt printer without the key must hold 0 although
    // its jobs wait 4000. The label printer's stored value is compared only when the row sets one.
    if (kind == QLatin1String("pos") || wait.isValid())
        QCOMPARE(int(printer->connect_timeout_ms), wait.toInt());
}

void TstSPosPrinter::dataTextIsNoCommand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("align");
    QTest::addColumn<bool>("doubleWidth");
    QTest::addColumn<QStringList>("lines");
    // The zero character is added separately because fromUtf8() would stop at a zero inside the
    // literal. ESC and GS become one space each; the seven controls after V and the zero give the
    // eight spaces before the exclamation mark.
    const QString commands = QString::fromUtf8("Суп\x1b" "i\x1d" "V\x01\x07\x18\x0c\x7f\x10\x04") + QChar(0) + "!";
    QTest::newRow("control characters become spaces")
        << commands << int(PosText::Left) << false
        << QStringList{QStringLiteral("Суп i V") + QString(8, QLatin1Char(' ')) + QStringLiteral("!")};
    // A CR LF pair is one break and a lone CR is one too. Later lines start at column 4, the width
    // of "  - ", also the one that brings two spaces of its own, while an empty line stays empty.
    QTest::newRow("line breaks of a comment keep its indent")
        << QStringLiteral("  - без лука\r\nи соли\rи перца\n\n  зелень") << int(PosText::Left) << false
        << QStringList{"  - без лука", "    и соли", "    и перца", "", "    зелень"};
    // The first line has 37 characters; the next word with its space would make 50, past the 42
    // that fit. The space at the break is dropped.
    QTest::newRow("a long line breaks at spaces")
        << QStringLiteral("Борщ с пампушками, сметаной и зеленью по-домашнему большой") << int(PosText::Left)
        << false << QStringList{"Борщ с пампушками, сметаной и зеленью", "по-домашнему большой"};
    // A word without spaces is cut at the tape width: 100 = 42 + 42 + 16.
    QTest::newRow("a long word is cut") << QString(100, QChar(u'Ж')) << int(PosText::Left) << false
                                        << QStringList{QString(42, QChar(u'Ж')), QString(42, QChar(u'Ж')),
                                                       QString(16, QChar(u'Ж'))};
    // A wide character takes two places, so 42 / 2 = 21 fit and 30 are split into 21 and 9.
    QTest::newRow("double width halves the line")
        << QString(30, QChar(u'Щ')) << int(PosText::Left) << true
        << QStringList{QString(21, QChar(u'Щ')), QString(9, QChar(u'Щ'))};
    // The two spaces of the margin are added to each line, so they have to be reckoned with when
    // the text is broken. Three groups are 32 characters and 34 with the margin; a fourth group
    // would make 43 even without it.
    QTest::newRow("right-aligned lines keep their margin")
        << QStringLiteral("1234567890 1234567890 1234567890 1234567890 12") << int(PosText::Right) << false
        << QStringList{"1234567890 1234567890 1234567890  ", "1234567890 12  "};
    QTest::newRow("centred, a feed") << QStringLiteral("\n") << int(PosText::Center) << false << QStringList{"", ""};
    // The emoji is two UTF-16 units but must give a single question mark; half a pair on its own
    // gives one as well.
    QTest::newRow("an emoji and a lone surrogate are one ? each")
        << (QStringLiteral("Пицца 🍕 ") + QChar(0xD800) + QStringLiteral(" ок")) << int(PosText::Left) << false
        << QStringList{"Пицца ? ? ок"};
}

// Text is data: the renderer writes it cleaned of control characters and
// laid out within the tape (42 characters at 512 dots), so that no byte of
// it is a command and no line runs past the tape.
void TstSPosPrinter::dataTextIsNoCommand()
{
    QFETCH(QString, text);
    QFETCH(int, align);
    QFETCH(bool, doubleWidth);
    QFETCH(QStringList, lines);
    SPosRenderer render;
    render.tape_width_pix = 512;
    QByteArray expected;
    // Line feeds stand between the lines and not after the last one; textEl() adds the final one,
    // which the size check at the end counts.
    for (int i = 0; i < lines.size(); ++i)
        expected += (i > 0 ? QByteArray("\n") : QByteArray()) + toCp866(lines.at(i));
    const QByteArray written = render.textLines(text, PosText::TextAlign(align), doubleWidth);
    QCOMPARE(written, expected);
    for (const char b : written)
        QVERIFY2(quint8(b) >= 0x20 || b == '\n', written.toHex(' ').constData());

    // The whole element: its commands, then the lines, then LF.
    const PosText element(text, PosText::TextAlign(align),
                          doubleWidth ? PosText::DoubleWidth : PosText::Normal, PosText::NormalStyle);
    const QByteArray bytes = render.textEl(element);
    // The 12 bytes are the four commands of three bytes each that stand before the text, and the 1
    // is the closing line feed.
    QCOMPARE(bytes.size(), 12 + written.size() + 1);
    QVERIFY(bytes.endsWith(written + "\n"));
}

// A printer that keeps taking bytes is waited for, but not past the job's
// bound: here a fast reader with a small buffer (its window opens every
// half second) and a bound of twice the take time-out alone.
void TstSPosPrinter::slowPrinterBound()
{
    printtest::RawSink sink(2048);
    sink.mode = printtest::RawSink::SlowRead;
    // At this speed 40000 bytes would take about 20 seconds, while the bound is 2 x 3000 ms = 6
    // seconds, so the job has to be cut off on the way.
    sink.bytesPerSecond = 2000;
    TcpPrintJob job(QStringLiteral("127.0.0.1"), sink.port(), 2000);
    job.setTakeTimeoutMs(3000);
    job.setOverallMsPerByte(0);
    TcpPrintPlan plan;
    plan.append(QByteArray(40000, 'x'));
    // The plan is handed over once the connection stands, so the slot must be connected before
    // start() is called.
    connect(&job, &TcpPrintJob::connected, this, [&] { job.run(plan); });
    QSignalSpy finished(&job, &TcpPrintJob::finished);
    job.start();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), false);
    // The reason must differ from the one for a printer that takes nothing: here the take time-out
    // is never reached, because some bytes go out within every 3 seconds.
    QCOMPARE(job.failure(), TcpPrintJob::TooSlow);
    QCOMPARE(job.failureText(), QStringLiteral("принтер принимает данные слишком медленно"));
    // It was taking bytes all along.
    QCOMPARE(sink.count(), 1);
    // Six seconds at 2000 bytes a second come to roughly 12000 bytes, well inside the two limits.
    // More than 4000 also means that the sink read beyond its 2048-byte buffer.
    QVERIFY(sink.connections().first().size() > 4000);
    QVERIFY(sink.connections().first().size() < 40000);
}

// The generated main creates the application object, whose event handling the timers and sockets
// of these tests need.
QTEST_MAIN(TstSPosPrinter)
#include "tst_sposprinter.moc"
