// Receipts, items, payments and cash against the register emulator, with
// and without the automatic shift opening.

#include "classictest.h"

namespace {

using classictest::Bytes;
using classictest::Connected;
using hostbytes::bytes;
using hostbytes::cat;
using hostbytes::le;
using kktemu::Fault;
using kktemu::Scripted;

// Bit 23 of the emulated model's flags, the value 0x800000. Tests hand it to openReceipt, which
// ORs it into the model; with it set the driver sends an item's tags ahead of the item and not
// after it.
constexpr std::uint64_t kFlag23 = 1ull << 23;

// Fixture whose item() only fills properties; nothing reaches the register until the test calls
// FNOperation. Properties keep their values between calls, so a test overrides one after item()
// and calls item() again to get back to a valid item.
class ClassicReceipt : public Connected
{
protected:
    // Connected with the shift open and a sale receipt open.
    void openReceipt(std::uint64_t extraFlags = 0)
    {
        // The shift has to be open before OpenCheck: with a closed one the register refuses the
        // receipt with 61.
        connect([&](kktemu::State &s) {
            s.mode = kktemu::ModeShiftOpen;
            s.model.flags |= extraFlags;
        });
        impl().CheckType.set(0);
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // without an open receipt.
        ASSERT_EQ(ci->OpenCheck(), 0) << impl().ResultCodeDescription.get();
        // Dropping the opening from the log lets tests compare codes() and commands() with just
        // what they send themselves.
        emu->clearLog();
    }

