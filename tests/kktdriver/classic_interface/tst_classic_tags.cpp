// Fiscal tags, structures of tags and registration tags, against the
// register emulator.

#include "classictest.h"

namespace {

using classictest::Bytes;
using classictest::Connected;
using hostbytes::bytes;
using hostbytes::cat;
using hostbytes::le;

// Adds describe() to Connected. Number, type and value are separate properties, and a tag is
// encoded from whatever they hold when it is sent or added.
class ClassicTags : public Connected
{
protected:
    // Sets the number and the type but no value; a value left from an earlier tag stays in its
    // property.
    void describe(int number, int type)
    {
        impl().TagNumber.set(number);
        impl().TagType.set(type);
    }
};

// One row of the encoding test: set() fills the value properties after describe(), and value holds
// the bytes expected behind the tag's header.
struct TagCase
{
    const char *name;
    int type;
    std::function<void(kkt_driver::classic_interface::Impl &)> set;
    Bytes value; // empty: refused with -8, nothing sent
};

TEST_F(ClassicTags, EachTagTypeBecomesItsValueBytes)
{
    connect();
    using Impl = kkt_driver::classic_interface::Impl;
    // Too large or negative integers are refused, except that a VLN of -1 becomes eight FF bytes.
    // The FVLN 1.5 is a count of six decimals followed by 1500000, so 06 60 E3 16. A time keeps
    // its low 32 bits, so 0x100000002 is sent as 2.
    const std::vector<TagCase> cases = {
        {"byte", 0, [](Impl &p) { p.TagValueInt.set(200); }, bytes({200})},
        {"byte of -1", 0, [](Impl &p) { p.TagValueInt.set(-1); }, {}},
        {"byte of 256", 0, [](Impl &p) { p.TagValueInt.set(256); }, {}},
        {"16 bits", 1, [](Impl &p) { p.TagValueInt.set(0x1234); }, bytes({0x34, 0x12})},
        {"32 bits", 2, [](Impl &p) { p.TagValueInt.set(0xFFFFFFFFll); }, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"32 bits too large", 2, [](Impl &p) { p.TagValueInt.set(0x100000000ll); }, {}},
        {"VLN of -1", 3, [](Impl &p) { p.TagValueInt.set(-1); }, Bytes(8, 0xFF)},
        {"FVLN", 4, [](Impl &p) { p.TagValueFVLN.set(1.5); }, cat(bytes({6}), le(1500000, 3))},
        {"FVLN negative", 4, [](Impl &p) { p.TagValueFVLN.set(-0.5); }, {}},
        {"bit mask of one byte", 5,
         [](Impl &p) {
             // A mask is given through the floating-point property and cut, not rounded: 3.9
             // becomes 3.
             p.TagValueLength.set(1);
             p.TagValueFVLN.set(3.9);
         },
         bytes({3})},
        {"bit mask of four bytes", 5,
         [](Impl &p) {
             // 65536 is 0x00010000, so with the low byte first the 1 lands in the third place.
             p.TagValueLength.set(4);
             p.TagValueFVLN.set(65536.0);
         },
         bytes({0, 0, 1, 0})},
        {"bit mask of two bytes", 5,
         [](Impl &p) {
             // The value 1 would fit, so it is the length of two that is refused.
             p.TagValueLength.set(2);
             p.TagValueFVLN.set(1);
         },
         {}},
        {"time", 6, [](Impl &p) { p.TagValueDateTime.set(0x100000002ll); }, bytes({2, 0, 0, 0})},
        {"hexadecimal bytes", 9,
         [](Impl &p) {
             // The dash and the space are skipped, either case is accepted, and the c left without
             // a partner is dropped.
             p.BinaryConversion.set(1);
             p.TagValueBin.set("0A-0b c");
         },
         bytes({0x0A, 0x0B})},
        {"raw bytes", 9,
         [](Impl &p) {
             // Without conversion the same kind of text is taken literally, one byte for each
             // character.
             p.BinaryConversion.set(0);
             p.TagValueBin.set("0A");
         },
         bytes({'0', 'A'})},
        {"type 10", 10, [](Impl &) {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emu->clearLog();
        // One number serves for the different types, because the encoding follows TagType and not
        // the tag's number.
        describe(1057, c.type);
        c.set(impl());
        kkttest::LogCapture capture;
        if (c.value.empty()) {
            EXPECT_EQ(ci->FNSendTag(), -8);
            EXPECT_TRUE(commands().empty());
            // The message depends on the language in use, so either wording will do.
            EXPECT_TRUE(capture.contains("Invalid property ") || capture.contains("Недопустимое значение"))
                << capture.dump();
            continue;
        }
        ASSERT_EQ(ci->FNSendTag(), 0) << impl().ResultCodeDescription.get();
        // The header is the number and the value's length, two bytes each: 1057 is 0x0421 and goes
        // out as 21 04.
        EXPECT_EQ(payload(last(0xFF0C)), cat(cat(le(1057, 2), le(c.value.size(), 2)), c.value));
    }
    // A structure type sends an empty block with a warning (which this
    // register refuses).
    emu->clearLog();
    describe(1057, 8);
    kkttest::LogCapture capture;
    // Unlike type 10, this one does reach the register, so 51 is the register's code and not a
    // refusal by the driver.
    EXPECT_EQ(ci->FNSendTag(), 51);
    EXPECT_TRUE(payload(last(0xFF0C)).empty());
    EXPECT_TRUE(capture.contains("unknown tag type..."));
    // A text is the tag's text in code page 866.
    describe(1008, 7);
    impl().TagValueStr.set("Да");
    ASSERT_EQ(ci->FNSendTag(), 0);
    // The length counts encoded bytes: the two letters take four bytes in UTF-8 but two in code
    // page 866.
    EXPECT_EQ(payload(last(0xFF0C)), cat(cat(le(1008, 2), le(2, 2)), bytes({0x84, 0xA0})));
}

TEST_F(ClassicTags, StructuresAreBuiltTagByTagAndSentWhole)
{
    connect();
    // With no structure begun there is nothing to add to or send, and both methods say so with the
    // same text.
    EXPECT_EQ(ci->FNAddTag(), -8);
    EXPECT_EQ(impl().ResultCodeDescription.get(), "Call FNBeginSTLVTag first");
    EXPECT_EQ(ci->FNSendSTLVTag(), -8);
    EXPECT_EQ(impl().ResultCodeDescription.get(), "Call FNBeginSTLVTag first");

    // The first call starts the outer structure and gets the identifier 0. The second nests 1224
    // inside it and gets 1. TagID then names the structure the next tag goes into.
    describe(1223, 8);
    ASSERT_EQ(ci->FNBeginSTLVTag(), 0);
    EXPECT_EQ(impl().TagID.get(), 0);
    describe(1224, 8);
    ASSERT_EQ(ci->FNBeginSTLVTag(), 0);
    EXPECT_EQ(impl().TagID.get(), 1);
    describe(1225, 8);
    // A nested structure needs an identifier of its own, so type 8 is turned away here.
    EXPECT_EQ(ci->FNAddTag(), -8);
    EXPECT_EQ(impl().ResultCodeDescription.get(), "Use FNBeginSTLVTag to add STLV");
    describe(1171, 0);
    impl().TagValueInt.set(5);
    ASSERT_EQ(ci->FNAddTag(), 0);
    EXPECT_EQ(impl().TagID.get(), 1);
    // Going back to 0 puts 1044 into the outer structure, after the nested one.
    impl().TagID.set(0);
    describe(1044, 1);
    impl().TagValueInt.set(0x0102);
    ASSERT_EQ(ci->FNAddTag(), 0);
    impl().TagID.set(2);
    EXPECT_EQ(ci->FNAddTag(), -8) << "no structure 2";
    // Building takes place in the driver; the register hears nothing before the structure is sent.
    EXPECT_TRUE(commands().empty());

    ASSERT_EQ(ci->FNSendSTLVTag(), 0);
    // The nested tag is 4 + 1 = 5 bytes long, so with its own header inner has 9. The second tag
    // has 4 + 2 = 6, which makes the outer length 15.
    const Bytes inner = cat(cat(le(1224, 2), le(5, 2)), cat(cat(le(1171, 2), le(1, 2)), bytes({5})));
    const Bytes second = cat(cat(le(1044, 2), le(2, 2)), bytes({0x02, 0x01}));
    const Bytes expected = cat(cat(le(1223, 2), le(inner.size() + second.size(), 2)), cat(inner, second));
    EXPECT_EQ(payload(last(0xFF0C)), expected);
    EXPECT_EQ(impl().TLVData.get(), expected);
    // Sent and closed.
    EXPECT_EQ(ci->FNSendSTLVTag(), -8);
}

TEST_F(ClassicTags, ProtocolOneSendsLongStructuresInUploadBlocks)
{
    connect();
    // A structure of one byte array: 4 + 4 + n bytes.
    const auto build = [&](std::size_t total) {
        // The outer and the inner header take four bytes each, so a total of 248 leaves 240
        // characters. The total must be at least 8, or the unsigned subtraction would wrap.
        describe(1223, 8);
        EXPECT_EQ(ci->FNBeginSTLVTag(), 0);
        describe(1192, 9);
        impl().BinaryConversion.set(0);
        impl().TagValueBin.set(std::string(total - 8, 'x'));
        EXPECT_EQ(ci->FNAddTag(), 0);
    };
    // 248 bytes is the longest structure shown to fit one FF0C; a single byte more switches to
    // upload blocks.
    build(248);
    ASSERT_EQ(ci->FNSendSTLVTag(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0xFF0C}));
    EXPECT_EQ(payload(last(0xFF0C)).size(), 248u);

    emu->clearLog();
    build(249);
    ASSERT_EQ(ci->FNSendSTLVTag(), 0) << impl().ResultCodeDescription.get();
    // 249 bytes are three blocks of 64 and one of 57, and FF64 follows once they are uploaded.
    EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0xDD, 0xDD, 0xDD, 0xDD, 0xFF64}));
    const auto blocks = all(0xDD);
    const std::size_t sizes[] = {64, 64, 64, 57};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].field("dataType"), "1");
        EXPECT_EQ(blocks[i].field("block"), std::to_string(i));
        // Two bytes precede the data in each block, the data type and the block number.
        EXPECT_EQ(payload(blocks[i]).size(), 2 + sizes[i]);
    }
    ASSERT_FALSE(emu->state().documentTlv.empty());
    // The register has joined the blocks again, and the result equals the structure the driver
    // kept in TLVData.
    EXPECT_EQ(emu->state().documentTlv.back(), impl().TLVData.get());

    // As an item's structure it cannot go: -42, nothing sent, structure closed.
    emu->clearLog();
    build(249);
    EXPECT_EQ(ci->FNSendSTLVTagOperation(), -42);
    EXPECT_TRUE(commands().empty());
    // TLVData is filled even though the send was refused, so the caller can still look at the
    // structure.
    EXPECT_EQ(impl().TLVData.get().size(), 249u);
    // The -8 shows that the failed send closed the structure; a retry has to build it anew.
    EXPECT_EQ(ci->FNSendSTLVTagOperation(), -8);

    // More than 128 blocks can never be uploaded: refused before the first.
    build(64 * 128 + 1);
    EXPECT_EQ(ci->FNSendSTLVTag(), 51);
    EXPECT_TRUE(commands().empty());
}

