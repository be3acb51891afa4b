/*
 * Sends labels from ZplPrinter to TCP sinks on the local machine and compares the received bytes
 * with the expected ZPL. The document classes build the label text and, in one case, record what
 * the printer asked for. Results come back through printingFinished, so tests run the event loop
 * before they look at the outcome or at the sink. Further tests cover connections that fail or
 * close early, escaping of data, default settings and the conversion from millimetres to printer
 * dots.
 */
#include <QTest>

#include <QSignalSpy>

#include "kkt/printing/printtext.h"
#include "kkt/printing/zplprinter.h"
#include "printingtestdocument.h"
#include "tcpsinksupport.h"

using namespace Printing;

namespace {

using Doc = QSharedPointer<AbstractPrintableDocument>;

// A label: its ZPL form names the size it was asked for; `padding` (when
// set) is one more field, to make the label long.
class LabelDocument : public PrintingTestDocument
{
public:
    QString asZplDoc(Printing::TapeType tape, const QSize &size) const override
    {
        asked = size;
        askedTape = tape;
        const QString more = padding.isEmpty() ? QString() : QStringLiteral("^FO20,60^FD%1^FS").arg(padding);
        // The optional field is substituted last, because QString::arg() scans the whole string
        // again on each call and a "%1" inside the padding would otherwise be replaced as well.
        return QStringLiteral("^XA^PW%1^LL%2^FO20,20^FDLabel 1^FS%3^XZ").arg(size.width()).arg(size.height()).arg(more);
    }
    // Mutable so that the const asZplDoc() can record its arguments. The -1 below means that no
    // label has been asked for yet.
    mutable QSize asked;
    mutable int askedTape = -1;
    QString padding;
};

// A label of dish names from data, each a field of its own.
class DishLabel : public PrintingTestDocument
{
public:
    explicit DishLabel(const QStringList &names) : names(names) {}
    QString asZplDoc(Printing::TapeType, const QSize &) const override
    {
        QString zpl = QStringLiteral("^XA^CI28");
        for (int i = 0; i < names.size(); ++i)
            zpl += QStringLiteral("^FO20,%1").arg(20 + 40 * i) + Printing::PrintText::zplField(names.at(i));
        return zpl + QStringLiteral("^XZ");
    }
    QStringList names;
};

// The 2000 ms connection timeout is well below the 10 seconds the tests wait, so a connection that
// times out is still reported in time.
QJsonObject zplJson(quint16 port)
{
    return {{"type", "zpl"},       {"name", "Этикетки"}, {"ip_address", "127.0.0.1"}, {"ip_port", int(port)},
            {"tape_width", 60},    {"tape_height", 40}, {"connect_timeout_ms", 2000}};
}

bool waitFinished(QSignalSpy &spy, int n)
{
    QDeadlineTimer deadline(10000);
    while (spy.count() < n && !deadline.hasExpired())
        spy.wait(50);
    return spy.count() >= n;
}

} // namespace

class TstZplPrinter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void labelArrivesByteForByte();
    void documentWithoutLabelForm();
    void refusedConnection();
    void secondLabelWaits();
    void labelPrintedOnlyWhenTaken();
    void dataNeverEndsAField();
    void settings();
    void mmToPoints_data();
    void mmToPoints();
};

void TstZplPrinter::labelArrivesByteForByte()
{
    printtest::TcpSink sink;
    ZplPrinter printer(zplJson(sink.port()));
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    auto *label = new LabelDocument;
    const Doc doc(label);
    printer.print(doc);
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(0).value<Doc>(), doc);
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    // Waits for the connection to close before reading the sink, so the comparison covers the
    // whole transmission.
    QVERIFY(sink.waitForClosed(1));
    QCOMPARE(sink.connections().at(0), QByteArray("^XA^PW60^LL40^FO20,20^FDLabel 1^FS^XZ"));
    // The configured 60 x 40 reaches the document unchanged; converted to dots at the default
    // resolution, the width would have been 479.
    QCOMPARE(label->asked, QSize(60, 40));
    QCOMPARE(label->askedTape, 0);
    QCOMPARE(printer.getStatus(), 1);
}

