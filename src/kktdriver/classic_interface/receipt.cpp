// Receipts and cash: opening, items, subtotal, closing, cancelling, cash in
// and out. Every fiscal command goes out once: a command whose answer did
// not come ends the method with -1 and is never sent again.

#include "classic_interface/impl.h"

#include <array>
#include <cmath>
#include <string_view>

namespace kkt_driver {

namespace {

constexpr std::uint64_t kReceiptNoAmount = 0xFFFFFFFFFFull;
constexpr int kReceiptNotSupported = 55;
constexpr std::string_view kReceiptMarkPrefix = "[М] ";

std::uint8_t receiptTaxByte(int tax1)
{
    static constexpr std::array<std::uint8_t, 11> table = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10,
                                                           0x20, 0x81, 0x82, 0x84, 0x88};
    const unsigned index = static_cast<unsigned>(tax1) & 0xFFu;
    return index < table.size() ? table[index] : 0x00;
}

// Gives a property its value back on every way out.
class ReceiptRestoreInt
{
public:
    explicit ReceiptRestoreInt(Property<int> &property)
        : m_property(property)
        , m_value(property.get())
    {
    }
    ~ReceiptRestoreInt() { m_property.set(m_value); }
    ReceiptRestoreInt(const ReceiptRestoreInt &) = delete;
    ReceiptRestoreInt &operator=(const ReceiptRestoreInt &) = delete;

private:
    Property<int> &m_property;
    int m_value;
};

} // namespace

void classic_interface::Impl::openReceipt(bool nds20, bool correction)
{
    autoOpenSession();
    if (nds20) {
        TableNumber.set(17);
        RowNumber.set(1);
        FieldNumber.set(69);
        ValueOfFieldInteger.set(1);
        writeTableBody();
    }
    std::uint8_t type = checkedCast<std::uint8_t>(CheckType, "CheckType");
    if (correction)
        type |= 0x80;
    const auto answer = device->nativePrinter()->openCheck(type);
    if (!correction && answer.result == kReceiptNotSupported)
        return;
    checkOperatorAnswer(answer);
}

void classic_interface::Impl::OpenCheck()
{
    openReceipt(false, false);
}

void classic_interface::Impl::OpenCheckNDS20()
{
    openReceipt(true, false);
}

void classic_interface::Impl::FNOpenCheckCorrection()
{
    openReceipt(false, true);
}

void classic_interface::Impl::FNOpenCheckCorrectionNDS20()
{
    openReceipt(true, true);
}

void classic_interface::Impl::sendQuantityTags()
{
    if (MeasureUnit.get() != 0) {
        TagNumber.set(2108);
        TagType.set(0);
        TagValueInt.set(MeasureUnit.get());
        FNSendTagOperation();
    }
    if (DivisionalQuantity.get()) {
        TagNumber.set(1293);
        TagType.set(3);
        TagValueInt.set(Numerator.get());
        FNSendTagOperation();
        TagNumber.set(1294);
        TagType.set(3);
        TagValueInt.set(Denominator.get());
        FNSendTagOperation();
    }
}

