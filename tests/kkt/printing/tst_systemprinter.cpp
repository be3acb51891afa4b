/*
 * Prints small image documents through SystemPrinter into PDF files and reads those files back to
 * see where the image landed on the page. Before a test, init() installs a PdfCatalogue that turns
 * jobs into numbered files in a fresh temporary folder, and cleanup() takes it out again. Tests
 * hand over a document, let the event loop deliver printingFinished, and then pass the file to
 * pdfFacts(), which follows the transformation matrices in the page content. The remaining tests
 * cover failed jobs, the absent cash drawer and a printer deleted with work outstanding.
 */
#include <QTest>

#include <QBuffer>
#include <QDir>
#include <QThreadPool>
#include <QtEndian>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>

#include "kkt/printing/systemprinter.h"
#include "printingtestdocument.h"

using namespace Printing;

namespace {

using Doc = QSharedPointer<AbstractPrintableDocument>;

// One operating-system printer, "Кухня", whose jobs become PDF files
// job-1.pdf, job-2.pdf, ... in a folder; "Сломанный" is listed but its
// printer cannot begin (its file cannot be written).
class PdfCatalogue : public SystemPrinterCatalogue
{
public:
    explicit PdfCatalogue(const QString &folder) : folder(folder) {}
    QStringList printerNames() const override { return {QStringLiteral("Кухня"), QStringLiteral("Сломанный")}; }
    std::unique_ptr<QPrinter> printer(const QString &name) const override
    {
        if (name != QStringLiteral("Кухня") && name != QStringLiteral("Сломанный"))
            return nullptr;
        // Full page at A4 removes the margins, so the image can start at the very left and top
        // edge, as the position checks require.
        auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setFullPage(true);
        if (name == QStringLiteral("Сломанный"))
            printer->setOutputFileName(QStringLiteral("/nonexistent-folder/job.pdf"));
        else
            printer->setOutputFileName(QDir(folder).filePath(QStringLiteral("job-%1.pdf").arg(++jobs)));
        return printer;
    }
    QString folder;
    // Mutable because printer() is const yet numbers the files. The count is raised before use and
    // just for "Кухня", so the first file is job-1.pdf and a broken or unknown name uses up no
    // number.
    mutable std::atomic<int> jobs{0};
};

// A document that is one black block of `rows` x 300 pixels (a table cell
// with a dark background would do the same; an image is simplest).
Doc blockDocument(int rows)
{
    auto *doc = new PrintingTestDocument(DocPredCheck);
    QImage image(300, rows, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    doc->add(new Printing::Image("data:image/png;base64," + png.toBase64(), 300, rows));
    return Doc(doc);
}

// The pages of a PDF file that Qt wrote, and where its images landed: each
// image's box in PDF points (origin at the bottom left of the page), from
// the content streams' matrices ("q", "Q", "cm") at each "Do".
struct PdfFacts
{
    int pages = 0;
    QList<QRectF> images;
};

struct PdfMatrix
{
    // The defaults are the identity matrix. A point maps as x' = a*x + c*y + e and y' = b*x + d*y
    // + f, so order matters in times(): scaling by 2 and then shifting x by 10 takes (1, 1) to
    // (12, 2).
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // This matrix applied first, then `then`.
    PdfMatrix times(const PdfMatrix &then) const
    {
        return {a * then.a + b * then.c, a * then.b + b * then.d, c * then.a + d * then.c,
                c * then.b + d * then.d, e * then.a + f * then.c + then.e, e * then.b + f * then.d + then.f};
    }
    QPointF map(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
};

PdfFacts pdfFacts(const QString &path)
{
    QFile file(path);
    PdfFacts facts;
    // An unreadable file gives zero pages and no images, so a missing job shows up as a failed
    // page count in the caller.
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    const QByteArray pdf = file.readAll();
    // The character after "Page" must not be "s", otherwise the "/Type /Pages" tree node would be
    // counted as a page too.
    static const QRegularExpression pageObject(QStringLiteral("/Type\\s*/Page[^s]"));
    facts.pages = int(QString::fromLatin1(pdf).count(pageObject));
    static const QRegularExpression streamHead(QStringLiteral("<<(.*?)>>\\s*stream\\r?\\n"),
                                               QRegularExpression::DotMatchesEverythingOption);
    // Latin-1 maps one byte to one character, so match offsets in the text are valid byte offsets
    // in `pdf`, even across binary stream data.
    const QString text = QString::fromLatin1(pdf);
    auto streams = streamHead.globalMatch(text);
    while (streams.hasNext()) {
        const auto head = streams.next();
        const qsizetype begin = head.capturedEnd();
        const qsizetype end = pdf.indexOf("endstream", begin);
        // Image streams hold pixels, not drawing operators, and reading them as tokens could
        // produce false matches.
        if (end < 0 || head.captured(1).contains(QLatin1String("/Image")))
            continue;
        QByteArray body = pdf.mid(begin, end - begin);
        if (head.captured(1).contains(QLatin1String("/FlateDecode"))) {
            // qUncompress() expects a four-byte big-endian size ahead of the zlib data, which a
            // PDF stream lacks. The 16 MiB put there is an estimate for the output buffer, not the
            // real length.
            QByteArray sized(4, 0);
            qToBigEndian<quint32>(quint32(16 * 1024 * 1024), sized.data());
            body = qUncompress(sized + body);
        }
        QList<PdfMatrix> stack;
        PdfMatrix ctm;
        QList<double> numbers;
        // PDF operators follow their operands, so numbers pile up until a word arrives that is not
        // a number; that word uses them and the list is then emptied.
        for (const QByteArray &token : body.simplified().split(' ')) {
            bool isNumber = false;
            const double value = token.toDouble(&isNumber);
            if (isNumber) {
                numbers << value;
                continue;
            }
            if (token == "q") {
                stack << ctm;
            } else if (token == "Q" && !stack.isEmpty()) {
                ctm = stack.takeLast();
            } else if (token == "cm" && numbers.size() >= 6) {
                const qsizetype n = numbers.size();
                const PdfMatrix m{numbers[n - 6], numbers[n - 5], numbers[n - 4],
                                  numbers[n - 3], numbers[n - 2], numbers[n - 1]};
                // The new matrix goes in front of the current one: what is drawn later passes
                // through `m` first and then through the transformations already in force.
                ctm = m.times(ctm);
            } else if (token == "Do") {
                // A PDF image is drawn in the unit square, so its corners (0, 0) and (1, 1) give
                // the box. Taking minimum and maximum keeps the box upright when the matrix flips
                // an axis. Since y grows upwards here, QRectF::bottom(), the larger y, is the
                // upper edge on the page.
                const QPointF p0 = ctm.map(0, 0);
                const QPointF p1 = ctm.map(1, 1);
                facts.images << QRectF(QPointF(qMin(p0.x(), p1.x()), qMin(p0.y(), p1.y())),
                                       QPointF(qMax(p0.x(), p1.x()), qMax(p0.y(), p1.y())));
            }
            numbers.clear();
        }
    }
    return facts;
}

// Checks the count before waiting, so signals that have already arrived are not missed, and waits
// in short slices until `n` are in or 20 seconds have passed.
bool waitFinished(QSignalSpy &spy, int n)
{
    QDeadlineTimer deadline(20000);
    while (spy.count() < n && !deadline.hasExpired())
        spy.wait(20);
    return spy.count() >= n;
}

} // namespace

class TstSystemPrinter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void onePageImageTopLeft();
    void twoDocumentsInOrder();
    void failures_data();
    void failures();
    void noDrawer();
    void destroyedPrinterReportsItsDocuments();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PdfCatalogue> catalogue;
};

void TstSystemPrinter::init()
{
    dir = std::make_unique<QTemporaryDir>();
    catalogue = std::make_unique<PdfCatalogue>(dir->path());
    SystemPrinterCatalogue::setInstance(catalogue.get());
}

void TstSystemPrinter::cleanup()
{
    // The order matters: the registered pointer is cleared while the catalogue still exists, and
    // the folder goes last because the catalogue's printers write into it.
    SystemPrinterCatalogue::setInstance(nullptr);
    catalogue.reset();
    dir.reset();
}

void TstSystemPrinter::onePageImageTopLeft()
{
    // The two names differ on purpose: the catalogue knows "Кухня" but not "Офис", so the job
    // succeeds only if the lookup goes by "printer_name".
    SystemPrinter printer(QJsonObject{{"type", "system"}, {"name", "Офис"}, {"printer_name", "Кухня"}});
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    const Doc doc = blockDocument(200);
    printer.print(doc);
    QCOMPARE(printer.getStatus(), 2);
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(0).value<Doc>(), doc);
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QCOMPARE(printer.getStatus(), 1);

