// Printing outside the fiscal documents: text lines, line feeds, barcodes,
// raster graphics and two-dimensional barcodes.

#include "classic_interface/impl.h"

#include "tarnek/codepages.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kkt_driver {

namespace {

// One print line command (2F) takes 64 bytes of text; on a model with flag
// 23 the rest of a 254-byte command (247 bytes), or of its longer command
// buffer on protocol 2.
constexpr std::size_t kPrintingLineWindow = 64;
constexpr std::size_t kPrintingShortFrameData = 254;
constexpr std::size_t kPrintingLineHeader = 7;
constexpr std::size_t kPrintingUploadBlock = 64;

std::size_t printingLineWindow(tarnek::VelkorFiscalPrinter &device, int protocolType)
{
    const auto &properties = device.deviceProperties();
    if (!properties.flag23())
        return kPrintingLineWindow;
    std::size_t limit = kPrintingShortFrameData;
    if (protocolType == 1 && properties.maxCmdLength() > 255)
        limit = properties.maxCmdLength();
    return limit - kPrintingLineHeader;
}

} // namespace

std::uint8_t classic_interface::Impl::printFlags()
{
    std::uint8_t flags = 0;
    if (UseJournalRibbon.get())
        flags |= 0x01;
    if (UseReceiptRibbon.get())
        flags |= 0x02;
    if (UseSlipDocument.get())
        flags |= 0x04;
    if (UseSlipCheck.get())
        flags |= 0x08;
    if (CarryStrings.get())
        flags |= 0x40;
    if (DelayedPrint.get())
        flags |= 0x80;
    return flags;
}

void classic_interface::Impl::PrintStringWithFont()
{
    const auto font = checkedCast<std::uint8_t>(FontType, "FontType");
    if (WrapStrings.get()) {
        doPrintStringWithWrap(font);
        return;
    }
    checkOperatorAnswer(device->nativePrinter()->printStringWithFont(printFlags(), font, StringForPrinting.get()));
}

void classic_interface::Impl::doPrintStringWithWrap(std::uint8_t font)
{
    // Control bytes print as spaces, a character the register cannot show
    // as "?".
    std::string text = tarnek::toDeviceText(tarnek::cleanText(StringForPrinting.get()), 0);
    const auto &properties = device->deviceProperties();
    std::size_t width = 255;
    if (properties.modelKind() != 1) {
        const auto &fonts = properties.fonts();
        if (font < 1 || font > fonts.size())
            throw std::out_of_range("invalid vector<T> subscript");
        width = static_cast<std::size_t>(fonts[font - 1u].charsPerLine());
    }
    // A line is never longer than one print command carries.
    width = std::min(width, printingLineWindow(*device, ProtocolType.get()));
    logger->debug("{} max width for font {} is {}", "doPrintStringWithWrap", font, width);
    if (width == 0)
        throw tarnek::BadCommandResultException(-8, fmt::format("font {} has no characters per line", font));
    const std::uint8_t flags = printFlags();
    while (!text.empty()) {
        const std::size_t n = std::min(width, text.size());
        checkOperatorAnswer(device->nativePrinter()->printBasicLineWithFont(flags, font, text.substr(0, n)));
        text.erase(0, n);
    }
}

void classic_interface::Impl::FeedDocument()
{
    const auto lines = checkedCast<std::uint8_t>(StringQuantity, "StringQuantity");
    checkOperatorAnswer(device->nativePrinter()->feedDocument(printFlags(), lines));
}

void classic_interface::Impl::FinishDocument()
{
    checkOperatorAnswer(
        device->nativePrinter()->finishDocument(static_cast<std::uint8_t>(FinishDocumentMode.get() & 0xFF)));
}

void classic_interface::Impl::PrintBarCode()
{
    const std::string digits = BarCode.get().substr(0, 12);
    const unsigned long long number = std::stoull(digits);
    checkOperatorAnswer(device->nativePrinter()->printBarcode(number & 0xFFFFFFFFFFull));
}

// Graphic barcodes are not printed by this driver (code -12).
void classic_interface::Impl::PrintBarcodeGraph()
{
    throw tarnek::BadCommandResultException(-12);
}

void classic_interface::Impl::LoadGraphics512()
{
    const int buffer = GraphBufferType.get();
    if (buffer != 0 && buffer != 1)
        throwInvalidProperty("GraphBufferType");
    const int lineLength = LineLength.get();
    if (lineLength < 1 || lineLength > (buffer == 0 ? 40 : 64))
        throwInvalidProperty("LineLength");
    const int lineLimit = buffer == 0 ? 1200 : 600;
    const int first = FirstLineNumber.get();
    if (first < 1 || first > lineLimit)
        throwInvalidProperty("FirstLineNumber");
    const int count = LineNumber.get();
    if (count < 0 || count > lineLimit)
        throwInvalidProperty("LineNumber");
    const std::string data = LineData.get();
    if (data.size() < static_cast<std::size_t>(count) * static_cast<std::size_t>(lineLength))
        throwInvalidProperty("LineData");
    checkOperatorAnswer(device->nativePrinter()->loadGraphics512(
        static_cast<std::uint8_t>(lineLength), static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(count),
        static_cast<std::uint8_t>(buffer), std::vector<std::uint8_t>(data.begin(), data.end())));
}

void classic_interface::Impl::PrintGraphics512()
{
    const int horizontal = HorizScale.get();
    if (horizontal < 0 || horizontal > 6)
        throwInvalidProperty("HorizScale");
    const auto first = checkedCast<std::uint16_t>(FirstLineNumber, "FirstLineNumber");
    const auto last = checkedCast<std::uint16_t>(LastLineNumber, "LastLineNumber");
    const auto vertical = checkedCast<std::uint8_t>(VertScale, "VertScale");
    checkOperatorAnswer(device->nativePrinter()->printGraphics512(first, last, vertical,
                                                                  static_cast<std::uint8_t>(horizontal), printFlags()));
}

void classic_interface::Impl::LoadAndPrint2DBarcode()
{
    const std::string data = BarCode.get();
    int block = BlockNumber.get();
    for (std::size_t offset = 0; offset < data.size(); offset += kPrintingUploadBlock, ++block) {
        if (block < 0 || block > 255)
            throwInvalidProperty("blockNumber");
        const std::size_t n = std::min(kPrintingUploadBlock, data.size() - offset);
        const std::vector<std::uint8_t> part(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                             data.begin() + static_cast<std::ptrdiff_t>(offset + n));
        checkOperatorAnswer(device->nativePrinter()->uploadData(0, static_cast<std::uint8_t>(block), part));
    }
    const int kept = BarcodeDataLength.get();
    BarcodeDataLength.set(static_cast<int>(data.size()));
    try {
        print2DBarcode();
    } catch (...) {
        BarcodeDataLength.set(kept);
        throw;
    }
    BarcodeDataLength.set(kept);
}

void classic_interface::Impl::GetFontMetrics()
{
    const auto font = checkedCast<std::uint8_t>(FontType, "FontType");
    const auto answer = device->nativePrinter()->readFontParametrs(font);
    checkAnswer(answer);
    PrintWidth.set(answer.printWidth);
    CharWidth.set(answer.charWidth);
    CharHeight.set(answer.charHeight);
    FontCount.set(answer.fontCount);
}

} // namespace kkt_driver
