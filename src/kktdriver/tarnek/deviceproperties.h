#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

// The register model's properties, asked once and kept for the device
// object's life: command and graphics limits, the numbers of the fiscal
// storage and operator tables, the fonts and the 64-bit model flag word.
// A part the register does not know (answer 55) takes built-in values.
namespace tarnek {

class VelkorFiscalPrinter;

struct FontInfo
{
    std::uint16_t width = 0;     // print width in dots
    std::uint8_t charWidth = 0;  // dots
    std::uint8_t charHeight = 0; // dots
    int charsPerLine() const { return charWidth ? width / charWidth : 0; }
};

class DeviceProperties
{
public:
    // Bits of loadedParts.
    static constexpr int kModelParameters = 1; // F7
    static constexpr int kModelIdentity = 2;   // FC
    static constexpr int kLongStatus = 4;      // 11
    static constexpr int kFonts = 8;           // 26
    static constexpr int kAllParts = 15;

    DeviceProperties();
    DeviceProperties(const DeviceProperties &) = delete;
    DeviceProperties &operator=(const DeviceProperties &) = delete;

    // Loads the parts still missing. Takes the cache's mutex, then the device
    // lock: a thread that holds the device lock must not call it (see
    // partsLoaded).
    void update(VelkorFiscalPrinter &device);
    // Under the mutex: every bit of mask loaded.
    bool loaded(int mask) const;
    // The loaded parts without waiting for a running update: once a bit is
    // seen here, the values of its part are final.
    int partsLoaded() const { return m_loadedParts.load(std::memory_order_acquire); }

    std::uint64_t flags() const { return m_flags; }
    std::uint8_t font1Width() const { return m_font1Width; }
    std::uint8_t font2Width() const { return m_font2Width; }
    std::uint8_t firstDrawLine() const { return m_firstDrawLine; }
    std::uint8_t innDigitCount() const { return m_innDigitCount; }
    std::uint8_t rnmDigitCount() const { return m_rnmDigitCount; }
    std::uint8_t longRnmDigitCount() const { return m_longRnmDigitCount; }
    std::uint32_t defaultTaxPassword() const { return m_defaultTaxPassword; }
    std::uint32_t defaultAdminPassword() const { return m_defaultAdminPassword; }
    std::uint8_t bluetoothTableNumber() const { return m_bluetoothTableNumber; }
    std::uint8_t taxFieldNumber() const { return m_taxFieldNumber; }
    std::uint16_t maxCmdLength() const { return m_maxCmdLength; }
    std::uint8_t maxDrawLineWidth() const { return m_maxDrawLineWidth; }
    std::uint8_t maxDrawLineWidth512() const { return m_maxDrawLineWidth512; }
    std::uint16_t maxDrawLineCount512() const { return m_maxDrawLineCount512; }
    std::uint8_t FsTableNmb() const { return m_FsTableNmb; }
    std::uint8_t OfdTableNmb() const { return m_OfdTableNmb; }
    // 24 when the register reported 0.
    std::uint8_t embeddedTableNmb() const { return m_embeddedTableNmb ? m_embeddedTableNmb : 24; }
    std::uint8_t FFDVersionTableNumber() const { return m_FFDVersionTableNumber; }
    std::uint8_t FFDVersionFieldNumber() const { return m_FFDVersionFieldNumber; }
    const std::vector<FontInfo> &fonts() const { return m_fonts; }
    bool flag23() const { return (m_flags >> 23) & 1; }
    bool flag36() const { return (m_flags >> 36) & 1; }
    bool flag44() const { return (m_flags >> 44) & 1; }
    // 1, 0 or 2 by the model flag 23 and the model id.
    int modelKind() const;

    std::uint8_t majorType() const { return m_majorType; }
    std::uint8_t minorType() const { return m_minorType; }
    std::uint8_t majorProtocolVersion() const { return m_majorProtocolVersion; }
    std::uint8_t minorProtocolVersion() const { return m_minorProtocolVersion; }
    std::uint8_t model() const { return m_model; }
    std::uint8_t codePage() const { return m_codePage; }
    const std::string &name() const { return m_name; }
    std::time_t firmwareDate() const { return m_firmwareDate; }
    const std::string &UIN() const { return m_UIN; }
    bool isUM() const { return m_isUM; }

private:
    void markLoaded(int bit);

    std::atomic<int> m_loadedParts{0};
    mutable std::recursive_mutex m_mutex;
    std::vector<FontInfo> m_fonts;
    std::uint8_t m_majorType = 0;
    std::time_t m_firmwareDate = 0;
    std::uint8_t m_minorType = 0;
    std::uint8_t m_majorProtocolVersion = 0;
    std::uint8_t m_minorProtocolVersion = 0;
    std::uint8_t m_model = 0;
    std::uint8_t m_codePage = 0;
    std::string m_name;
    std::uint64_t m_flags = 0;
    std::uint8_t m_font1Width = 0;
    std::uint8_t m_font2Width = 0;
    std::uint8_t m_firstDrawLine = 0;
    std::uint8_t m_innDigitCount = 0;
    std::uint8_t m_rnmDigitCount = 0;
    std::uint8_t m_longRnmDigitCount = 0;
    std::uint8_t m_longSerialDigitCount = 0;
    std::uint32_t m_defaultTaxPassword = 0;
    std::uint32_t m_defaultAdminPassword = 0;
    std::uint8_t m_bluetoothTableNumber = 0;
    std::uint8_t m_taxFieldNumber = 0;
    std::uint16_t m_maxCmdLength = 0;
    std::uint8_t m_maxDrawLineWidth = 0;
    std::uint8_t m_maxDrawLineWidth512 = 0;
    std::uint16_t m_maxDrawLineCount512 = 0;
    std::uint8_t m_FsTableNmb = 0;
    std::uint8_t m_OfdTableNmb = 0;
    std::uint8_t m_embeddedTableNmb = 0;
    std::uint8_t m_FFDVersionTableNumber = 0;
    std::uint8_t m_FFDVersionFieldNumber = 0;
    std::string m_UIN;
    bool m_isUM = false;
};

} // namespace tarnek
