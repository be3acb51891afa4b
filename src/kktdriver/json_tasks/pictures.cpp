// Pictures in the register's 512-dot graphics memory: pixel arrays packed
// into memory lines and loaded chunk by chunk, the "loadImage" task, and the
// picture printed at once from the start of the memory.

#include "json_tasks/japi.h"

#include <algorithm>

namespace japi {

namespace {

constexpr std::int64_t kPictureMemoryLines = 600;
constexpr std::int64_t kPictureLineBytesMax = 64;
constexpr std::int64_t kPictureChunkBytes = 243;
constexpr std::int64_t kStoredPictureBase = 200;

// One row of pixels as the hexadecimal text of its memory line.
void appendPictureLine(std::string &hex, const std::string &pixels, std::size_t offset, std::int64_t width,
                       std::int64_t lineBytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string line(static_cast<std::size_t>(lineBytes), '\0');
    const std::int64_t used = std::min<std::int64_t>(width, lineBytes * 8);
    for (std::int64_t k = 0; k < used; ++k)
        if (pixels[offset + static_cast<std::size_t>(k)] != 0)
            line[static_cast<std::size_t>(k / 8)] |= static_cast<char>(1u << (k % 8));
    for (const char byte : line) {
        const auto value = static_cast<unsigned char>(byte);
        hex.push_back(digits[value >> 4]);
        hex.push_back(digits[value & 0x0F]);
    }
}

} // namespace

std::int32_t loadPicture(kkt_driver::classic_interface &ci, std::int64_t base, const std::string &pixelsText,
                         std::int64_t width, std::int64_t &rows)
{
    rows = 0;
    if (width < 1)
        return -1;
    const std::string pixels = decodeBase64(pixelsText);
    rows = static_cast<std::int64_t>(pixels.size()) / width;
    if (base + rows > kPictureMemoryLines)
        rows = std::max<std::int64_t>(0, kPictureMemoryLines - base);
    const std::int64_t lineBytes = std::min<std::int64_t>((width + 7) / 8, kPictureLineBytesMax);
    const std::int64_t perChunk = kPictureChunkBytes / lineBytes;
    std::int32_t result = 0;
    for (std::int64_t first = 1; first <= rows; first += perChunk) {
        const std::int64_t last = std::min(first + perChunk - 1, rows);
        ci.Set_FirstLineNumber(static_cast<std::int32_t>(base + first));
        ci.Set_LineLength(static_cast<std::int32_t>(lineBytes));
        std::string hex;
        for (std::int64_t row = first; row <= last; ++row)
            appendPictureLine(hex, pixels, static_cast<std::size_t>((row - 1) * width), width, lineBytes);
        ci.Set_LineDataHex(hex);
        ci.Set_LineNumber(static_cast<std::int32_t>(last - first + 1));
        ci.Set_GraphBufferType(1);
        result = ci.LoadGraphics512();
        if (result != 0)
            return result;
    }
    return result;
}

std::int32_t printPicture(kkt_driver::classic_interface &ci, const std::string &pixelsText, std::int64_t width)
{
    std::int64_t rows = 0;
    const std::int32_t loaded = loadPicture(ci, 0, pixelsText, width, rows);
    if (loaded != 0)
        return loaded;
    ci.Set_FirstLineNumber(1);
    ci.Set_LastLineNumber(static_cast<std::int32_t>(rows + 1));
    return ci.PrintGraphics512();
}

Json loadImage(kkt_driver::classic_interface &ci, const Json &task)
{
    const std::string pixels = readString(task, "pixels");
    if (pixels.empty())
        return makeResult(kMissingValue, "pixels are not found");
    const std::int64_t width = readInt(task, "width", 0);
    if (width < 1)
        return makeResult(kMissingValue, "width must be positive number");
    const std::int64_t line = readInt(task, "line", -1);
    if (line < 0 || line > 399)
        return makeResult(kMissingValue, "line must be between 0 and 399");
    std::int64_t rows = 0;
    const std::int32_t result = loadPicture(ci, line + kStoredPictureBase, pixels, width, rows);
    if (result != 0)
        return makeResult(result, "Failed to load picture");
    return makeResult(0, "ok");
}

} // namespace japi
