/*
 * Answers questions about the emulated register's settings tables, operators and open receipt, and
 * builds the state a fresh register starts from. Cells are kept as raw field bytes in a sparse
 * map, so reads and writes first go through the field description, which gives the width and
 * rejects cells that do not exist. Text is converted to Windows-1251 on the way in and back on the
 * way out, while numbers are read lowest byte first. The default state is filled through the same
 * setters the tests use, so a table has to be in place, with all its fields, before its first cell
 * is written. Nothing here takes a lock.
 */
#include "emustate.h"

#include "tarnek/factorypasswords.h"

#include <stdexcept>

namespace kktemu {

namespace {

// Describes a number field that accepts whatever fits its width: 1 byte gives 0 to 255, 2 bytes
// give 0 to 65535.
TableField numberField(std::string name, std::uint8_t size)
{
    // Shifting a 64-bit value by 64 is undefined, so widths of 8 and more take the all-ones value
    // directly.
    const std::uint64_t max = size >= 8 ? ~0ULL : (1ULL << (8 * size)) - 1;
    return TableField{std::move(name), false, size, 0, max};
}

// The zero limits carry no meaning for text; setText checks the width alone.
TableField textField(std::string name, std::uint8_t size)
{
    return TableField{std::move(name), true, size, 0, 0};
}

void errorText(State &s, std::uint8_t code, const char *utf8)
{
    s.errorTexts[code] = cp1251(utf8);
}

} // namespace

// Finds the table row holding this password, and the row number is the operator's number. Rows are
// scanned upwards, so of two rows with the same password the lower one wins. Password 0 can match
// only row 1 or row 30: with just row 30 set to 0 the answer is 30, with both set to 0 it is 1.
std::optional<std::uint8_t> State::operatorFor(std::uint32_t password) const
{
    const auto it = tables.find(kPasswordTable);
    if (it == tables.end())
        return std::nullopt;
    // A table may have fewer than 30 rows, and number() throws for a row past the end, so both
    // limits are needed. The bound of 30 also keeps the cast to one byte lossless.
    for (std::uint16_t row = 1; row <= it->second.rows && row <= 30; ++row) {
        const auto v = number(kPasswordTable, row, 1);
        // Rows without a password (0) belong to no operator, except the two
        // rows that hold the factory passwords, which may be set to 0.
        if (v == password && (v != 0 || row == 1 || row == 30))
            return static_cast<std::uint8_t>(row);
    }
    return std::nullopt;
}

// Field numbers start at 1. Zero is refused explicitly, because the index below would otherwise
// fall before the first element. The reference points into `tables`, so it must not be kept across
// a replacement of that table.
const TableField &State::field(std::uint8_t table, std::uint8_t fieldNumber) const
{
    const auto it = tables.find(table);
    if (it == tables.end() || fieldNumber == 0 || fieldNumber > it->second.fields.size())
        throw std::out_of_range("no such table field");
    return it->second.fields[fieldNumber - 1];
}

// Returns exactly as many bytes as the field is wide, whatever is stored. A cell that was never
// written is no error: it reads as zero bytes, that is, as number 0 or empty text.
Bytes State::cell(std::uint8_t table, std::uint16_t row, std::uint8_t fieldNumber) const
{
    // This lookup also proves that the table exists, so the at() below cannot throw.
    const TableField &f = field(table, fieldNumber);
    const Table &t = tables.at(table);
    if (row == 0 || row > t.rows)
        throw std::out_of_range("no such table row");
    const auto it = t.values.find({row, fieldNumber});
    Bytes value = it == t.values.end() ? Bytes{} : it->second;
    // Pads a short value with zeros and cuts a long one, which matters when a test puts bytes
    // straight into `values`.
    value.resize(f.size, 0);
    return value;
}

std::string State::text(std::uint8_t table, std::uint16_t row, std::uint8_t fieldNumber) const
{
    Bytes b = cell(table, row, fieldNumber);
    // A zero byte ends the text, but text that fills its field has none, so the width is the
    // second limit.
    std::size_t n = 0;
    while (n < b.size() && b[n] != 0)
        ++n;
    return fromCp1251(b.data(), n);
}

// Assembles the cell lowest byte first: the bytes D0 07 give 0x07D0, which is 2000. The field's
// type is not checked, and of a field wider than 8 bytes only the first 8 count.
std::uint64_t State::number(std::uint8_t table, std::uint16_t row, std::uint8_t fieldNumber) const
{
    const Bytes b = cell(table, row, fieldNumber);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < b.size() && i < 8; ++i)
        v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    return v;
}

