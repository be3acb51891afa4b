/*
 * Turns a document into the bytes for an ESC/POS printer and sends the pulse that opens the cash
 * drawer. SPosPrinter copies the settings that rendering needs into m_render, and planFor()
 * captures a copy of that, so SPosRenderer::job() works on a pool thread without touching the
 * printer. job() fills a TcpPrintPlan either with the whole page as one dithered picture or,
 * element by element, with text and commands. The drawer pulse goes out through a TcpPrintJob of
 * its own, outside the document queue.
 */
#include "kkt/printing/sposprinter.h"

#include <QDebug>
#include <QPainter>
#include <QPromise>

#include "kkt/printing/abstractprintabledocument.h"
#include "kkt/printing/cp866.h"
#include "kkt/printing/printtext.h"

namespace Printing {

namespace {

QByteArray sposBytes(std::initializer_list<int> bytes)
{
    QByteArray out;
    out.reserve(int(bytes.size()));
    for (int b : bytes)
        out.append(char(b));
    return out;
}

const QByteArray sposFontA = sposBytes({0x1B, 0x4D, 0x00});
const QByteArray sposDrawerPulse = sposBytes({0x1B, 0x70, 0x00, 0x19, 0xFA});
const QByteArray sposCut = sposBytes({0x1B, 0x69});

} // namespace

// --- bytes ---------------------------------------------------------------------

QByteArray SPosRenderer::cmdInit() const
{
    // pictureEl() opens with a sequence of its own that has a fixed value where codeTable stands
    // here, so this is written again after a picture for the text that follows.
    return sposBytes({0x1B, 0x40, 0x1B, 0x52, 0x00, 0x1B, 0x74, codeTable, 0x1B, 0x63, 0x33, 0x04, 0x1B, 0x63, 0x34,
                      0x00, 0x1D, 0x21, 0x00});
}

QByteArray SPosRenderer::lineText() const
{
    // One character for every 12 dots: a tape of 576 dots gives 48.
    QByteArray out(tape_width_pix > 0 ? tape_width_pix / 12 : 0, char(0xC4));
    out.append(char(0x13));
    return out;
}

QByteArray SPosRenderer::textEl(const PosText &text) const
{
    // Each setting is sent even at its default, because the printer keeps the last one it was
    // given; a bold title would otherwise carry over into the next text.
    QByteArray out = sposFontA;
    switch (text.textAlign()) {
    case PosText::Center: out += sposBytes({0x1B, 0x61, 0x01}); break;
    case PosText::Right: out += sposBytes({0x1B, 0x61, 0x02}); break;
    default: out += sposBytes({0x1B, 0x61, 0x00}); break;
    }
    out += text.style() == PosText::Bold ? sposBytes({0x1B, 0x47, 0x01}) : sposBytes({0x1B, 0x47, 0x00});
    bool doubleWidth = false;
    switch (text.fontType()) {
    case PosText::DoubleWidthHeight:
        out += sposBytes({0x1D, 0x21, 0x11});
        doubleWidth = true;
        break;
    case PosText::DoubleWidth:
        out += sposBytes({0x1D, 0x21, 0x10});
        doubleWidth = true;
        break;
    case PosText::DoubleHeight: out += sposBytes({0x1D, 0x21, 0x01}); break;
    default: out += sposBytes({0x1D, 0x21, 0x00}); break;
    }
    out += textLines(text.text(), text.textAlign(), doubleWidth);
    out += char(0x0A);
    return out;
}

QByteArray SPosRenderer::textLines(const QString &text, PosText::TextAlign align, bool doubleWidth) const
{
    // The text is data: cleaned of control characters and laid out within
    // the tape here, so that only this renderer writes commands. A
    // right-aligned line keeps two spaces of margin.
    const int chars = qMax(1, tape_width_pix / (doubleWidth ? 24 : 12));
    // On 576 dots a line has 48 characters, or 24 in double width; aligned right, the text wraps
    // at 46 or 22 and two spaces follow it. A tape of one character gets no margin.
    const int margin = align == PosText::Right ? qMin(2, chars - 1) : 0;
    const int indent = align == PosText::Left ? PrintText::hangingIndent(text) : 0;
    const QStringList lines = PrintText::wrap(text, chars - margin, indent);
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += char(0x0A);
        out += toCp866(lines.at(i) + QString(margin, QLatin1Char(' ')));
    }
    return out;
}