    const PdfFacts facts = pdfFacts(QDir(dir->path()).filePath("job-1.pdf"));
    QCOMPARE(facts.pages, 1);
    QCOMPARE(facts.images.size(), 1);
    // The short document fills the A4 page's width (595 points) from its
    // left edge, at the top (842 points up from the bottom), its height in
    // proportion: 240 pixels (200 rows and 40 of blank paper) of 512.
    const QRectF box = facts.images.at(0);
    QVERIFY2(qAbs(box.left()) < 1.0 && qAbs(box.bottom() - 842.0) < 1.0 && qAbs(box.width() - 595.0) < 2.0,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(box.left()).arg(box.top()).arg(box.width()).arg(box.height())));
    // With a width of 595 points this expects a height of about 279. The box is that of the whole
    // 512-pixel-wide raster, not of the 300-pixel block within it.
    QVERIFY(qAbs(box.height() - box.width() * 240.0 / 512.0) < 2.0);
}

void TstSystemPrinter::twoDocumentsInOrder()
{
    SystemPrinter printer(QJsonObject{{"type", "system"}, {"printer_name", "Кухня"}});
    QList<Doc> order;
    // The status must still be 2 while the signal is being handled, even for the last document. A
    // failed check leaves just the lambda, before the append, so the wait below would then also
    // time out.
    connect(&printer, &IPrinterDevice::printingFinished, this, [&](const Doc &doc, bool ok) {
        QVERIFY(ok);
        QCOMPARE(printer.getStatus(), 2);
        order << doc;
    });
    const Doc first = blockDocument(100);
    const Doc second = blockDocument(900);
    printer.print(first);
    printer.print(second);
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 20000);
    QCOMPARE(order, (QList<Doc>{first, second}));
    QCOMPARE(printer.getStatus(), 1);
    // Gives a surplus printingFinished time to arrive; the count must stay at two.
    QTest::qWait(50);
    QCOMPARE(order.size(), 2);
    // The second, tall one is shrunk onto its one page.
    const PdfFacts facts = pdfFacts(QDir(dir->path()).filePath("job-2.pdf"));
    QCOMPARE(facts.pages, 1);
    QCOMPARE(facts.images.size(), 1);
    // 940 x 512 pixels is taller than the page: its height fits the page's
    // and it keeps to the left.
    const QRectF box = facts.images.at(0);
    // At full width the raster would be 595 * 940 / 512, about 1092 points high, so the height
    // limits the scale and the width becomes about 459 points.
    QVERIFY(qAbs(box.height() - 842.0) < 2.0);
    QVERIFY(qAbs(box.left()) < 1.0);
    QVERIFY(qAbs(box.width() - 842.0 * 512.0 / 940.0) < 2.0);
}