// The checks come before the write, so a refused call leaves the cell as it was.
void State::setText(std::uint8_t table, std::uint16_t row, std::uint8_t fieldNumber, std::string_view utf8)
{
    const TableField &f = field(table, fieldNumber);
    if (row == 0 || row > tables.at(table).rows)
        throw std::out_of_range("no such table row");
    // The length is measured after conversion, since the field holds Windows-1251 with one byte
    // per character. "Кассир 1" takes 14 bytes in UTF-8 but 8 here, and fits a 21-byte field with
    // 13 zeros behind it.
    Bytes b = cp1251(utf8);
    if (b.size() > f.size)
        throw std::out_of_range("text longer than the field");
    b.resize(f.size, 0);
    tables.at(table).values[{row, fieldNumber}] = b;
}

// The value is not compared with the field's `min` and `max`; a caller that needs that range kept
// has to check it first.
void State::setNumber(std::uint8_t table, std::uint16_t row, std::uint8_t fieldNumber, std::uint64_t value)
{
    const TableField &f = field(table, fieldNumber);
    if (row == 0 || row > tables.at(table).rows)
        throw std::out_of_range("no such table row");
    Writer w;
    w.le(value, f.size);
    tables.at(table).values[{row, fieldNumber}] = w.bytes;
}

// Adds the kopeck sums kept with the operations instead of multiplying price by quantity, so a sum
// given by the host counts as given. The operation type plays no part, and a receipt without
// operations gives 0.
std::uint64_t State::subtotal() const
{
    std::uint64_t total = 0;
    for (const auto &op : operations)
        total += op.sum;
    return total;
}

