#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Tagged fiscal values (tag, length, value) and the dictionary of known tags
// that names and prints them.
namespace tarnek::tlv {

using Bytes = std::vector<std::uint8_t>;

class AbstractTLV
{
public:
    explicit AbstractTLV(std::uint16_t tag)
        : tag(tag)
    {
    }
    // Number of value bytes; a value longer than 65535 bytes cannot be
    // framed and throws OutOfRangeException (-9).
    virtual std::uint16_t length() const = 0;
    virtual Bytes value() const = 0;
    // The dictionary's printer for the tag, else toString(); a tag missing
    // from the dictionary throws LogicException 11.
    virtual std::string toPrintable() const;
    virtual ~AbstractTLV();
    virtual std::string toString() const = 0;

    std::uint16_t tag;
};

// Tag and length (two bytes each, least significant first), then the value.
Bytes serialize(const AbstractTLV &value);
// The low `count` bytes of `number`, least significant first.
Bytes toLittleEndian(std::uint64_t number, std::size_t count);

template<typename T>
class UintTLV : public AbstractTLV
{
public:
    UintTLV(std::uint16_t tag, T number)
        : AbstractTLV(tag)
        , number(number)
    {
    }
    std::uint16_t length() const override { return sizeof(T); }
    Bytes value() const override { return toLittleEndian(number, sizeof(T)); }
    std::string toString() const override { return std::to_string(number); }

    T number;
};

extern template class UintTLV<std::uint8_t>;
extern template class UintTLV<std::uint16_t>;
extern template class UintTLV<std::uint32_t>;

// Seconds since 1970, printed as the UTC time "%d.%m.%Y %T".
class UnixTimeTLV : public UintTLV<std::uint32_t>
{
public:
    UnixTimeTLV(std::uint16_t tag, std::uint32_t unixTime)
        : UintTLV(tag, unixTime)
    {
    }
    std::string toString() const override;
};

// A number in as many bytes as it needs (at least one).
class VlnTlv : public AbstractTLV
{
public:
    VlnTlv(std::uint16_t tag, std::uint64_t number)
        : AbstractTLV(tag)
        , number(number)
    {
    }
    std::uint16_t length() const override;
    Bytes value() const override;
    std::string toString() const override;

    std::uint64_t number;
};

// A VLN mantissa after a byte with the count of decimal places.
class FvlnTLV : public VlnTlv
{
public:
    FvlnTLV(std::uint16_t tag, std::uint64_t mantissa, std::uint8_t places)
        : VlnTlv(tag, mantissa)
        , places(places)
    {
    }
    std::uint16_t length() const override;
    Bytes value() const override;
    std::string toString() const override;

    std::uint8_t places;
};

// Text in code page 866.
class StringTLV : public AbstractTLV
{
public:
    StringTLV(std::uint16_t tag, std::string bytes)
        : AbstractTLV(tag)
        , bytes(std::move(bytes))
    {
    }
    // The UTF-8 text in code page 866, filled up as the tag's dictionary
    // record asks.
    static std::unique_ptr<StringTLV> make_taginfo_tlv(std::uint16_t tag, std::string_view text);
    std::uint16_t length() const override;
    Bytes value() const override;
    std::string toString() const override;

    std::string bytes;
};

class ByteArrayTLV : public AbstractTLV
{
public:
    ByteArrayTLV(std::uint16_t tag, Bytes bytes)
        : AbstractTLV(tag)
        , bytes(std::move(bytes))
    {
    }
    std::uint16_t length() const override;
    Bytes value() const override { return bytes; }
    // Upper-case hexadecimal pairs separated by blanks.
    std::string toString() const override;

    Bytes bytes;
};

// A structure of child values, serialized one after another.
class Stlv : public AbstractTLV
{
public:
    explicit Stlv(std::uint16_t tag)
        : AbstractTLV(tag)
    {
    }
    void add(std::unique_ptr<AbstractTLV> child) { children.push_back(std::move(child)); }
    std::uint16_t length() const override;
    Bytes value() const override;
    std::string toString() const override;

    std::vector<std::unique_ptr<AbstractTLV>> children;
};

enum TagValueType : std::uint16_t {
    tlvStlv = 0,
    tlvByte = 1,
    tlvUint16 = 2,
    tlvUint32 = 3,
    tlvBitMask = 4,
    tlvVln = 5,
    tlvFvln = 6,
    tlvUnixTime = 7,
    tlvString = 8,
    tlvByteArray = 9,
};

struct TagInfo
{
    std::uint16_t tag;
    std::uint16_t maxLength;
    std::uint16_t type;
    const char *longName;
    const char *shortName;
    bool flagA;
    std::string (*print)(const AbstractTLV &value);
    bool flagB;
    void (*fillup)(std::string &text);
};

// The whole dictionary, in table order.
const std::vector<TagInfo> &tagDictionary();
// The first record of the tag; LogicException 11 "Unknown tag {}" when none.
const TagInfo &getTagInfo(std::uint16_t tag);

// Printers and fill-ups of the dictionary.
std::string printBuyerContact(const AbstractTLV &value);
std::string printSettlementSign(const AbstractTLV &value);
std::string printTaxSystem(const AbstractTLV &value);
std::string printTaxSystems(const AbstractTLV &value);
std::string printReasonCodes(const AbstractTLV &value);
std::string printFiscalSign(const AbstractTLV &value);
std::string printFfdVersion(const AbstractTLV &value);
std::string printMoney(const AbstractTLV &value);
void fillupINNto12(std::string &text);
void fillupSNto20(std::string &text);
void fillupCountryCodeto3(std::string &text);
void fillupINNto3(std::string &text);

} // namespace tarnek::tlv