    // One item of 1 × 100.00 with the given tax index.
    void item(int tax, const std::string &name = "Чай")
    {
        // Amounts are in hundredths, so 10000 is 100.00. Both Enabled switches are turned off
        // here, so a test that wants its own sum sent has to turn Summ1Enabled on after this call.
        impl().CheckType.set(1);
        impl().Quantity.set(1);
        impl().Price.set(10000);
        impl().Summ1Enabled.set(false);
        impl().TaxValueEnabled.set(false);
        impl().Tax1.set(tax);
        impl().Department.set(1);
        impl().StringForPrinting.set(name);
    }
};

TEST_F(ClassicReceipt, AnItemCarriesItsQuantityTaxAndAmounts)
{
    openReceipt();
    item(3);
    // 1.5 is sent as 1500000 millionths, which is 0x16E360, so the low byte comes first as 60 E3
    // 16 and three zero bytes fill the six.
    impl().Quantity.set(1.5);
    // Summ1Enabled is off, so 777 must not show up: the sum goes out as five bytes of FF, and the
    // tax value does the same.
    impl().Summ1.set(777);
    ASSERT_EQ(ci->FNOperation(), 0) << impl().ResultCodeDescription.get();
    const auto op = last(0xFF46);
    EXPECT_EQ(op.field("type"), "1");
    // The property holds an index and the command a bit: index 3 becomes 1 << 2, which is 4.
    EXPECT_EQ(op.field("tax"), "4");
    EXPECT_EQ(op.field("sum"), std::to_string(0xFFFFFFFFFFull));
    EXPECT_EQ(op.field("taxValue"), std::to_string(0xFFFFFFFFFFull));
    EXPECT_EQ(op.field("text"), "Чай");
    // Quantity in millionths, six bytes after the type.
    const Bytes fields = payload(op);
    // The length has to be proved first, because begin() + 7 past the end of a shorter payload
    // would be undefined behaviour.
    ASSERT_GE(fields.size(), 7u);
    EXPECT_EQ(Bytes(fields.begin() + 1, fields.begin() + 7), bytes({0x60, 0xE3, 0x16, 0, 0, 0}));
    EXPECT_EQ(impl().Tax1.get(), 3);

    // 129 is 0x81 and 136 is 0x88, so indexes 7 and 10 combine the high bit with a low one.
    // Indexes 11 and 256 are sent as 0 and are not refused.
    for (const auto &[tax, sent] : {std::pair{7, "129"}, std::pair{11, "0"}, std::pair{10, "136"}, std::pair{256, "0"}}) {
        item(tax);
        // This has to follow item(), which switches the sum off. With it on, the same command
        // carries 10000 in place of the FF bytes.
        impl().Summ1Enabled.set(true);
        impl().Summ1.set(10000);
        ASSERT_EQ(ci->FNOperation(), 0) << tax;
        EXPECT_EQ(last(0xFF46).field("tax"), sent) << tax;
        EXPECT_EQ(last(0xFF46).field("sum"), "10000") << tax;
        EXPECT_EQ(impl().Tax1.get(), tax);
    }

    // Refused before anything is sent; Tax1 keeps its value.
    emu->clearLog();
    using Impl = kkt_driver::classic_interface::Impl;
    // Every entry spoils one property of a valid item, so the refusal can have no other cause. A
    // quantity of 1000000 would be 10^12 millionths and still fit six bytes, so it is refused as a
    // limit and not for its width.
    const std::vector<std::pair<const char *, std::function<void(Impl &)>>> refusals = {
        {"CheckType 0", [](Impl &p) { p.CheckType.set(0); }},
        {"CheckType 5", [](Impl &p) { p.CheckType.set(5); }},
        {"Quantity -0.001", [](Impl &p) { p.Quantity.set(-0.001); }},
        {"Quantity 1000000", [](Impl &p) { p.Quantity.set(1000000); }},
        {"Summ1 of six bytes", [](Impl &p) {
             // The switch is part of the case: 0x10000000000 is 2^40, one more than five bytes
             // hold, and it is checked when the sum is to be sent.
             p.Summ1Enabled.set(true);
             p.Summ1.set(0x10000000000ll);
         }},
        {"Department 256", [](Impl &p) { p.Department.set(256); }},
    };
    for (const auto &[name, change] : refusals) {
        // Refilling the item undoes the previous entry's change, including the Summ1Enabled
        // switch.
        item(3);
        change(impl());
        EXPECT_EQ(ci->FNOperation(), -8) << name;
        EXPECT_EQ(impl().Tax1.get(), 3) << name;
    }
    // One check after the loop covers all the refusals, as the log was cleared just before them.
    EXPECT_TRUE(commands().empty());
    // A large Summ1 is harmless while it is not sent.
    item(1);
    // item() has just switched Summ1Enabled off, so the value that was refused above passes here.
    impl().Summ1.set(0x10000000000ll);
    EXPECT_EQ(ci->FNOperation(), 0);
}

TEST_F(ClassicReceipt, DivisionalQuantityTagsFollowTheItemOrPrecedeItWithFlag23)
{
    for (const bool flag23 : {false, true}) {
        SCOPED_TRACE(flag23 ? "flag 23" : "no flag 23");
        // Each pass connects again with its own flags and opens a new receipt.
        openReceipt(flag23 ? kFlag23 : 0);
        if (flag23) {
            // The tags bind to the last item on this register: give them one.
            item(1);
            ASSERT_EQ(ci->FNOperation(), 0);
            // The helper item must leave the log, or its FF46 would stand in front of the expected
            // sequence.
            emu->clearLog();
        }
        item(1);
        // The 123 is a decoy: with DivisionalQuantity on, the item goes out as one whole unit,
        // 1000000 millionths, and the fraction 1/3 travels in the two tags.
        impl().Quantity.set(123.0);
        impl().DivisionalQuantity.set(true);
        impl().Numerator.set(1);
        impl().Denominator.set(3);
        impl().MeasureUnit.set(0);
        ASSERT_EQ(ci->FNOperation(), 0) << impl().ResultCodeDescription.get();
        EXPECT_EQ(last(0xFF46).field("quantity"), "1000000");
        // The same three commands are expected in both passes; flag 23 moves the item from the
        // front to the end.
        const auto expected = flag23 ? std::vector<std::uint16_t>{0xFF4D, 0xFF4D, 0xFF46}
                                     : std::vector<std::uint16_t>{0xFF46, 0xFF4D, 0xFF4D};
        EXPECT_EQ(codes(), expected);
        const auto tags = all(0xFF4D);
        ASSERT_EQ(tags.size(), 2u);
        // A tag is its number and its length, two bytes each with the low byte first, then the
        // value. 1293 is 0x050D, so the numerator is 0D 05 01 00 01.
        EXPECT_EQ(payload(tags[0]), cat(cat(le(1293, 2), le(1, 2)), bytes({1})));
        EXPECT_EQ(payload(tags[1]), cat(cat(le(1294, 2), le(1, 2)), bytes({3})));
        // Sending the fraction overwrites the caller's TagNumber, which is left at the second tag.
        EXPECT_EQ(impl().TagNumber.get(), 1294);
    }
}

TEST_F(ClassicReceipt, AMarkedItemsNameIsPrefixedOnce)
{
    // With flag 23 a mark is sent before the item it belongs to, so markedItem has to carry the
    // fact over to the next FNOperation.
    openReceipt(kFlag23);
    item(1, "Хлеб");
    ASSERT_EQ(ci->FNOperation(), 0);
    EXPECT_EQ(last(0xFF46).field("text"), "Хлеб") << "not marked";

    const auto mark = [&] {
        impl().TagNumber.set(1162);
        impl().TagType.set(9);
        impl().BinaryConversion.set(1);
        // With BinaryConversion on, the fourteen digits are read as hexadecimal and make seven
        // bytes.
        impl().TagValueBin.set("444D0001020304");
        ASSERT_EQ(ci->FNSendTagOperation(), 0) << impl().ResultCodeDescription.get();
        EXPECT_TRUE(impl().markedItem);
    };
    mark();
    // The name already begins with the prefix, so it has to come out unchanged and not with a
    // second one.
    item(1, "[М] Молоко");
    ASSERT_EQ(ci->FNOperation(), 0);
    EXPECT_EQ(last(0xFF46).field("text"), "[М] Молоко");
    // FNOperation uses the mark up, which is why the next cases call mark() again.
    EXPECT_FALSE(impl().markedItem);
    mark();
    item(1, "Кефир");
    ASSERT_EQ(ci->FNOperation(), 0);
    EXPECT_EQ(last(0xFF46).field("text"), "[М] Кефир");
    mark();
    // The switch is turned off after the tag was sent and still takes effect, so it counts when
    // the item is built.
    impl().EnableCashcoreMarkCompatibility.set(false);
    item(1, "Сыр");
    ASSERT_EQ(ci->FNOperation(), 0);
    EXPECT_EQ(last(0xFF46).field("text"), "Сыр");
}

TEST_F(ClassicReceipt, OpeningsSubtotalClosingAndCancelling)
{
    connect([](kktemu::State &s) { s.mode = kktemu::ModeShiftOpen; });
    impl().OperatorNumber.set(99);
    // The scripted 55 replaces the register's usual answer once. OpenCheck takes it as success,
    // and as no operator number comes with it the property stays 99.
    emu->script(0x8D, {Scripted::code(55)});
    EXPECT_EQ(ci->OpenCheck(), 0);
    EXPECT_EQ(impl().OperatorNumber.get(), 99) << "left as it was";

    impl().CheckType.set(0);
    ASSERT_EQ(ci->OpenCheckNDS20(), 0);
    const auto cmds = codes();
    const auto write = std::find(cmds.begin(), cmds.end(), 0x1E);
    // OpenCheck above has sent an 8D too, so the search runs from the back to find the latest one.
    // In a log of five commands, a match on the last gives 5 - 0 - 1 = 4, its index from the
    // front.
    const auto open = std::find(cmds.rbegin(), cmds.rend(), 0x8D);
    ASSERT_NE(write, cmds.end());
    EXPECT_LT(write - cmds.begin(), cmds.rend() - open - 1);
    EXPECT_EQ(emu->state().number(17, 1, 69), 1u);
    // The method uses the caller's table properties for its own write and leaves them pointing at
    // that field.
    EXPECT_EQ(impl().TableNumber.get(), 17);
    EXPECT_EQ(impl().FieldNumber.get(), 69);
    EXPECT_EQ(impl().OperatorNumber.get(), 1);

    item(1);
    impl().Quantity.set(2);
    ASSERT_EQ(ci->FNOperation(), 0);
    ASSERT_EQ(ci->CheckSubTotal(), 0);
    // The subtotal, 2 × 10000, lands in Summ1. That property is also the payment for closing, so
    // it has to be set again before FNCloseCheckEx.
    EXPECT_EQ(impl().Summ1.get(), 20000);

    impl().Summ1.set(50000);
    impl().TaxType.set(1);
    impl().StringForPrinting.set("Спасибо");
    ASSERT_EQ(ci->FNCloseCheckEx(), 0) << impl().ResultCodeDescription.get();
    const auto closed = emu->state().closedReceipts.back();
    // 50000 paid less 20000 due leaves 30000.
    EXPECT_EQ(impl().Change.get(), 30000);
    EXPECT_EQ(closed.change, 30000u);
    EXPECT_EQ(impl().DocumentNumber.get(), static_cast<int>(closed.documentNumber));
    EXPECT_EQ(impl().FiscalSign.get(), static_cast<int>(closed.fiscalSign));
    EXPECT_EQ(impl().FiscalSignAsString.get(), std::to_string(closed.fiscalSign));

    // A register answering 55 to a correction receipt is an error.
    emu->script(0x8D, {Scripted::code(55)});
    EXPECT_EQ(ci->FNOpenCheckCorrection(), 55);
    // The bytes are the command, the code 0 and the operator 0x1E, which is 30. A scripted answer
    // does not open a receipt in the emulator, so the OpenCheck further down still succeeds.
    emu->script(0x8D, {Scripted::answer({0x8D, 0x00, 0x1E})});
    impl().CheckType.set(1);
    EXPECT_EQ(ci->FNOpenCheckCorrection(), 0);
    // The correction is the receipt type with the high bit set: 1 | 0x80.
    EXPECT_EQ(payload(last(0x8D)), bytes({0x81}));
    EXPECT_EQ(impl().OperatorNumber.get(), 30);

    ASSERT_EQ(ci->OpenCheck(), 0);
    // Set by hand to show that cancelling drops a pending mark; otherwise the first item of the
    // next receipt would get the prefix.
    impl().markedItem = true;
    ASSERT_EQ(ci->CancelCheck(), 0);
    EXPECT_FALSE(impl().markedItem);
    EXPECT_EQ(emu->state().mode & 0x0F, kktemu::ModeShiftOpen);
}

TEST_F(ClassicReceipt, CashInAndOutTakeFiveByteAmounts)
{
    connect([](kktemu::State &s) { s.mode = kktemu::ModeShiftOpen; });
    // 2^40 - 1 is the largest amount five bytes hold. The next value, 2^40, is refused below
    // before anything is sent.
    impl().Summ1.set(0xFFFFFFFFFFll);
    ASSERT_EQ(ci->CashIncome(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(last(0x50).field("sum"), std::to_string(0xFFFFFFFFFFull));
    // The property is compared with the low 16 bits of the register's document number.
    EXPECT_EQ(impl().OpenDocumentNumber.get(), static_cast<int>(emu->state().documentNumber & 0xFFFF));
    emu->clearLog();
    impl().Summ1.set(0x10000000000ll);
    kkttest::LogCapture capture;
    EXPECT_EQ(ci->CashIncome(), -8);
    EXPECT_TRUE(capture.contains("Summ1")) << capture.dump();
    EXPECT_TRUE(commands().empty());
    // A refusal leaves no lasting state behind: a valid amount goes through on the same
    // connection.
    impl().Summ1.set(5000);
    ASSERT_EQ(ci->CashOutcome(), 0);
    EXPECT_EQ(last(0x51).field("sum"), "5000");
}

TEST_F(ClassicReceipt, ACashMovementWhoseAnswerIsLostIsNeverSentAgain)
{
    connect([](kktemu::State &s) { s.mode = kktemu::ModeShiftOpen; });
    impl().Summ1.set(1000);
    // The link breaks once, in the middle of the answer, so the register has already carried the
    // command out. A repeat would book the cash twice.
    emu->setFaultFor(0x50, Fault::CloseMidAnswer, 1);
    EXPECT_EQ(ci->CashIncome(), -1);
    EXPECT_EQ(emu->commandCount(0x50), 1u);
    // The register did take the cash in: its state says so, and nothing
    // repeats it.
    EXPECT_EQ(emu->state().cashRegisters[241], 1000u);
    // The pause gives a repeat sent in the background time to reach the log before the second
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(emu->commandCount(0x50), 1u);
}

TEST_F(ClassicReceipt, AutoOpenSessionOpensAClosedShiftBeforeTheReceipt)
{
    connect();
    impl().AutoOpenSession.set(true);
    impl().WaitForPrintingDelay.set(5);
    impl().CheckType.set(0);
    ASSERT_EQ(ci->OpenCheck(), 0) << impl().ResultCodeDescription.get();
    auto cmds = codes();
    ASSERT_FALSE(cmds.empty());
    // The driver asks for the status first, since whether to open a shift depends on it.
    EXPECT_EQ(cmds.front(), 0x10);
    const auto note = std::find(cmds.begin(), cmds.end(), 0x1E);
    const auto open = std::find(cmds.begin(), cmds.end(), 0xE0);
    // The search starts at the E0 because the log also begins with a 10, which would otherwise be
    // taken for the print wait.
    const auto wait = std::find(open, cmds.end(), 0x10);
    ASSERT_NE(open, cmds.end());
    EXPECT_LT(note, open);
    EXPECT_NE(wait, cmds.end()) << "the print wait follows the shift opening";
    EXPECT_EQ(cmds.back(), 0x8D);
    // The last index belongs to the 8D, so a smaller one means the wait came before the receipt.
    EXPECT_LT(wait - cmds.begin(), static_cast<long>(cmds.size()) - 1);

    // In an open shift only the status is asked.
    emu->clearLog();
    // Cancelling closes the receipt and leaves the shift open, so the next OpenCheck has a shift
    // to find.
    ASSERT_EQ(ci->CancelCheck(), 0);
    emu->clearLog();
    ASSERT_EQ(ci->OpenCheck(), 0);
    EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0x10, 0x8D}));
}

