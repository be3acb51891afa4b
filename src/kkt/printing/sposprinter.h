#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

#include "kkt/printing/networkprinter.h"
#include "kkt/printing/posprimitives.h"

namespace Printing {

// The ESC/POS bytes of a receipt printer for its settings. A plain value, so
// that a job builds its bytes on a pool thread from a copy.
class SPosRenderer
{
public:
    QString type_print;
    int tape_width_pix = 0;
    int chunks_delay_ms = 0;
    char codeTable = 17;
    int dotsPerByte = 8;

    // The whole job for a document: text, image, or not ok (an unknown print
    // mode, a tape narrower than 8 dots).
    TcpPrintPlan job(const QSharedPointer<Printing::AbstractPrintableDocument> &doc) const;

    QByteArray cmdInit() const;
    QByteArray lineText() const;
    // A text element: its font and alignment, then its lines.
    QByteArray textEl(const PosText &text) const;
    // The lines of a text, cleaned, wrapped to the tape and encoded, with
    // LF between them; a right-aligned line ends in two spaces.
    QByteArray textLines(const QString &text, PosText::TextAlign align, bool doubleWidth) const;
    QByteArray line() const;
    QByteArray command(PosCommand::Command command, const QMap<QString, QVariant> &params) const;
    // The picture's bytes, sent in parts of at most 1460 bytes with a wait
    // and the chunk pause after each full part, then the text initialisation.
    void pictureEl(TcpPrintPlan &plan, const PosPicture &picture) const;
    // A whole page image in raster blocks of at most 1600 bytes.
    void imagePage(TcpPrintPlan &plan, const QImage &image) const;

    // Packed 1-bit rows; empty unless the image is 1-bit and not empty.
    static QByteArray pureImgData(const QImage &image);
    QByteArray cmdPrintImage(const QByteArray &data, int widthDots, int rows) const;
};

// The network receipt printer ("pos"): ESC/POS over a raw TCP connection
// per job, the document printed as text primitives or as one raster image
// (an alcohol receipt always as an image), and the cash drawer on the
// printer. Lives on the GUI thread.
class SPosPrinter : public NetworkPrinter
{
    Q_OBJECT
public:
    static constexpr int pictureChunkBytes = 1460;
    static constexpr int rasterBlockBytes = 1600;
    static constexpr int writeWaitMs = 1000;
    static constexpr int imagePagePauseMs = 250;
    static constexpr int afterJobPause = 1000;

    explicit SPosPrinter(const QJsonObject &json, QObject *parent = nullptr);

    int actions() const override;
    bool isShared() const override { return true; }
    // Starts the drawer pulse and returns at once (true: started).
    bool openCashdrawer() override;
    // The pulse on a connection of its own, never a job's: true once it was
    // written.
    QFuture<bool> openCashdrawerAsync() override;

    // The bytes of one job, as a pool thread builds them.
    TcpPrintPlan renderJob(const QSharedPointer<Printing::AbstractPrintableDocument> &doc) const
    {
        return m_render.job(doc);
    }
    QByteArray _cmdInit() const { return m_render.cmdInit(); }
    QByteArray getLineText(bool = false) const { return m_render.lineText(); }

    QString type_print;
    int chunks_delay_ms = 0;
    int tape_width = 0;
    int tape_width_pix = 0;
    bool is_have_cashdraw = false;
    const QByteArray textCodecName = QByteArrayLiteral("IBM 866");

protected:
    PlanBuilder planFor(QSharedPointer<Printing::AbstractPrintableDocument> doc) const override;
    QString logName() const override { return QStringLiteral("SPosPrinter"); }

private:
    SPosRenderer m_render;
};

} // namespace Printing