State defaultState()
{
    State s;
    const auto &passwords = tarnek::factoryPasswords();

    s.mode = ModeShiftClosed;
    s.flags = 0x0283;                  // journal and receipt ribbon present, receipt lever, point position
    s.batteryByte = 240;
    s.powerByte = 200;
    s.shortStatusExtra = {0x11, 0x22, 0x33};
    s.sessionNumber = 3;
    s.documentNumber = 10;
    s.fiscalSignSeed = 0x2468ACE1u;
    s.printerStatus = {0x12, 0, 0, 0, 0, 0, 0, 0x01};

    // Model parameters: every value differs from the driver's built-in ones.
    // Flag bits 36 (error texts) and 44 (end-of-data exchange) set, bit 23 clear.
    s.model.flags = 0x000010100000224BULL;
    s.model.font1Width = 42;
    s.model.font2Width = 21;
    s.model.firstDrawLine = 2;
    s.model.innDigitCount = 12;
    s.model.rnmDigitCount = 16;
    s.model.longRnmDigitCount = 20;
    s.model.longSerialDigitCount = 20;
    s.model.defaultTaxPassword = 0;
    // The same password goes into row 30 of the password table below, so the model description and
    // operatorFor() agree on the administrator.
    s.model.defaultAdminPassword = passwords.sysAdminPassword;
    s.model.bluetoothTableNumber = 0;
    s.model.taxFieldNumber = 5;
    s.model.maxCmdLength = 512;
    s.model.maxDrawLineWidth = 72;
    s.model.maxDrawLineWidth512 = 72;
    s.model.maxDrawLineCount512 = 1200;
    // The last two bytes point at table 26, field 21. That table is built below with its version
    // number in exactly that field, so moving the field means changing this tail too.
    s.model.tail = {kFsTable, kOfdTable, kEmbeddedTable, kFsTable, 21};
    s.model.tailBytes = 5;

    s.deviceType = DeviceType{0, 4, 1, 13, 22, 0, cp1251("ЭМУЛЯТОР ВЕЛКОР-Ф")};
    // Seven fonts: text items print in font 5 unless told otherwise, and the
    // receipt line length is measured with font 7.
    s.fonts = {{576, 13, 24}, {576, 26, 48}, {576, 9, 18}, {576, 18, 36}, {576, 12, 24}, {576, 24, 24},
               {512, 16, 24}};

    s.identity.softVersion = {'A', '2'};
    s.identity.softBuild = 0x5E3A;
    s.identity.softDate = {15, 3, 23};
    s.identity.logicalNumber = 1;
    s.identity.portNumber = 0;
    s.identity.fmSoftVersion = {'B', '1'};
    s.identity.fmBuild = 0x1F0A;
    s.identity.fmSoftDate = {1, 2, 22};
    s.identity.date = {14, 12, 26};
    s.identity.time = {10, 0, 0};
    s.identity.fmFlags = 0x03;
    s.identity.serialNumber = 1234567;
    s.identity.freeRecords = 1800;
    s.identity.registrationCount = 1;
    s.identity.freeRegistrations = 11;
    {
        Writer w;
        // The number is stored here in binary and needs 33 bits, so four bytes would not hold it.
        // The width of 6 must equal the size of the `inn` array, because the copy takes every byte
        // written.
        w.le(7712345678ULL, 6);
        std::copy(w.bytes.begin(), w.bytes.end(), s.identity.inn.begin());
    }

    s.fn.lifeState = 3;
    // The storage's dates run year, month, day, while those in `identity` run day, month, year.
    // Both clocks show the same moment, 14.12.26 10:00.
    s.fn.dateTime = {26, 12, 14, 10, 0};
    s.fn.number = cp1251("9999078900012345");
    s.fn.expiryDate = {28, 6, 30};
    s.fn.freeRegistrations = 29;
    s.fn.registrationCount = 1;
    // These byte strings have no fixed size of their own, so the literals carry the padding: the
    // trailing space brings this one to 16 bytes, and the spaces further down fill 12 and 20.
    s.fn.version = cp1251("fn v 2.0.2 emul ");
    s.fn.softType = 1;
    s.fn.implementation = cp1251("ФН-1.2 эмулятор");
    s.fn.fiscalDateTime = {26, 1, 10, 9, 30};
    // The same number also stands in `identity.inn`, the registration tag below and tables 18 and
    // 26. These are separate copies, so a test that changes one has to change the others it relies
    // on.
    s.fn.inn = cp1251("7712345678  ");
    s.fn.registrationNumber = cp1251("0000000001012345    ");
    s.fn.taxType = 1;
    s.fn.workMode = 0;
    s.fn.reasonCode = 1;
    s.fn.ofdInn = cp1251("7704211201  ");
    s.fn.fiscalDocumentNumber = 1;
    s.fn.fiscalFiscalSign = 0x5A5A0001u;
    // The key is registration 1, the only one according to `registrationCount`, and tag 1018.
    s.fn.registrationTags[{1, 1018}] = cp1251("7712345678  ");
    s.fn.outgoingBlockSize = 200;
    s.fn.incomingBlockSize = 200;

    s.marking.localResult = 0x0F;
    s.marking.markingType = 0x04;
    // The first byte counts the two that follow it.
    s.marking.checkTail = {0x02, 0x00, 0x0F};
    s.marking.assignType = 0x444D;
    s.marking.assignTypeEx = 0x01;
    s.marking.assignExtended = {0x00, 0x00, 0x00, 0x00};
    s.marking.acceptAnswer = 0x0F;

    // The codes are decimal. A code not listed here has no entry in the map.
    errorText(s, 51, "Некорректные параметры в команде");
    errorText(s, 55, "Команда не поддерживается в данной реализации ККТ");
    errorText(s, 60, "Смена открыта – операция невозможна");
    errorText(s, 61, "Смена не открыта – операция невозможна");
    errorText(s, 69, "Cумма всех типов оплаты меньше итога чека");
    errorText(s, 70, "Не хватает наличности в кассе");
    errorText(s, 72, "Переполнение итога чека");
    errorText(s, 74, "Открыт чек – операция невозможна");
    errorText(s, 77, "Вносимая безналичной оплатой сумма больше суммы чека");
    errorText(s, 78, "Смена превысила 24 часа");
    errorText(s, 79, "Неверный пароль");
    errorText(s, 80, "Идет печать результатов выполнения предыдущей команды");
    errorText(s, 85, "Чек закрыт – операция невозможна");
    errorText(s, 115, "Команда не поддерживается в данном режиме");

    // Settings tables.
    s.tables[kPasswordTable] = Table{"Пароли кассиров и администраторов", 30,
                                     {numberField("Пароль", 4), textField("Имя", 21)}, {}};
    // Rows 2 to 29 get no password and so read as 0, which operatorFor() passes over.
    s.setNumber(kPasswordTable, 1, 1, passwords.operatorPassword);
    s.setText(kPasswordTable, 1, 2, "Кассир 1");
    s.setNumber(kPasswordTable, 30, 1, passwords.sysAdminPassword);
    s.setText(kPasswordTable, 30, 2, "СИС.АДМИНИСТРАТОР");

    s.tables[kPaymentTable] = Table{"Наименования типов оплаты", 16, {textField("Наименование", 64)}, {}};
    s.setText(kPaymentTable, 1, 1, "НАЛИЧНЫМИ");
    s.setText(kPaymentTable, 2, 1, "БЕЗНАЛИЧНЫМИ");

    s.tables[kTaxTable] = Table{"Налоговые ставки", 6, {numberField("Ставка", 2), textField("Наименование", 64)}, {}};
    // Rates are in hundredths of a percent: 2000 is 20%.
    s.setNumber(kTaxTable, 1, 1, 2000);
    s.setText(kTaxTable, 1, 2, "НДС 20%");
    s.setNumber(kTaxTable, 2, 1, 1000);
    s.setText(kTaxTable, 2, 2, "НДС 10%");

    s.tables[8] = Table{"Параметры печати", 1, {numberField("Значение", 4)}, {}};
    s.setNumber(8, 1, 1, 1);

    {
        Table t{"Встраиваемая и интернет техника", 1, {}, {}};
        for (int i = 1; i <= 10; ++i)
            t.fields.push_back(numberField("Параметр " + std::to_string(i), 1));
        t.fields.push_back(textField("УИН", 32));
        // The table is copied into the state before the cell is set, because setText works on the
        // state's own table and not on the local one.
        s.tables[23] = t;
        s.setText(23, 1, 11, "0021234567890123");
    }

    {
        // Receipt settings: one-byte switches, of which fields 7, 36 and 69
        // are the ones the driver writes.
        Table t{"Настройки чека", 1, {}, {}};
        for (int i = 1; i <= 69; ++i)
            t.fields.push_back(numberField("Параметр " + std::to_string(i), 1));
        s.tables[kReceiptSettingsTable] = t;
        // Unwritten cells would read as 0 as well; the writes give these three an entry in
        // `values`.
        for (std::uint8_t f : {7, 36, 69})
            s.setNumber(kReceiptSettingsTable, 1, f, 0);
    }

    // The one cell is left unwritten and reads as empty text.
    s.tables[25] = Table{"Сведения о драйвере", 1, {textField("Текст", 64)}, {}};

    {
        // Network settings: fields 15 to 18 hold the DNS server's address.
        Table t{"Сетевые параметры", 1, {}, {}};
        for (int i = 1; i <= 18; ++i)
            t.fields.push_back(numberField("Параметр " + std::to_string(i), 1));
        s.tables[kNetworkTable] = t;
        const std::uint8_t dns[] = {77, 88, 8, 8};
        // The addition yields an int, hence the cast. The four bytes land in order, from field 15
        // for i = 0 to field 18 for i = 3.
        for (std::uint8_t i = 0; i < 4; ++i)
            s.setNumber(kNetworkTable, 1, static_cast<std::uint8_t>(15 + i), dns[i]);
    }

    {
        // Registration data: field 1 the register's serial number.
        Table t{"Регистрационные данные", 1, {}, {}};
        for (int i = 1; i <= 13; ++i)
            t.fields.push_back(textField("Поле " + std::to_string(i), 64));
        s.tables[kRegistrationTable] = t;
        s.setText(kRegistrationTable, 1, 1, "0012008800420051");
        s.setText(kRegistrationTable, 1, 3, "7712345678");
        s.setText(kRegistrationTable, 1, 13, "www.nalog.gov.ru");
    }

    {
        // Exchange servers: the fiscal data operator (1, 2), the marking
        // system (5, 6) and the time a marking check may take (8).
        Table t{"Серверы обмена", 1, {}, {}};
        // A field's number is its position in this list, so inserting one shifts the numbers used
        // in the writes below.
        t.fields = {textField("Сервер ОФД", 64), numberField("Порт ОФД", 2), numberField("Таймаут ОФД", 2),
                    numberField("Параметр 4", 1), textField("Сервер ИСМ", 64), numberField("Порт ИСМ", 2),
                    numberField("Параметр 7", 1), numberField("Время проверки КМ", 2)};
        s.tables[kServersTable] = t;
        s.setText(kServersTable, 1, 1, "ofd.example.test");
        s.setNumber(kServersTable, 1, 2, 21101);
        s.setText(kServersTable, 1, 5, "ism.example.test");
        s.setNumber(kServersTable, 1, 6, 31101);
        s.setNumber(kServersTable, 1, 8, 60);
    }

    {
        // Exchange state with the fiscal data operator: documents not sent
        // (3, 4, 5), the storage's and the operator's error codes (6, 7)
        // and ten log lines (8 to 17).
        Table t{"Статус обмена ОФД", 1, {}, {}};
        t.fields = {numberField("Параметр 1", 1), numberField("Параметр 2", 1), numberField("Не отправлено", 4),
                    numberField("Первый документ", 4), textField("Дата первого документа", 20),
                    numberField("Ошибка ФН", 1), numberField("Ошибка ОФД", 1)};
        for (int i = 8; i <= 17; ++i)
            t.fields.push_back(textField("Журнал " + std::to_string(i - 7), 64));
        s.tables[kOfdExchangeTable] = t;
        s.setNumber(kOfdExchangeTable, 1, 3, 2);
        s.setNumber(kOfdExchangeTable, 1, 4, 11);
        s.setText(kOfdExchangeTable, 1, 5, "14.12.26 09:58");
        s.setNumber(kOfdExchangeTable, 1, 6, 0);
        s.setNumber(kOfdExchangeTable, 1, 7, 0);
        s.setText(kOfdExchangeTable, 1, 8, "Канал обмена ethernet");
        s.setText(kOfdExchangeTable, 1, 9, "Соединение с ОФД установлено");
    }

    {
        Table t{"Фискальный накопитель", 1, {}, {}};
        for (int i = 1; i <= 20; ++i)
            t.fields.push_back(textField("Поле " + std::to_string(i), 64));
        // Becomes field 21 because exactly twenty text fields come before it.
        t.fields.push_back(numberField("Версия ФФД", 1));
        s.tables[kFsTable] = t;
        s.setText(kFsTable, 1, 1, "0000000012345678");
        s.setText(kFsTable, 1, 2, "7712345678");
        s.setText(kFsTable, 1, 3, "0000000001012345");
        s.setText(kFsTable, 1, 7, "ООО «Ромашка»");
        // Continues the text of field 7; the leading space keeps the words apart when the two are
        // joined.
        s.setText(kFsTable, 1, 17, " и партнёры");
        s.setText(kFsTable, 1, 9, "г. Москва, ул. Тестовая, д. 1");
        s.setText(kFsTable, 1, 10, "Кухня");
        s.setText(kFsTable, 1, 14, "romashka.example");
        s.setNumber(kFsTable, 1, 21, 4);
    }

    s.tables[kOfdTable] = Table{"Параметры ОФД", 1,
                                {textField("Сервер", 64), numberField("Порт", 2), numberField("Таймаут", 2)}, {}};
    s.setText(kOfdTable, 1, 1, "127.0.0.1");
    s.setNumber(kOfdTable, 1, 2, 7777);
    s.setNumber(kOfdTable, 1, 3, 15000);

    s.tables[kEmbeddedTable] = Table{"Встроенное приложение", 1, {textField("Параметр", 64)}, {}};
    return s;
}

} // namespace kktemu