QByteArray SPosRenderer::line() const
{
    // Alignment and size are set back first: lineText() counts characters of 12 dots, so after a
    // double-width text the rule would need twice the tape.
    return sposFontA + sposBytes({0x1B, 0x61, 0x00, 0x1D, 0x21, 0x00}) + lineText() + char(0x0A);
}

QByteArray SPosRenderer::command(PosCommand::Command command, const QMap<QString, QVariant> &params) const
{
    switch (int(command)) {
    case PosCommand::OpenCashDrawer:
    case PosCommand::OpenCashDrawerAlt: return sposDrawerPulse;
    case PosCommand::Cut: return sposCut;
    case PosCommand::FontALine: return sposFontA + lineText();
    case PosCommand::SetCodePage:
        return sposBytes({0x1B, 0x74}) + char(params.value(QStringLiteral("codePageByte")).toInt());
    default: return {};
    }
}

QByteArray SPosRenderer::pureImgData(const QImage &image)
{
    if (image.isNull() || image.format() != QImage::Format_Mono || image.width() <= 0 || image.height() <= 0)
        return {};
    const int rowBytes = (image.width() + 7) / 8;
    if (image.bytesPerLine() < rowBytes) {
        qWarning() << "Invalid QImage line padding";
        return {};
    }
    QByteArray out;
    out.reserve(rowBytes * image.height());
    // Row by row, because QImage pads scan lines to multiples of 4 bytes: at 400 dots a line holds
    // 50 bytes of picture in 52, and the padding must not reach the printer.
    for (int y = 0; y < image.height(); ++y)
        out.append(reinterpret_cast<const char *>(image.constScanLine(y)), rowBytes);
    return out;
}

QByteArray SPosRenderer::cmdPrintImage(const QByteArray &data, int widthDots, int rows) const
{
    const int x = widthDots / dotsPerByte;
    // Width in bytes and height in rows go low byte first: 300 rows become 44 and 1. data must
    // hold exactly that many rows, since the printer reads what follows the header as picture by
    // count.
    QByteArray out = sposBytes({0x1D, 0x76, 0x30, 0x00, x % 256, x / 256, rows % 256, rows / 256});
    return out + data;
}