TEST_F(ClassicReceipt, AutoOpenSessionGoesOnWhenTheRegisterCannotOpenAShift)
{
    connect();
    impl().AutoOpenSession.set(true);
    impl().WaitForPrintingDelay.set(5);
    // The register answers 55 to E0 and opens its shift by itself.
    emu->script(0xE0, {Scripted::code(55)});
    emu->update([](kktemu::State &) {});
    kkttest::LogCapture capture;
    // The result is kept and compared last, so the log and the commands are checked even though
    // the receipt fails.
    const int result = ci->OpenCheck();
    EXPECT_TRUE(capture.contains("OpenSession is not supported")) << capture.dump();
    EXPECT_EQ(all(0x8D).size(), 1u) << "the receipt went on";
    // This register's shift stayed closed, so it refuses the receipt itself.
    EXPECT_EQ(result, 61);

    // Any other failure of the shift opening ends the method before 8D.
    emu->clearLog();
    // Code 55 alone was tolerated as not supported; 79 is a real failure and becomes the result of
    // OpenCheck.
    emu->script(0xE0, {Scripted::code(79)});
    EXPECT_EQ(ci->OpenCheck(), 79);
    // The log was cleared above, otherwise the 8D of the first attempt would still be counted.
    EXPECT_TRUE(all(0x8D).empty());
    EXPECT_TRUE(capture.contains("auto OpenSession failed"));
}

} // namespace