void classic_interface::Impl::FNOperation()
{
    const ReceiptRestoreInt restoreTax(Tax1);
    Tax1.set(receiptTaxByte(Tax1.get()));
    const bool modelFlag = device->deviceProperties().flag23();
    const bool markedName = EnableCashcoreMarkCompatibility.get() && markedItem && modelFlag;

    std::uint64_t quantity = 1000000;
    if (!DivisionalQuantity.get()) {
        const double value = checkRange<double>(Quantity.get(), 0.0, 999999.999999, "Quantity");
        if (std::isnan(value))
            throwInvalidProperty("Quantity");
        quantity = static_cast<std::uint64_t>(std::llround(value * 1000000.0));
    }

    autoOpenSession();
    if (modelFlag)
        sendQuantityTags();

    std::string name = StringForPrinting.get();
    if (markedName && std::string_view(name).substr(0, kReceiptMarkPrefix.size()) != kReceiptMarkPrefix)
        name = std::string(kReceiptMarkPrefix) + name;

    const auto itemSign = checkedCast<std::uint8_t>(PaymentItemSign, "PaymentItemSign");
    const auto typeSign = checkedCast<std::uint8_t>(PaymentTypeSign, "PaymentTypeSign");
    const auto department = checkedCast<std::uint8_t>(Department, "Department");
    const auto tax = checkedCast<std::uint8_t>(Tax1, "Tax1");
    const std::uint64_t taxValue = TaxValueEnabled.get() ? checkAmount(TaxValue.get(), "TaxValue") : kReceiptNoAmount;
    const std::uint64_t sum = Summ1Enabled.get() ? checkAmount(Summ1.get(), "Summ1") : kReceiptNoAmount;
    const std::uint64_t price = checkAmount(Price.get(), "Price");
    const int type = CheckType.get();
    if (type < 1 || type > 4)
        throwInvalidProperty("CheckType");

    checkAnswer(device->nativePrinter()->operateV2(static_cast<std::uint8_t>(type), quantity, price, sum, taxValue,
                                                   tax, department, typeSign, itemSign, name));
    markedItem = false;
    if (!modelFlag)
        sendQuantityTags();
}

void classic_interface::Impl::CheckSubTotal()
{
    const auto answer = device->nativePrinter()->subTotal();
    checkOperatorAnswer(answer);
    Summ1.set(static_cast<std::int64_t>(answer.subtotal & 0xFFFFFFFFFFull));
}

void classic_interface::Impl::FNCloseCheckEx()
{
    const bool addTaxes = AddTaxesEnabled.get();
    const std::string text = StringForPrinting.get();
    const auto taxType = checkedCast<std::uint8_t>(TaxType, "TaxType");
    Property<std::int64_t> *const taxes[10] = {&TaxValue1, &TaxValue2, &TaxValue3, &TaxValue4, &TaxValue5,
                                               &TaxValue6, &TaxValue7, &TaxValue8, &TaxValue9, &TaxValue10};
    std::array<std::uint64_t, 10> taxValues{};
    for (int i = 9; i >= 0; --i)
        taxValues[static_cast<std::size_t>(i)] = checkAmount(taxes[i]->get(), taxes[i]->name());
    const auto rounding = checkedCast<std::uint8_t>(RoundingSumm, "RoundingSumm");
    Property<std::int64_t> *const sums[16] = {&Summ1,  &Summ2,  &Summ3,  &Summ4,  &Summ5,  &Summ6,
                                              &Summ7,  &Summ8,  &Summ9,  &Summ10, &Summ11, &Summ12,
                                              &Summ13, &Summ14, &Summ15, &Summ16};
    std::array<std::uint64_t, 16> sumValues{};
    for (int i = 15; i >= 0; --i)
        sumValues[static_cast<std::size_t>(i)] = checkAmount(sums[i]->get(), sums[i]->name());

    const auto answer =
        device->nativePrinter()->closeFsCheckEx(sumValues, rounding, taxValues, taxType, text, addTaxes);
    checkAnswer(answer);
    Change.set(static_cast<std::int64_t>(answer.change));
    DocumentNumber.set(static_cast<int>(answer.documentNumber));
    FiscalSign.set(static_cast<int>(answer.fiscalSign));
    FiscalSignAsString.set(std::to_string(answer.fiscalSign));
    markedItem = false;
    markingCodes.clear();
}

void classic_interface::Impl::CancelCheck()
{
    checkOperatorAnswer(device->nativePrinter()->cancelCheck());
    markedItem = false;
}

void classic_interface::Impl::CashIncome()
{
    const std::uint64_t sum = checkAmount(Summ1.get(), "Summ1");
    const auto answer = device->nativePrinter()->cashIn(sum);
    checkOperatorAnswer(answer);
    OpenDocumentNumber.set(answer.documentNumber);
}

void classic_interface::Impl::CashOutcome()
{
    const std::uint64_t sum = checkAmount(Summ1.get(), "Summ1");
    const auto answer = device->nativePrinter()->cashOut(sum);
    checkOperatorAnswer(answer);
    OpenDocumentNumber.set(answer.documentNumber);
}

} // namespace kkt_driver