void SPosRenderer::pictureEl(TcpPrintPlan &plan, const PosPicture &picture) const
{
    qDebug().noquote() << "void Printing::SPosPrinter::printPictureEl(Printing::PosPicture*)"
                       << "SPosPrinter::printPictureEl start";
    if (!picture.image || picture.image->isNull())
        return;
    const QImage &source = *picture.image;
    // As wide as the tape whatever the picture, so that rows have one known length. A wider
    // picture is clipped: 800 dots centred on 576 gives x = -112 and loses 112 on each side.
    QImage canvas(tape_width_pix, source.height(), QImage::Format_RGB16);
    if (canvas.isNull())
        return;
    canvas.fill(Qt::white);
    int x = 0;
    if (picture.align == PosPicture::Center)
        x = (tape_width_pix - source.width()) / 2;
    else if (picture.align == PosPicture::Right)
        x = tape_width_pix - source.width();
    {
        // The block ends the painter before canvas is converted.
        QPainter painter(&canvas);
        painter.drawImage(x, 0, source);
    }
    const QImage mono = canvas.convertToFormat(QImage::Format_Mono, Qt::AutoColor | Qt::DiffuseDither);
    const QByteArray packed = pureImgData(mono);
    const int rowBytes = (tape_width_pix + 7) / 8;
    QByteArray out = sposBytes({0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x50, 0xB4, 0xB4, 0x1B, 0x52, 0x00, 0x1B, 0x74,
                                0x11, 0x1B, 0x63, 0x33, 0x04, 0x1B, 0x63, 0x34, 0x00, 0x1B, 0x32, 0x1B, 0x4A, 0x09,
                                0x00, 0x0D, 0x1B, 0x4A, 0x00});
    const int rows = rowBytes > 0 ? int(packed.size() / rowBytes) : 0;
    // Each band of up to 24 rows has a header of its own: 100 rows make four bands of 24 and one
    // of 4.
    for (int top = 0; top < rows; top += 24) {
        const int band = qMin(24, rows - top);
        out += cmdPrintImage(packed.mid(qsizetype(top) * rowBytes, qsizetype(band) * rowBytes), tape_width_pix,
                             band);
    }
    // Each part is a write of its own.
    qsizetype at = 0;
    // The split goes by byte count and may fall inside a band, as the printer sees one stream. A
    // length that is an exact multiple leaves a full last part, so the write after the loop is not
    // empty.
    while (out.size() - at > SPosPrinter::pictureChunkBytes) {
        plan.add(TcpPrintStep::write(out.mid(at, SPosPrinter::pictureChunkBytes)));
        plan.add(TcpPrintStep::drain(SPosPrinter::writeWaitMs));
        plan.add(TcpPrintStep::pause(chunks_delay_ms));
        at += SPosPrinter::pictureChunkBytes;
    }
    plan.add(TcpPrintStep::write(out.mid(at)));
    plan.add(TcpPrintStep::write(cmdInit()));
}

void SPosRenderer::imagePage(TcpPrintPlan &plan, const QImage &image) const
{
    const QImage mono = image.convertToFormat(QImage::Format_Mono, Qt::ColorOnly | Qt::DiffuseDither);
    const QByteArray packed = pureImgData(mono);
    const int perRow = tape_width_pix / 8;
    // Whole rows, so that no part is planned to end within one. job() has turned away widths below
    // 8 dots, which keeps perRow above 0 here.
    const int rowsPerPart = SPosPrinter::rasterBlockBytes / perRow;
    const qsizetype partBytes = qsizetype(perRow) * rowsPerPart;
    plan.append(sposBytes({0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x50, 0xB4, 0xB4, 0x1B, 0x52, 0x00, 0x1B, 0x74, 0x02,
                           0x1B, 0x63, 0x33, 0x04, 0x1B, 0x63, 0x34, 0x00, 0x1B, 0x32, 0x1B, 0x4A, 0x09, 0x1B, 0x4A,
                           0x00}));
    for (qsizetype at = 0; at < packed.size(); at += partBytes) {
        const QByteArray part = packed.mid(at, partBytes);
        plan.append(cmdPrintImage(part, tape_width_pix, int(part.size() / perRow)));
        plan.add(TcpPrintStep::drain(SPosPrinter::writeWaitMs));
    }
    plan.append(sposBytes({0x0A, 0x1D, 0x56, 0x01}));
    plan.add(TcpPrintStep::drain(SPosPrinter::writeWaitMs));
    plan.add(TcpPrintStep::pause(SPosPrinter::imagePagePauseMs));
}

