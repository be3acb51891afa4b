// Fiscal tags: single tags for the document or the item operation,
// structures built tag by tag, and tags of a registration report.

#include "classic_interface/impl.h"

#include "tarnek/codepages.h"

#include <cmath>

namespace kkt_driver {

namespace {

// Version 1 frames carry 254 data bytes: FF0C's code and password take 6 of
// them, so a structure of up to 248 bytes goes in one command.
constexpr std::size_t kTagsOneCommandMax = 248;
constexpr std::size_t kTagsUploadBlock = 64;
// The upload command numbers its blocks below 128.
constexpr std::size_t kTagsUploadBlocksMax = 128;
constexpr std::uint8_t kTagsUploadType = 1;

bool tagsMarkedItem(const std::vector<std::uint8_t> &tlv)
{
    if (tlv.size() < 6 || tlv[0] != (1162 & 0xFF) || tlv[1] != (1162 >> 8))
        return false;
    const unsigned kind = (static_cast<unsigned>(tlv[4]) << 8) | tlv[5];
    return kind == 0x444D || kind == 0x5246 || kind == 0xC514 || kind == 0xC51E;
}

std::vector<std::uint8_t> tagBytes(const std::unique_ptr<tarnek::tlv::AbstractTLV> &tag)
{
    return tag ? tarnek::tlv::serialize(*tag) : std::vector<std::uint8_t>{};
}

} // namespace

std::unique_ptr<tarnek::tlv::AbstractTLV> classic_interface::Impl::makeTagFromProperties()
{
    using namespace tarnek::tlv;
    const auto number = checkedCast<std::uint16_t>(TagNumber, "TagNumber");
    const int type = checkTagType(TagType.get(), "TagType");
    const auto unsignedValue = static_cast<std::uint64_t>(TagValueInt.get());
    switch (type) {
    case 0:
        if (unsignedValue > 0xFF)
            throwInvalidProperty("TagValueInt");
        return std::make_unique<UintTLV<std::uint8_t>>(number, static_cast<std::uint8_t>(unsignedValue));
    case 1:
        if (unsignedValue > 0xFFFF)
            throwInvalidProperty("TagValueInt");
        return std::make_unique<UintTLV<std::uint16_t>>(number, static_cast<std::uint16_t>(unsignedValue));
    case 2:
        if (unsignedValue > 0xFFFFFFFFull)
            throwInvalidProperty("TagValueInt");
        return std::make_unique<UintTLV<std::uint32_t>>(number, static_cast<std::uint32_t>(unsignedValue));
    case 3:
        return std::make_unique<VlnTlv>(number, unsignedValue);
    case 4: {
        const double value = checkRange<double>(TagValueFVLN.get(), 0.0, 999999.999999, "TagValueFVLN");
        if (std::isnan(value))
            throwInvalidProperty("TagValueFVLN");
        return std::make_unique<FvlnTLV>(number, static_cast<std::uint64_t>(std::llround(value * 1000000.0)), 6);
    }
    case 5: {
        const double value = TagValueFVLN.get();
        const int length = TagValueLength.get();
        if (length == 1) {
            if (!(value >= 0.0 && value <= 255.0))
                throwInvalidProperty("TagValueFVLN");
            return std::make_unique<UintTLV<std::uint8_t>>(number, static_cast<std::uint8_t>(value));
        }
        if (length == 4) {
            if (!(value >= 0.0 && value <= 4294967295.0))
                throwInvalidProperty("TagValueFVLN");
            return std::make_unique<UintTLV<std::uint32_t>>(number, static_cast<std::uint32_t>(value));
        }
        throwInvalidProperty("TagValueLength for ttBitMask must be 1 or 4");
    }
    case 6:
        return std::make_unique<UnixTimeTLV>(number, static_cast<std::uint32_t>(TagValueDateTime.get()));
    case 7:
        return StringTLV::make_taginfo_tlv(number, TagValueStr.get());
    case 8:
        logger->warn("unknown tag type...");
        return nullptr;
    default: {
        const std::string text = TagValueBin.get();
        if (BinaryConversion.get() == 1)
            return std::make_unique<ByteArrayTLV>(number, tarnek::hexToBytes(text));
        return std::make_unique<ByteArrayTLV>(number, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    }
}

void classic_interface::Impl::updateMarkedItem(const std::vector<std::uint8_t> &tlv)
{
    markedItem = tagsMarkedItem(tlv);
}

void classic_interface::Impl::FNSendTag()
{
    const auto bytes = tagBytes(makeTagFromProperties());
    checkAnswer(device->nativePrinter()->fsDocTlvWrite(bytes));
}

void classic_interface::Impl::FNSendTagOperation()
{
    const auto bytes = tagBytes(makeTagFromProperties());
    checkAnswer(device->nativePrinter()->fsOperationTlvWrite(bytes));
    if (TagNumber.get() == 1162)
        updateMarkedItem(bytes);
}

void classic_interface::Impl::FNBeginSTLVTag()
{
    auto stlv = makeStlv(TagNumber);
    tarnek::tlv::Stlv *opened = stlv.get();
    if (!stlvRoot) {
        stlvRoot = std::move(stlv);
    } else {
        const int parent = TagID.get();
        if (parent < 0 || parent >= static_cast<int>(stlvList.size()))
            throwInvalidProperty("TagID");
        stlvList[static_cast<std::size_t>(parent)]->add(std::move(stlv));
    }
    stlvList.push_back(opened);
    TagID.set(static_cast<int>(stlvList.size()) - 1);
}

void classic_interface::Impl::FNAddTag()
{
    if (!stlvRoot)
        throw tarnek::BadCommandResultException(-8, "Call FNBeginSTLVTag first");
    const int parent = TagID.get();
    if (parent < 0 || parent >= static_cast<int>(stlvList.size()))
        throwInvalidProperty("TagID");
    if (checkTagType(TagType.get(), "TagType") == 8)
        throw tarnek::BadCommandResultException(-8, "Use FNBeginSTLVTag to add STLV");
    auto tag = makeTagFromProperties();
    stlvList[static_cast<std::size_t>(parent)]->add(std::move(tag));
}

void classic_interface::Impl::sendStructure(bool operation)
{
    if (!stlvRoot)
        throw tarnek::BadCommandResultException(-8, "Call FNBeginSTLVTag first");
    // The structure is closed before anything is sent: a failed send leaves
    // none open, TLVData keeps its bytes.
    const auto root = std::move(stlvRoot);
    stlvList.clear();
    TLVData.set(tarnek::tlv::serialize(*root));
    const std::vector<std::uint8_t> data = TLVData.get();
    auto &native = device->nativePrinter();
    const bool upload = ProtocolType.get() == 0 && data.size() > kTagsOneCommandMax;
    if (operation) {
        if (upload)
            throw tarnek::BadCommandResultException(-42);
        checkAnswer(native->fsOperationTlvWrite(data));
        updateMarkedItem(data);
        return;
    }
    if (!upload) {
        checkAnswer(native->fsDocTlvWrite(data));
        return;
    }
    if (data.size() > kTagsUploadBlock * kTagsUploadBlocksMax)
        throw tarnek::BadCommandResultException(51);
    std::uint8_t block = 0;
    for (std::size_t offset = 0; offset < data.size(); offset += kTagsUploadBlock, ++block) {
        const auto end = data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), offset + kTagsUploadBlock));
        const std::vector<std::uint8_t> part(data.begin() + static_cast<std::ptrdiff_t>(offset), end);
        checkOperatorAnswer(native->uploadData(kTagsUploadType, block, part));
    }
    checkAnswer(native->fsWriteUploadedTlv());
}

void classic_interface::Impl::FNSendSTLVTag()
{
    sendStructure(false);
}

void classic_interface::Impl::FNSendSTLVTagOperation()
{
    sendStructure(true);
}

void classic_interface::Impl::FNRequestRegistrationTLV()
{
    const auto registration = checkedCast<std::uint8_t>(RegistrationNumber, "RegistrationNumber");
    const auto number = checkedCast<std::uint16_t>(TagNumber, "TagNumber");
    const auto answer = device->nativePrinter()->fsGetRegTag(registration, number);
    checkAnswer(answer);
    TLVData.set(answer.data);
}

} // namespace kkt_driver