void TstSystemPrinter::failures_data()
{
    QTest::addColumn<QString>("printerName");
    // The rows fail at different stages: for the first the catalogue returns null, for the second
    // it returns a printer whose output path cannot be written.
    QTest::newRow("no such printer") << "Нет такого";
    QTest::newRow("printing cannot begin") << "Сломанный";
}

void TstSystemPrinter::failures()
{
    QFETCH(QString, printerName);
    SystemPrinter printer(QJsonObject{{"type", "system"}, {"printer_name", printerName}});
    QSignalSpy finished(&printer, &IPrinterDevice::printingFinished);
    printer.print(blockDocument(10));
    QVERIFY(waitFinished(finished, 1));
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QCOMPARE(printer.getStatus(), 1);
}

void TstSystemPrinter::noDrawer()
{
    SystemPrinter printer(QJsonObject{{"type", "system"}, {"printer_name", "Кухня"}});
    QCOMPARE(printer.actions(), 0);
    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    QCOMPARE(printer.jsonActions(), (QJsonObject{{"cashdrawer", false}}));
    QVERIFY(!printer.openCashdrawer());
}

void TstSystemPrinter::destroyedPrinterReportsItsDocuments()
{
    auto *printer = new SystemPrinter(QJsonObject{{"type", "system"}, {"printer_name", "Кухня"}});
    QList<QPair<Doc, bool>> reported;
    connect(printer, &IPrinterDevice::printingFinished, this,
            [&](const Doc &doc, bool ok) { reported << qMakePair(doc, ok); });
    const Doc running = blockDocument(50);
    const Doc waiting = blockDocument(50);
    printer->print(running);
    printer->print(waiting);
    // No event loop runs between print() and this delete, and the list is compared straight
    // afterwards, so both failures must be signalled synchronously during destruction, in the
    // order the documents were queued.
    delete printer;
    QCOMPARE(reported, (QList<QPair<Doc, bool>>{{running, false}, {waiting, false}}));
    // The job that was running ends on the pool without the printer.
    QThreadPool::globalInstance()->waitForDone(20000);
}

QTEST_MAIN(TstSystemPrinter)
#include "tst_systemprinter.moc"