void TstZplPrinter::documentWithoutLabelForm()
{
    printtest::TcpSink sink;
    ZplPrinter printer(zplJson(sink.port()));
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    // This class lacks the asZplDoc() override of the label classes above, and the job has to end
    // as a failure, not as an empty label printed successfully.
    printer.print(Doc(new PrintingTestDocument));
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    // The connection was opened and closed, nothing sent.
    QVERIFY(sink.waitForClosed(1));
    QCOMPARE(sink.count(), 1);
    QCOMPARE(sink.connections().at(0), QByteArray());
}

void TstZplPrinter::refusedConnection()
{
    ZplPrinter printer(zplJson(printtest::closedPort()));
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    printer.print(Doc(new LabelDocument));
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(1).toBool(), false);
}

void TstZplPrinter::secondLabelWaits()
{
    printtest::TcpSink sink;
    ZplPrinter printer(zplJson(sink.port()));
    QList<Doc> order;
    const Doc first(new LabelDocument);
    const Doc second(new LabelDocument);
    connect(&printer, &IPrinterDevice::printingFinished, this, [&](const Doc &doc, bool ok) {
        QVERIFY(ok);
        // The printer still counts as busy while it reports, also for the last label; the status
        // is back at 1 once the handler has returned.
        QCOMPARE(printer.getStatus(), 2);
        order << doc;
    });
    printer.print(first);
    printer.print(second);
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 10000);
    QCOMPARE(order, (QList<Doc>{first, second}));
    QCOMPARE(printer.getStatus(), 1);
    // Two closed connections are expected, since a label travels over a connection of its own.
    QVERIFY(sink.waitForClosed(2));
}

void TstZplPrinter::labelPrintedOnlyWhenTaken()
{
    // What the printer acknowledged it has taken: a printer with a small
    // buffer that reads 10 bytes of a long label and closes has not taken
    // the rest.
    printtest::RawSink sink(1024);
    sink.mode = printtest::RawSink::ReadThenClose;
    sink.closeAfter = 10;
    ZplPrinter printer(zplJson(sink.port()));
    QCOMPARE(printer.address(), QStringLiteral("127.0.0.1:%1").arg(sink.port()));
    QList<QPair<bool, QString>> reports;
    // The reason is read inside the handler, so it belongs to the job being reported and not to a
    // later one.
    connect(&printer, &IPrinterDevice::printingFinished, this,
            [&](const Doc &, bool ok) { reports << qMakePair(ok, printer.failureReason()); });
    auto *longLabel = new LabelDocument;
    // 12000 characters are far more than the sink's 1024-byte setting and the 10 bytes it reads,
    // so a large part of the label is still untaken when the connection closes.
    longLabel->padding = QString(12000, QLatin1Char('X'));
    printer.print(Doc(longLabel));
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 10000);
    QCOMPARE(reports.first(),
             qMakePair(false, QStringLiteral("соединение закрыто до того, как принтер принял документ")));
    QCOMPARE(sink.connections().first(), QByteArray("^XA^PW60^L"));

    // Read whole, the same label prints.
    sink.mode = printtest::RawSink::ReadAll;
    // Uses the same printer again: an earlier failure must not block the next job, and its reason
    // must be gone after a success.
    printer.print(Doc(new LabelDocument));
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 10000);
    QCOMPARE(reports.last(), qMakePair(true, QString()));
    QCOMPARE(sink.connections().last(), QByteArray("^XA^PW60^LL40^FO20,20^FDLabel 1^FS^XZ"));
}

