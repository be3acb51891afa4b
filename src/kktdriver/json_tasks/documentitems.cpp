// Item lists printed on the register: texts wrapped and aligned to the
// measured fonts, barcodes, pictures, the additional requisites, receipt
// positions (positionitem.cpp), and the free document "nonFiscal".

#include "json_tasks/japi.h"

#include "tarnek/messages.h"

#include <utility>

namespace japi {

namespace {

// The bytes of the character that starts with `lead`: 1 for ASCII and for a
// byte that cannot start a character.
std::size_t itemCharBytes(unsigned char lead)
{
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

bool itemCharStarts(unsigned char byte)
{
    return byte < 0x80 || (byte & 0xE0) == 0xC0 || (byte & 0xF0) == 0xE0 || (byte & 0xF8) == 0xF0;
}

// Characters per line of a font measured by "configure"; false when the font
// has no usable metrics.
bool itemCharsPerLine(std::int32_t font, std::size_t &chars)
{
    std::int32_t charWidth = 0;
    std::int32_t printWidth = 0;
    if (font < 1 || font > 9 || !fontMetrics(font, charWidth, printWidth) || charWidth <= 0 || printWidth <= 0)
        return false;
    chars = static_cast<std::size_t>(printWidth / charWidth);
    return true;
}

// The first `chars` characters of the text.
std::string itemLeadingChars(const std::string &text, std::size_t chars)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (itemCharStarts(static_cast<unsigned char>(text[i]))) {
            if (seen == chars)
                return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

std::int32_t printTextItem(kkt_driver::classic_interface &ci, const Json &item)
{
    const std::string text = readString(item, "text");
    if (text.empty()) {
        ci.Set_StringQuantity(1);
        return ci.FeedDocument();
    }
    const std::string alignment = readString(item, "alignment");
    const std::string wrap = readString(item, "wrap");
    std::int64_t font = readInt(item, "font", 5);
    const bool doubleWidth = readBool(item, "doubleWidth", false);
    const bool doubleHeight = readBool(item, "doubleHeight", false);
    const bool journal = readBool(item, "storeInJournal", false);
    if (doubleWidth || doubleHeight)
        font = 2;
    const auto fontNumber = static_cast<std::int32_t>(font);

    ci.Set_CarryStrings(false);
    ci.Set_UseJournalRibbon(journal);
    ci.Set_FontType(fontNumber);

    std::size_t width = utf8Length(text);
    std::size_t perLine = 0;
    // A font too narrow for one character is taken as unmeasured: its lines
    // would hold nothing.
    if (wrap != "none" && itemCharsPerLine(fontNumber, perLine) && perLine > 0)
        width = perLine;
    if (width == 0)
        width = 1;

    const bool words = wrap == "words";
    std::size_t position = 0;
    for (;;) {
        const std::string line = nextTextLine(text, position, width, words);
        if (line.empty())
            return 0;
        ci.Set_StringForPrinting(alignTextLine(line, fontNumber, alignment));
        if (const std::int32_t result = ci.PrintStringWithFont(); result != 0)
            return result;
    }
}

struct ItemBarcodeType
{
    const char *name;
    std::int32_t value;
};

constexpr ItemBarcodeType kItemBarcodeTypes[] = {
    {"UPCA", 0}, {"UPCE", 1}, {"EAN13", 2}, {"EAN8", 3},    {"CODE39", 4},
    {"ITF", 5},  {"CODABAR", 6}, {"CODE93", 7}, {"CODE128", 8}, {"QR", 3},
};

std::int32_t printBarcodeItem(kkt_driver::classic_interface &ci, const Json &item)
{
    const std::string barcode = readString(item, "barcode");
    const std::string typeName = readString(item, "barcodeType");
    const std::string alignment = readString(item, "alignment");
    const std::int64_t scale = readInt(item, "scale", 1);
    const auto height = static_cast<std::int32_t>(readInt(item, "height", 30));
    const bool printText = readBool(item, "printText", false);

    const ItemBarcodeType *type = nullptr;
    for (const auto &row : kItemBarcodeTypes)
        if (typeName == row.name)
            type = &row;
    if (type == nullptr)
        return static_cast<std::int32_t>(kInvalidBarcodeType);

    ci.Set_UseJournalRibbon(printText);
    ci.Set_LineNumber(height);
    ci.Set_BarcodeType(type->value);
    ci.Set_BarCode(barcode);
    ci.Set_BarcodeAlignment(alignment == "center"  ? kkt_driver::BarcodeAlignment::baCenter
                            : alignment == "right" ? kkt_driver::BarcodeAlignment::baRight
                                                   : kkt_driver::BarcodeAlignment::baLeft);
    if (typeName == "EAN13")
        return ci.PrintBarCode();
    if (typeName == "QR") {
        // The code goes up from block 0; the print command counts from 1.
        ci.Set_BarcodeStartBlockNumber(1);
        ci.Set_BarcodeParameter1(0);
        ci.Set_BarcodeParameter3(scale < 2 ? 3 : 4);
        ci.Set_BarcodeParameter5(2);
        return ci.LoadAndPrint2DBarcode();
    }
    ci.Set_BarWidth(height);
    return ci.PrintBarcodeGraph();
}

// Picture lines 1 to 400 are graphics memory lines 201 to 600.
std::int32_t printMemoryPictureItem(kkt_driver::classic_interface &ci, const Json &item)
{
    const std::int64_t first = readInt(item, "firstLine", -1);
    const std::int64_t last = readInt(item, "lastLine", -1);
    if (last < first || first < 1 || first > 400 || last < 1 || last > 400)
        return static_cast<std::int32_t>(kMissingValue);
    ci.Set_FirstLineNumber(static_cast<std::int32_t>(first + 200));
    ci.Set_LastLineNumber(static_cast<std::int32_t>(last + 201));
    return ci.PrintGraphics512();
}

std::int32_t printPixelsItem(kkt_driver::classic_interface &ci, const Json &item)
{
    taskLogger()->error("load pixels");
    const std::string pixels = readString(item, "pixels");
    const std::int64_t width = readInt(item, "width", 0);
    if (width < 1 || width > 512) {
        taskLogger()->error("width is {}", width);
        return static_cast<std::int32_t>(kMissingValue);
    }
    const auto scale = static_cast<std::int32_t>(readInt(item, "scale", 1));
    ci.Set_UseReceiptRibbon(true);
    ci.Set_UseSlipDocument(false);
    ci.Set_HorizScale(scale);
    ci.Set_VertScale(scale);
    return printPicture(ci, pixels, width);
}

// The requisite goes with the current operation; whether it arrived does
// not stop the list.
void sendAttributeItem(kkt_driver::classic_interface &ci, const TagRecord &record, bool print)
{
    ci.Set_UseReceiptRibbon(print);
    sendOperationTag(ci, record, false);
    ci.Set_UseReceiptRibbon(true);
}

std::int32_t printOneItem(kkt_driver::classic_interface &ci, const std::string &type, const Json &item,
                          std::int32_t checkType, bool validateMarks, Json &validationResults)
{
    if (type == "text")
        return printTextItem(ci, item);
    if (type == "barcode")
        return printBarcodeItem(ci, item);
    if (type == "pictureFromMemory")
        return printMemoryPictureItem(ci, item);
    if (type == "pixels")
        return printPixelsItem(ci, item);
    if (type == "userAttribute") {
        TagRecord record{1084, {}, {}};
        addChildTag(record.children, 1085, readString(item, "name"));
        addChildTag(record.children, 1086, readString(item, "value"));
        sendAttributeItem(ci, record, readBool(item, "print", true));
        return 0;
    }
    if (type == "additionalAttribute") {
        const bool print = readBool(item, "print", true);
        sendAttributeItem(ci, TagRecord{1192, readString(item, "value"), {}}, print);
        return 0;
    }
    if (type == "position")
        return printPositionItem(ci, item, checkType, validateMarks, validationResults);
    return 0;
}

} // namespace

std::size_t utf8Length(const std::string &text)
{
    std::size_t count = 0;
    for (const char byte : text)
        if (itemCharStarts(static_cast<unsigned char>(byte)))
            ++count;
    return count;
}

std::string nextTextLine(const std::string &text, std::size_t &position, std::size_t width, bool words)
{
    if (position >= text.size())
        return {};
    const std::size_t start = position;
    std::size_t i = start;
    std::size_t count = 0;
    std::size_t runStart = std::string::npos;
    bool wordSeen = false;
    bool previousSpace = false;
    while (count < width && i < text.size()) {
        const bool space = text[i] == ' ';
        if (space && !previousSpace)
            runStart = i;
        if (!space && previousSpace)
            wordSeen = true;
        previousSpace = space;
        i += std::min(itemCharBytes(static_cast<unsigned char>(text[i])), text.size() - i);
        ++count;
    }
    if (count < width) {
        position = text.size();
        return text.substr(start);
    }
    if (words && wordSeen && runStart != std::string::npos && runStart > start) {
        std::size_t next = runStart;
        while (next < text.size() && text[next] == ' ')
            ++next;
        position = next;
        return text.substr(start, runStart - start);
    }
    position = i;
    return text.substr(start, i - start);
}

std::string alignTextLine(const std::string &line, std::int32_t font, const std::string &alignment)
{
    std::size_t perLine = 0;
    if ((alignment != "center" && alignment != "right") || !itemCharsPerLine(font, perLine))
        return line;
    const std::size_t length = utf8Length(line);
    if (length > perLine)
        return itemLeadingChars(line, perLine);
    const std::size_t room = perLine - length;
    if (alignment == "right")
        return std::string(room, ' ') + line;
    return std::string(room / 2 + room % 2, ' ') + line + std::string(room / 2, ' ');
}

std::int32_t printDocumentItems(kkt_driver::classic_interface &ci, Json items, bool delayedPrint,
                                std::int32_t checkType, bool validateMarks, Json &validationResults)
{
    if (!items.is_array())
        return static_cast<std::int32_t>(kMissingValue);
    ci.Set_DelayedPrint(delayedPrint);
    for (const auto &item : items) {
        const std::string type = readString(item, "type");
        if (type.empty())
            return static_cast<std::int32_t>(kMissingValue);
        if (const std::int32_t result = printOneItem(ci, type, item, checkType, validateMarks, validationResults);
            result != 0)
            return result;
    }
    return 0;
}

std::int32_t printItemList(kkt_driver::classic_interface &ci, Json items, bool delayedPrint)
{
    Json discarded = Json::array();
    return printDocumentItems(ci, std::move(items), delayedPrint, 0, false, discarded);
}

Json nonFiscal(kkt_driver::classic_interface &ci, const Json &task)
{
    // The document prints under the object's own operator password.
    if (readPassword(task) < 0)
        return makeResult(kMissingValue, "no password found");
    const bool footer = readBool(task, "printFooter", true);
    const Json items = jsonValue(task, "items");
    // A register with a receipt open would print these lines into it (a
    // kitchen ticket inside a customer's receipt): nothing is printed then,
    // and the receipt is left as it is for its own task to end.
    bool documentOpen = false;
    if (const std::int32_t result = readDocumentOpen(ci, documentOpen); result != 0)
        return makeResult(result, "GetECRStatus is failed");
    if (documentOpen)
        return makeResult(kReceiptOpen, documentOpenMessage(tarnek::currentLanguage()));
    if (items.is_array()) {
        if (const std::int32_t result = printItemList(ci, items, false); result != 0)
            return makeResult(result, "failed to print items");
    }
    ci.Set_FinishDocumentMode(footer ? kkt_driver::FinishDocumentMode::fdmTrailerEnabled
                                     : kkt_driver::FinishDocumentMode::fdmTrailerDisabled);
    if (const std::int32_t result = ci.FinishDocument(); result != 0)
        return makeResult(result, "finish documnt is failed");
    return makeResult(0, "ok");
}

} // namespace japi
