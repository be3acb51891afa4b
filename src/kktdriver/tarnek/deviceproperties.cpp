#include "tarnek/deviceproperties.h"

#include "ng_tools/iolayer.h"
#include "ng_tools/logging.h"
#include "tarnek/codepages.h"
#include "tarnek/devicetables.h"
#include "tarnek/exceptions.h"
#include "tarnek/factorypasswords.h"
#include "tarnek/nativefiscalprinter.h"
#include "tarnek/velkorfiscalprinter.h"

#include <algorithm>
#include <array>

namespace tarnek {

namespace {

constexpr int kUnsupportedCommand = 55;

// Model ids by kind; any other id is kind 2.
bool isKind1Model(std::uint8_t model)
{
    static constexpr std::array<std::uint8_t, 20> ids = {16, 19, 20, 21, 27, 28, 29, 30, 32, 33,
                                                         34, 35, 36, 37, 38, 39, 40, 41, 42, 45};
    return model == 46 || std::find(ids.begin(), ids.end(), model) != ids.end();
}

bool isKind0Model(std::uint8_t model)
{
    if (model <= 12 || model == 14 || model == 15 || model == 17 || model == 18)
        return true;
    if ((model >= 22 && model <= 26) || model == 31 || model == 43 || model == 44 || model == 47)
        return true;
    if (model >= 50 && model <= 57)
        return true;
    switch (model) {
    case 150: case 151: case 200: case 238: case 239: case 240: case 243: case 244:
    case 248: case 249: case 250: case 251: case 252: case 254: case 255:
        return true;
    default:
        return false;
    }
}

// 0 or 55 keep going (55 with built-in values); anything else fails the update.
bool propertyAnswerSupported(int result)
{
    if (result == 0)
        return true;
    if (result == kUnsupportedCommand)
        return false;
    throw BadCommandResultException(result);
}

bool startsAsUniqueModule(const std::string &uin)
{
    if (uin.size() < 3)
        return false;
    const std::string prefix = uin.substr(0, 3);
    return prefix == "101" || prefix == "001" || prefix == "002" || prefix == "801" || prefix == "802";
}

} // namespace

DeviceProperties::DeviceProperties() = default;

bool DeviceProperties::loaded(int mask) const
{
    std::lock_guard lock(m_mutex);
    return (m_loadedParts.load(std::memory_order_acquire) & mask) == mask;
}

void DeviceProperties::markLoaded(int bit)
{
    m_loadedParts.fetch_or(bit, std::memory_order_release);
}

int DeviceProperties::modelKind() const
{
    if (flag23())
        return 1;
    if (isKind1Model(m_model))
        return 1;
    if (isKind0Model(m_model))
        return 0;
    return 2;
}

void DeviceProperties::update(VelkorFiscalPrinter &device)
{
    std::lock_guard lock(m_mutex);
    if (m_loadedParts.load(std::memory_order_acquire) == kAllParts)
        return;
    auto &native = *device.nativePrinter();
    const ScopedPassword password(native, device.sysAdminPassword());
    const auto logger = ng_tools::getLogger(fmt::format("DeviceProperties_{}", ng_tools::pointerText(this)));
    logger->set_level(spdlog::level::debug);
    const int parts = m_loadedParts.load(std::memory_order_acquire);

    if (!(parts & kModelParameters)) {
        const auto answer = device.nativePrinter()->getDeviceModelWide();
        if (propertyAnswerSupported(answer.result)) {
            m_flags = answer.flags;
            m_font1Width = answer.font1Width;
            m_font2Width = answer.font2Width;
            m_firstDrawLine = answer.firstDrawLine;
            m_innDigitCount = answer.innDigitCount;
            m_rnmDigitCount = answer.rnmDigitCount;
            m_longRnmDigitCount = answer.longRnmDigitCount;
            m_longSerialDigitCount = answer.longSerialDigitCount;
            m_defaultTaxPassword = answer.defaultTaxPassword;
            m_defaultAdminPassword = answer.defaultAdminPassword;
            m_bluetoothTableNumber = answer.bluetoothTableNumber;
            m_taxFieldNumber = answer.taxFieldNumber;
            m_maxCmdLength = answer.maxCmdLength;
            m_maxDrawLineWidth = answer.maxDrawLineWidth;
            m_maxDrawLineWidth512 = answer.maxDrawLineWidth512;
            m_maxDrawLineCount512 = answer.maxDrawLineCount512;
            m_FsTableNmb = answer.FsTableNmb;
            m_OfdTableNmb = answer.OfdTableNmb;
            m_embeddedTableNmb = answer.embeddedTableNmb;
            m_FFDVersionTableNumber = answer.FFDVersionTableNumber;
            m_FFDVersionFieldNumber = answer.FFDVersionFieldNumber;
        } else {
            m_flags = 0x6C200740A05AULL;
            m_font1Width = 12;
            m_font2Width = 24;
            m_firstDrawLine = 1;
            m_innDigitCount = 12;
            m_rnmDigitCount = 16;
            m_longRnmDigitCount = 0;
            m_longSerialDigitCount = 0;
            m_defaultTaxPassword = 0;
            m_defaultAdminPassword = factoryPasswords().sysAdminPassword;
            m_bluetoothTableNumber = 0;
            m_taxFieldNumber = 6;
            m_maxCmdLength = 255;
            m_maxDrawLineWidth = 64;
            m_maxDrawLineWidth512 = 64;
            m_maxDrawLineCount512 = 950;
            m_FsTableNmb = 18;
            m_OfdTableNmb = 19;
            m_embeddedTableNmb = 0;
            m_FFDVersionTableNumber = 0;
            m_FFDVersionFieldNumber = 0;
        }
        markLoaded(kModelParameters);
    }

    if (!(parts & kModelIdentity)) {
        const auto answer = device.nativePrinter()->getDeviceModel();
        if (propertyAnswerSupported(answer.result)) {
            m_majorType = answer.majorType;
            m_minorType = answer.minorType;
            m_majorProtocolVersion = answer.majorProtocolVersion;
            m_minorProtocolVersion = answer.minorProtocolVersion;
            m_model = answer.model;
            m_codePage = answer.codePage;
            m_name = fromDeviceText(answer.name);
        } else {
            m_majorType = 0;
            m_minorType = 0;
            m_majorProtocolVersion = 1;
            m_minorProtocolVersion = 14;
            m_model = 0;
            m_codePage = 0;
            m_name = "unknown";
        }
        markLoaded(kModelIdentity);
    }

    if (!(parts & kLongStatus)) {
        const auto answer = device.nativePrinter()->readLongStatus();
        DeviceDate date{1, 1, 20};
        if (propertyAnswerSupported(answer.result))
            date = answer.softDate;
        m_firmwareDate = deviceDateToTime(date);
        markLoaded(kLongStatus);
    }

    if (!(parts & kFonts)) {
        const auto first = device.nativePrinter()->readFontParametrs(1);
        FontInfo font1{504, 12, 16};
        int fontCount = 2;
        if (propertyAnswerSupported(first.result)) {
            font1 = {first.printWidth, first.charWidth, first.charHeight};
            fontCount = first.fontCount;
        }
        m_fonts.push_back(font1);
        if (m_font1Width == 0)
            m_font1Width = m_fonts.front().charWidth;
        for (int n = 2; n <= fontCount; ++n) {
            const auto answer = device.nativePrinter()->readFontParametrs(static_cast<std::uint8_t>(n));
            FontInfo font{504, 22, 22};
            if (propertyAnswerSupported(answer.result))
                font = {answer.printWidth, answer.charWidth, answer.charHeight};
            m_fonts.push_back(font);
        }
        if (m_font2Width == 0 && m_fonts.size() >= 2)
            m_font2Width = m_fonts[1].charWidth;
        markLoaded(kFonts);
    }

    logger->debug("device properties cached");
    logger->debug("name: {}", m_name);
    logger->debug("flags: {}", m_flags);
    logger->debug("font1Width: {}", m_font1Width);
    logger->debug("font2Width: {}", m_font2Width);
    logger->debug("firstDrawLine: {}", m_firstDrawLine);
    logger->debug("innDigitCount: {}", m_innDigitCount);
    logger->debug("rnmDigitCount: {}", m_rnmDigitCount);
    logger->debug("longRnmDigitCount: {}", m_longRnmDigitCount);
    logger->debug("longSerialDigitCount: {}", m_longSerialDigitCount);
    // The model's default passwords are secrets: never logged.
    logger->debug("defaultTaxPassword: {}", "***");
    logger->debug("defaultAdminPassword: {}", "***");
    logger->debug("bluetoothTableNumber: {}", m_bluetoothTableNumber);
    logger->debug("taxFieldNumber: {}", m_taxFieldNumber);
    logger->debug("maxCmdLength: {}", m_maxCmdLength);
    logger->debug("maxDrawLineWidth: {}", m_maxDrawLineWidth);
    logger->debug("maxDrawLineWidth512: {}", m_maxDrawLineWidth512);
    logger->debug("maxDrawLineCount512: {}", m_maxDrawLineCount512);
    logger->debug("FsTableNmb: {}", m_FsTableNmb);
    logger->debug("OfdTableNmb: {}", m_OfdTableNmb);
    logger->debug("embeddedTableNmb: {}", m_embeddedTableNmb);
    logger->debug("FFDVersionTableNumber: {}", m_FFDVersionTableNumber);
    logger->debug("FFDVersionFieldNumber: {}", m_FFDVersionFieldNumber);
    logger->debug("fonts: {}", m_fonts.size());

    if (flag23()) {
        m_isUM = false;
    } else if (modelKind() != 1) {
        try {
            m_UIN = device.tables()->readFieldAsString(23, 1, 11, 30);
            logger->info("UIN: {}", m_UIN);
            m_isUM = startsAsUniqueModule(m_UIN);
        } catch (const Exception &error) {
            logger->error("unable to get UIN: {}", error.what());
        } catch (...) {
            logger->error("unable to get UIN: unknown error");
        }
    }
    logger->debug("isUM: {}", m_isUM);
    markLoaded(kAllParts);
}

} // namespace tarnek