// Dish names on a label: the data's "^" and "~" arrive escaped (after ^FH)
// and its control characters as spaces, so every command of the label is
// the document's own.
void TstZplPrinter::dataNeverEndsAField()
{
    printtest::RawSink sink;
    ZplPrinter printer(zplJson(sink.port()));
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    // The names cover embedded commands, the underscore that introduces a hex escape after ^FH,
    // control characters, a long text of two-byte letters and a character outside the basic plane.
    // The NUL is appended separately because fromUtf8() on a C string would stop at it.
    const QStringList names{
        QStringLiteral("Суп^XZ~JR^FDчужое"),
        QStringLiteral("a_b"),
        QString::fromUtf8("\x1b\x1d\x10\x07\x18\x0c\x7f") + QChar(0) + QStringLiteral("\r\nКомпот"),
        QString(5000, QChar(u'Ж')),
        QStringLiteral("Пицца 🍕"),
    };
    printer.print(Doc(new DishLabel(names)));
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QVERIFY(sink.waitFor([&] { return sink.closedCount() == 1; }));
    const QByteArray label = sink.connections().first();
    // ^XA ^CI28, four commands a field, ^XZ.
    QCOMPARE(label.count('^'), qsizetype(2 + 4 * names.size() + 1));
    QCOMPARE(label.count('~'), qsizetype(0));
    for (const char b : label)
        QVERIFY2(quint8(b) >= 0x20, label.left(200).toHex(' ').constData());
    // The escapes are hexadecimal ASCII codes: 5E for the caret, 7E for the tilde and 5F for the
    // underscore.
    QVERIFY(label.contains(QStringLiteral("^FH^FDСуп_5EXZ_7EJR_5EFDчужое^FS").toUtf8()));
    QVERIFY(label.contains("^FH^FDa_5Fb^FS"));
    // The ten control characters, seven from the literal plus NUL, CR and LF, come out as nine
    // spaces, so the replacement is not one for one.
    QVERIFY(label.contains((QStringLiteral("^FH^FD") + QString(9, QLatin1Char(' ')) + QStringLiteral("Компот^FS")).toUtf8()));
    QVERIFY(label.endsWith("^XZ"));
}

void TstZplPrinter::settings()
{
    // With just a type and a name given, the values below are the defaults; -1 stands for a tape
    // size that was not configured.
    ZplPrinter printer(QJsonObject{{"type", "zpl"}, {"name", "L"}});
    QCOMPARE(printer.connect_timeout_ms, quint16(4000));
    QCOMPARE(printer.dpi, 203);
    QCOMPARE(printer.tape_width, -1);
    QCOMPARE(printer.tape_height, -1);
    QCOMPARE(printer.actions(), 0);
    QVERIFY(!printer.isShared());
    QVERIFY(!printer.openCashdrawer());
    QFuture<bool> drawer = printer.openCashdrawerAsync();
    // The future must be finished on return, as no event loop runs here to complete it later.
    QVERIFY(drawer.isFinished());
    QCOMPARE(drawer.result(), false);
}

void TstZplPrinter::mmToPoints_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<float>("mm");
    QTest::addColumn<int>("points");
    // A dpi of 0 leaves the key out, so the default of 203 applies. Fractions are dropped: 10 /
    // 25.4 * 203 is 79.92 and gives 79. Rounding to the nearest dot would break this row and the
    // next.
    QTest::newRow("10 mm") << 0 << 10.0f << 79;
    QTest::newRow("60 mm") << 0 << 60.0f << 479;
    // 25.4f is stored slightly below 25.4, so the exact product lies just under 203 and is
    // expected to truncate to 202.
    QTest::newRow("an inch") << 0 << 25.4f << 202;
    QTest::newRow("10 mm at 300 dpi") << 300 << 10.0f << 118;
}

void TstZplPrinter::mmToPoints()
{
    QFETCH(int, dpi);
    QFETCH(float, mm);
    QFETCH(int, points);
    QJsonObject json{{"type", "zpl"}};
    if (dpi)
        json["dpi"] = dpi;
    ZplPrinter printer(json);
    QCOMPARE(printer.mmToPoints(mm), points);
}

QTEST_MAIN(TstZplPrinter)
#include "tst_zplprinter.moc"