TEST_F(ClassicTags, ProtocolTwoSendsTheWholeStructureInOneCommand)
{
    connect({}, kktemu::Protocol::V2);
    describe(1223, 8);
    ASSERT_EQ(ci->FNBeginSTLVTag(), 0);
    describe(1192, 9);
    // With the headers this makes 308 bytes, well over the 248 that protocol one puts in a single
    // command.
    impl().TagValueBin.set(std::string(300, 'y'));
    ASSERT_EQ(ci->FNAddTag(), 0);
    ASSERT_EQ(ci->FNSendSTLVTag(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0xFF0C}));
}

TEST_F(ClassicTags, RegistrationTagsAreReadBack)
{
    connect();
    impl().RegistrationNumber.set(1);
    impl().TagNumber.set(1018);
    ASSERT_EQ(ci->FNRequestRegistrationTLV(), 0);
    // The value comes back without a tag header and keeps the two spaces that pad it to twelve
    // characters.
    const Bytes inn = kktemu::cp1251("7712345678  ");
    EXPECT_EQ(impl().TLVData.get(), inn);
    impl().RegistrationNumber.set(256);
    emu->clearLog();
    EXPECT_EQ(ci->FNRequestRegistrationTLV(), -8);
    EXPECT_TRUE(commands().empty());
    impl().RegistrationNumber.set(2);
    // The number 2 is within range, so the request is sent, and the 8 is the register's own answer
    // passed through.
    EXPECT_EQ(ci->FNRequestRegistrationTLV(), 8);
}

} // namespace