TcpPrintPlan SPosRenderer::job(const QSharedPointer<Printing::AbstractPrintableDocument> &doc) const
{
    TcpPrintPlan plan;
    if (!doc || tape_width_pix < 8) {
        qWarning() << "SPosPrinter: tape width below 8 dots:" << tape_width_pix;
        plan.ok = false;
        return plan;
    }
    // A DocEgais document is drawn as a picture whatever type_print says, even when it names no
    // known mode.
    if (type_print == QLatin1String("image") || doc->type() == DocEgais) {
        imagePage(plan, doc->asImage(tape_width_pix, QImage::Format_RGB16));
    } else if (type_print == QLatin1String("text")) {
        plan.append(cmdInit());
        const QList<QSharedPointer<PosPrimitive>> elements = doc->asPos(tape_width_pix);
        for (const QSharedPointer<PosPrimitive> &element : elements) {
            // The casts below rely on type: an element must be of the class its type names, and a
            // type not listed adds nothing.
            switch (element->type) {
            case PosPrimitive::TextElement: plan.append(textEl(*static_cast<PosText *>(element.get()))); break;
            case PosPrimitive::PictureElement: pictureEl(plan, *static_cast<PosPicture *>(element.get())); break;
            case PosPrimitive::CommandElement: {
                const auto *cmd = static_cast<PosCommand *>(element.get());
                plan.append(command(cmd->command, cmd->getParam()));
                break;
            }
            case PosPrimitive::LineElement: plan.append(line()); break;
            default: break;
            }
        }
        plan.append(sposBytes({0x0A, 0x0A}) + sposCut);
    } else {
        qWarning() << "SPosPrinter: unknown type_print" << type_print;
        plan.ok = false;
    }
    return plan;
}

// --- the printer ---------------------------------------------------------------

SPosPrinter::SPosPrinter(const QJsonObject &json, QObject *parent)
    : NetworkPrinter(json, 0, parent)
    , type_print(json.value(QLatin1String("type_print")).toString())
    , chunks_delay_ms(json.value(QLatin1String("chunks_delay_ms")).toInt())
    , tape_width(json.value(QLatin1String("tape_width")).toInt())
    , tape_width_pix(json.value(QLatin1String("tape_width_pix")).toInt())
    , is_have_cashdraw(json.value(QLatin1String("is_have_cashdraw")).toBool(false))
{
    afterJobPauseMs = afterJobPause;
    // Copied once; a later change to these members of the printer does not reach the renderer.
    m_render.type_print = type_print;
    m_render.tape_width_pix = tape_width_pix;
    m_render.chunks_delay_ms = chunks_delay_ms;
}

int SPosPrinter::actions() const
{
    return is_have_cashdraw ? Cashdrawer : NoAction;
}

NetworkPrinter::PlanBuilder SPosPrinter::planFor(QSharedPointer<Printing::AbstractPrintableDocument> doc) const
{
    return [render = m_render, doc] { return render.job(doc); };
}

bool SPosPrinter::openCashdrawer()
{
    // The future is dropped, so true means just that the attempt was started; a failure goes to
    // the log.
    openCashdrawerAsync();
    return true;
}

QFuture<bool> SPosPrinter::openCashdrawerAsync()
{
    // QPromise cannot be copied, so the lambda shares it. If the printer is destroyed before the
    // job finishes, the job goes with it as its child, and the last reference to the promise ends
    // the future as cancelled.
    auto promise = QSharedPointer<QPromise<bool>>::create();
    promise->start();
    QFuture<bool> future = promise->future();
    // The pulse counts as given only once the printer took its bytes.
    auto *job = new TcpPrintJob(ip_address, ip_port, connect_timeout_ms, this);
    job->setCloseWaitMs(closeWaitMs);
    job->setTakeTimeoutMs(takeTimeoutMs);
    connect(job, &TcpPrintJob::connected, job, [job] {
        TcpPrintPlan plan;
        plan.append(sposDrawerPulse);
        job->run(plan);
    });
    connect(job, &TcpPrintJob::finished, job, [job, promise, where = address()](bool ok) {
        if (!ok)
            qWarning().noquote() << "SPosPrinter: cash drawer not opened on" << where << job->failureText();
        promise->addResult(ok);
        promise->finish();
        job->deleteLater();
    });
    job->start();
    return future;
}

} // namespace Printing
