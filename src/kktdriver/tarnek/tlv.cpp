#include "tarnek/tlv.h"

#include "ng_tools/logging.h"
#include "tarnek/codepages.h"
#include "tarnek/exceptions.h"
#include "tarnek/messages.h"

#include <fmt/format.h>

#include <array>
#include <ctime>

namespace tarnek::tlv {

namespace {

constexpr std::size_t kMaxValueLength = 0xFFFF;

std::uint16_t checkedLength(std::size_t length)
{
    if (length > kMaxValueLength)
        throw OutOfRangeException(fmt::format("TLV value of {} bytes is longer than 65535 bytes", length));
    return static_cast<std::uint16_t>(length);
}

std::size_t vlnCount(std::uint64_t number)
{
    std::size_t count = 1;
    while (count < 8 && (number >> (8 * count)) != 0)
        ++count;
    return count;
}

// The value bytes read as an unsigned number, least significant first.
std::uint64_t numberOf(const AbstractTLV &value)
{
    const Bytes bytes = value.value();
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
        number |= std::uint64_t(bytes[i]) << (8 * i);
    return number;
}

ng_tools::Logger functionLogger(std::string_view name)
{
    auto logger = ng_tools::getLogger(name);
    ng_tools::setParserLevel(logger);
    return logger;
}

void fillUp(std::string &text, std::size_t size, const char *what, const ng_tools::Logger &logger)
{
    if (text.size() <= size)
        text.resize(size, ' ');
    else
        logger->warn("{} length can't be >{}", what, size);
}

const std::array<const char *, 6> kTaxSystems = {"ОСН", "УСН доход", "УСН доход - расход", "ЕНВД", "ЕСН",
                                                 "Патент"};

const std::vector<TagInfo> kDictionary = {
    {1, 0, 0, "Отчёт о регистрации", "ОТЧЕТ О РЕГ.", false, nullptr, false, nullptr},
    {11, 0, 0, "ОТЧЕТ О ПЕРЕРЕГ.", "ОТЧЕТ О ПЕРЕРЕГ.", false, nullptr, false, nullptr},
    {2, 0, 0, "ОТЧЕТ ОБ ОТКР. СМ.", "ОТЧЕТ ОБ ОТКР. СМ.", false, nullptr, false, nullptr},
    {21, 0, 0, "ОТЧЕТ О РАСЧ.", "ОТЧЕТ О РАСЧ.", false, nullptr, false, nullptr},
    {3, 0, 0, "КАССОВЫЙ ЧЕК", "КАССОВЫЙ ЧЕК", false, nullptr, false, nullptr},
    {31, 0, 0, "ЧЕК КОРРЕКЦИИ", "ЧЕК КОРРЕКЦИИ", false, nullptr, false, nullptr},
    {4, 0, 0, "БСО", "БСО", false, nullptr, false, nullptr},
    {41, 0, 0, "БСО КОРРЕКЦИИ", "БСО КОРРЕКЦИИ", false, nullptr, false, nullptr},
    {5, 0, 0, "ОТЧ. О ЗАКР. СМ.", "ОТЧ. О ЗАКР. СМ.", false, nullptr, false, nullptr},
    {6, 0, 0, "Отч. о ЗАКР. ФН", "Отч. о ЗАКР. ФН", false, nullptr, false, nullptr},
    {7, 0, 0, "ПОДТВЕРЖДЕНИЕ", "ПОДТВЕРЖДЕНИЕ", false, nullptr, false, nullptr},
    {1000, 0, 8, "НАИМ. ДОК.", "НАИМ. ДОК.", false, nullptr, false, nullptr},
    {1001, 1, 1, "ПРИЗН. АВТОМ. РЕЖ.", "ПРИЗН. АВТОМ. РЕЖ.", false, nullptr, false, nullptr},
    {1002, 1, 1, "ПРИЗН. АВТОНОМН. РЕЖ.", "ПРИЗН. АВТОНОМН. РЕЖ.", false, nullptr, false, nullptr},
    {1005, 256, 8, "АДР. ОПЕР. ПЕРЕВОДА", "АДР. ОПЕР. ПЕРЕВОДА", false, nullptr, false, nullptr},
    {1008, 64, 8, "телефон или электронный адрес покупателя", "ТЕЛ. ИЛИ EMAIL ПОКУПАТЕЛЯ", false, printBuyerContact, false, nullptr},
    {1009, 256, 8, "АДР.РАСЧЕТОВ", "АДР.РАСЧЕТОВ", false, nullptr, false, nullptr},
    {1010, 8, 5, "размер вознаграждения банковского агента", "РАЗМЕР ВОЗНАГР. БАНК. АГЕНТА", false, printMoney, true, nullptr},
    {1011, 8, 5, "РАЗМЕР ВОЗНАГР. ПЛАТ. АГЕНТА", "РАЗМЕР ВОЗНАГР. ПЛАТ. АГЕНТА", false, printMoney, true, nullptr},
    {1012, 4, 7, "ДАТА, ВРЕМЯ", "ДАТА, ВРЕМЯ", false, nullptr, false, nullptr},
    {1013, 20, 8, "ЗАВ. НОМЕР ККТ", "ЗАВ. НОМЕР ККТ", false, nullptr, false, nullptr},
    {1016, 12, 8, "ИНН оператора перевода", "ИНН ОПЕРАТОРА ПЕРЕВОДА", true, nullptr, false, fillupINNto12},
    {1017, 12, 8, "ИНН ОФД", "ИНН ОФД", true, nullptr, false, fillupINNto12},
    {1018, 12, 8, "ИНН ПОЛЬЗ.", "ИНН ПОЛЬЗ.", true, nullptr, false, fillupINNto12},
    {1020, 6, 5, "СУММА РАСЧЕТА В ЧЕКЕ(БСО)", "СУММА РАСЧЕТА В ЧЕКЕ(БСО)", false, printMoney, true, nullptr},
    {1021, 64, 8, "КАССИР", "КАССИР", false, nullptr, false, nullptr},
    {1022, 1, 1, "код ответа ОФД", "КОД ОТВЕРА ОФД", false, nullptr, false, nullptr},
    {1023, 8, 6, "количество предмета расчета", "КОЛ-ВО ПРЕДМ. РАСЧЕТА", false, nullptr, false, nullptr},
    {1026, 64, 8, "НАИМЕН. ОПЕР. ПЕРЕВОДА", "НАИМЕН. ОПЕР. ПЕРЕВОДА", false, nullptr, false, nullptr},
    {1030, 128, 8, "НАИМЕН. ПРЕДМ. РАСЧЕТА", "НАИМЕН. ПРЕДМ. РАСЧЕТА", false, nullptr, false, nullptr},
    {1031, 6, 5, "СУММА ПО ЧЕКУ НАЛ (БСО)", "СУММА ПО ЧЕКУ НАЛ (БСО)", false, printMoney, true, nullptr},
    {1036, 20, 8, "номер автомата", "НОМЕР АВТОМАТА", false, nullptr, false, fillupSNto20},
    {1037, 20, 8, "РЕГ. НОМЕР ККТ", "РЕГ. НОМЕР ККТ", true, nullptr, false, nullptr},
    {1038, 4, 3, "НОМЕР СМЕНЫ", "НОМЕР СМЕНЫ", false, nullptr, false, nullptr},
    {1040, 4, 3, "НОМЕР ФД", "НОМЕР ФД", false, nullptr, false, nullptr},
    {1041, 16, 8, "НОМЕР ФН", "НОМЕР ФН", true, nullptr, false, nullptr},
    {1042, 4, 3, "НОМЕР ЧЕКА ЗА СМЕНУ", "НОМЕР ЧЕКА ЗА СМЕНУ", false, nullptr, false, nullptr},
    {1043, 6, 5, "СТОИМ. ПРЕДМ. РАСЧЕТА", "СТОИМ. ПРЕДМ. РАСЧЕТА", false, printMoney, true, nullptr},
    {1044, 24, 8, "ОПЕРАЦИЯ ПЛАТ. АГЕНТА", "ОПЕРАЦИЯ ПЛАТ. АГЕНТА", false, nullptr, false, nullptr},
    {1045, 24, 8, "ОПЕРАЦИЯ БАНК. СУБАГЕНТА", "ОПЕРАЦИЯ БАНК. СУБАГЕНТА", false, nullptr, false, nullptr},
    {1046, 256, 8, "НАИМЕН. ОФД", "НАИМЕН. ОФД", false, nullptr, false, nullptr},
    {1048, 256, 8, "НАИМЕН. ПОЛЬЗ.", "НАИМЕН. ПОЛЬЗ.", false, nullptr, false, nullptr},
    {1050, 1, 1, "ПРИЗН. ИСЧЕРП. РЕСУРСА ФН", "ПРИЗН. ИСЧЕРП. РЕСУРСА ФН", false, nullptr, false, nullptr},
    {1051, 1, 1, "ПРИЗН. НЕОБХ. СРОЧН. ЗАМЕНЫ ФН", "ПРИЗН. НЕОБХ. СРОЧН. ЗАМЕНЫ ФН", false, nullptr, false, nullptr},
    {1052, 1, 1, "ПРИЗН. ПЕРЕПОЛН. ПАМЯТИ ФН", "ПРИЗН. ПЕРЕПОЛН. ПАМЯТИ ФН", false, nullptr, false, nullptr},
    {1053, 1, 1, "ПРИЗН ПРЕВЫШ. ВРЕМЕНИ ОЖИД. ОТВ. ОФД", "ПРИЗН ПРЕВЫШ. ВРЕМЕНИ ОЖИД. ОТВ. ОФД", false, nullptr, false, nullptr},
    {1054, 1, 1, "признак расчета", "ПРИЗН. РАСЧЕТА", true, printSettlementSign, false, nullptr},
    {1055, 1, 4, "применяемая система налогообложения", "ПРИМЕН. СИСТ. НАЛОГООБЛОЖЕНИЯ", true, printTaxSystem, false, nullptr},
    {1056, 1, 1, "ПРИЗН. ШИФРОВАНИЯ", "ПРИЗН. ШИФРОВАНИЯ", false, nullptr, false, nullptr},
    {1057, 1, 4, "ПРИЗН. ПЛАТ. АГЕНТА", "ПРИЗН. ПЛАТ. АГЕНТА", false, nullptr, false, nullptr},
    {1059, 1024, 0, "ПРЕДМ. РАСЧЕТА", "ПРЕДМ. РАСЧЕТА", false, nullptr, false, nullptr},
    {1060, 256, 8, "АДР. САЙТА ФНС", "АДР. САЙТА ФНС", false, nullptr, false, nullptr},
    {1062, 1, 1, "системы налогообложения", "СИСТЕМЫ НАЛОГООБЛ.", true, printTaxSystems, false, nullptr},
    {1068, 9, 0, "СООБЩ. ОПЕРАТОРА ДЛЯ ФН", "СООБЩ. ОПЕРАТОРА ДЛЯ ФН", false, nullptr, false, nullptr},
    {1073, 19, 8, "ТЕЛ. ПЛАТ. АГЕНТА", "ТЕЛ. ПЛАТ. АГЕНТА", false, nullptr, false, nullptr},
    {1074, 19, 8, "ТЕЛ ОПЕР. ПО ПРИЕМУ ПЛАТЕЖЕЙ", "ТЕЛ ОПЕР. ПО ПРИЕМУ ПЛАТЕЖЕЙ", false, nullptr, false, nullptr},
    {1075, 19, 8, "ТЕЛ. ОПЕР. ПЕРЕВОДА", "ТЕЛ. ОПЕР. ПЕРЕВОДА", false, nullptr, false, nullptr},
    {1077, 6, 9, "ФП документа", "ФП ДОКУМЕНТА", true, printFiscalSign, false, nullptr},
    {1078, 16, 9, "ФП ОПЕРАТОРА", "ФП ОПЕРАТОРА", false, nullptr, false, nullptr},
    {1079, 6, 5, "ЦЕНА ЗА ЕД. ПРЕДМ. РАСЧ.", "ЦЕНА ЗА ЕД. ПРЕДМ. РАСЧ.", false, printMoney, true, nullptr},
    {1080, 16, 8, "ШК EAN 13", "ШК EAN 13", false, nullptr, false, nullptr},
    {1081, 6, 5, "СУММА ПО ЧЕКУ ЭЛЕКТРОННЫМИ(БСО)", "СУММА ПО ЧЕКУ ЭЛЕКТРОННЫМИ(БСО)", false, printMoney, true, nullptr},
    {1082, 19, 8, "ТЕЛ. БАНК. СУБАГЕНТА", "ТЕЛ. БАНК. СУБАГЕНТА", false, nullptr, false, nullptr},
    {1083, 19, 8, "ТЕЛ. ПЛАТ. СУБАГЕНТА", "ТЕЛ. ПЛАТ. СУБАГЕНТА", false, nullptr, false, nullptr},
    {1084, 320, 0, "ДОП. РЕКВИЗИТ ПОЛЬЗОВ.", "ДОП. РЕКВИЗИТ ПОЛЬЗОВ.", false, nullptr, false, nullptr},
    {1085, 64, 8, "НАИМЕН. ДОП. РЕКВИЗИТ. ПОЛЬЗОВ.", "НАИМЕН. ДОП. РЕКВИЗИТ. ПОЛЬЗОВ.", false, nullptr, false, nullptr},
    {1086, 256, 8, "ЗНАЧ. ДОП. РЕКВИЗИТ. ПОЛЬЗОВ.", "ЗНАЧ. ДОП. РЕКВИЗИТ. ПОЛЬЗОВ.", false, nullptr, false, nullptr},
    {1097, 4, 3, "КОЛ-ВО НЕПЕРЕДАННЫХ ФД", "КОЛ-ВО НЕПЕРЕДАННЫХ ФД", false, nullptr, false, nullptr},
    {1098, 4, 7, "ДАТА И ВРЕМЯ ПЕРВОГО НЕПЕРЕДАНН. ФД", "ДАТА И ВРЕМЯ ПЕРВОГО НЕПЕРЕДАНН. ФД", false, nullptr, false, nullptr},
    {1101, 1, 1, "КОД ПРИЧИНЫ ПЕРЕРЕГИСТР.", "КОД ПРИЧИНЫ ПЕРЕРЕГИСТР.", false, nullptr, false, nullptr},
    {1102, 6, 5, "СУММА НДС ЧЕКА 20%", "СУММА НДС ЧЕКА 20%", false, printMoney, true, nullptr},
    {1103, 6, 5, "СУММА НДС ЧЕКА 10%", "СУММА НДС ЧЕКА 10%", false, printMoney, true, nullptr},
    {1104, 6, 5, "СУММА РАСЧ. ПО ЧЕКУ 0%", "СУММА РАСЧ. ПО ЧЕКУ 0%", false, printMoney, true, nullptr},
    {1105, 6, 5, "СУММА РАСЧ. ПО ЧЕКУ БЕЗ НДС", "СУММА РАСЧ. ПО ЧЕКУ БЕЗ НДС", false, printMoney, true, nullptr},
    {1106, 6, 5, "СУММА НДС ЧЕКА ПО РАСЧ. СТАВКЕ 20/120", "СУММА НДС ЧЕКА ПО РАСЧ. СТАВКЕ 20/120", false, printMoney, true, nullptr},
    {1107, 6, 5, "СУММА НДС ЧЕКА ПО РАСЧ. СТАВКЕ 10/110", "СУММА НДС ЧЕКА ПО РАСЧ. СТАВКЕ 10/110", false, printMoney, true, nullptr},
    {1108, 1, 1, "ПРИЗН. ККТ ДЛЯ РАСЧ. ТОЛЬКО В ИНТЕРНЕТ", "ПРИЗН. ККТ ДЛЯ РАСЧ. ТОЛЬКО В ИНТЕРНЕТ", false, nullptr, false, nullptr},
    {1109, 1, 1, "ПРИЗН. РАСЧ. ЗА УСЛУГИ", "ПРИЗН. РАСЧ. ЗА УСЛУГИ", false, nullptr, false, nullptr},
    {1110, 1, 1, "ПРИЗН. АС БСО", "ПРИЗН. АС БСО", false, nullptr, false, nullptr},
    {1111, 4, 3, "ОБЩ. КЛ-ВО ФД ЗА СМЕНУ", "ОБЩ. КЛ-ВО ФД ЗА СМЕНУ", false, nullptr, false, nullptr},
    {1115, 380, 0, "СУММЫ НДС ЧЕКА", "СУММЫ НДС ЧЕКА", false, nullptr, false, nullptr},
    {1116, 4, 3, "НОМЕР ПЕРВОГО НЕПЕРЕДАНН. ДОК-ТА", "НОМЕР ПЕРВОГО НЕПЕРЕДАНН. ДОК-ТА", false, nullptr, false, nullptr},
    {1117, 64, 8, "ЭЛ.АДР.ОТПРАВИТЕЛЯ", "ЭЛ.АДР.ОТПРАВИТЕЛЯ", false, nullptr, false, nullptr},
    {1118, 4, 3, "КОЛ-ВО ЧЕКОВ(БСО) ЗА СМЕНУ", "КОЛ-ВО ЧЕКОВ(БСО) ЗА СМЕНУ", false, nullptr, false, nullptr},
    {1119, 15, 0, "СУММА НДС ЧЕКА", "СУММА НДС ЧЕКА", false, nullptr, false, nullptr},
    {1120, 6, 5, "сумма ндс", "сумма ндс", false, nullptr, false, nullptr},
    {1126, 1, 1, "ПРИЗН. ПРОВЕДЕНИЯ ЛОТЕРЕИ", "ПРИЗН. ПРОВЕДЕНИЯ ЛОТЕРЕИ", false, nullptr, false, nullptr},
    {1129, 116, 0, "СЧЕТЧИКИ ОПЕР. \"ПРИХОД\"", "СЧЕТЧИКИ ОПЕР. \"ПРИХОД\"", false, nullptr, false, nullptr},
    {1130, 116, 0, "СЧЕТЧИКИ ОПЕР. \"ВОЗВР. ПРИХОДА\"", "СЧЕТЧИКИ ОПЕР. \"ВОЗВР. ПРИХОДА\"", false, nullptr, false, nullptr},
    {1131, 116, 0, "СЧЕТЧИКИ ОПЕР. \"РАСХОД\"", "СЧЕТЧИКИ ОПЕР. \"РАСХОД\"", false, nullptr, false, nullptr},
    {1132, 116, 0, "СЧЕТЧИКИ ОПЕР. \"ВОЗВР. РАСХОДА\"", "СЧЕТЧИКИ ОПЕР. \"ВОЗВР. РАСХОДА\"", false, nullptr, false, nullptr},
    {1133, 216, 0, "СЧЕТЧИКИ ОПЕР ПО ЧЕКАМ КОРР.", "СЧЕТЧИКИ ОПЕР ПО ЧЕКАМ КОРР.", false, nullptr, false, nullptr},
    {1134, 4, 3, "КОЛ-ВО ЧЕКОВ БСО СО ВСЕМИ ПРИЗН. РАСЧ.", "КОЛ-ВО ЧЕКОВ БСО СО ВСЕМИ ПРИЗН. РАСЧ.", false, nullptr, false, nullptr},
    {1135, 4, 3, "КОЛ-ВО ЧЕКОВ ПО ПРИЗН. РАСЧ.", "КОЛ-ВО ЧЕКОВ ПО ПРИЗН. РАСЧ.", false, nullptr, false, nullptr},
    {1136, 8, 5, "ИТОГ. СУММ. В ЧЕКАХ БСО НАЛ.", "ИТОГ. СУММ. В ЧЕКАХ БСО НАЛ.", false, printMoney, true, nullptr},
    {1138, 8, 5, "ИТОГ СУММА В ЧЕКАХ БСО ЭЛЕКТР.", "ИТОГ СУММА В ЧЕКАХ БСО ЭЛЕКТР.", false, printMoney, true, nullptr},
    {1139, 8, 5, "СУММА НДС 20%", "СУММА НДС 20%", false, printMoney, true, nullptr},
    {1140, 8, 5, "СУММА НДС 10%", "СУММА НДС 10%", false, printMoney, true, nullptr},
    {1141, 8, 5, "СУММА НДС ПО РАСЧ. СТАВКЕ 20/120", "СУММА НДС ПО РАСЧ. СТАВКЕ 20/120", false, printMoney, true, nullptr},
    {1142, 8, 5, "СУММА НДС ПО РАСЧ. СТАВКЕ 10/110", "СУММА НДС ПО РАСЧ. СТАВКЕ 10/110", false, printMoney, true, nullptr},
    {1143, 8, 5, "СУММА РАСЧ. С НДС 0%", "СУММА РАСЧ. С НДС 0%", false, printMoney, true, nullptr},
    {1144, 4, 3, "КОЛ-ВО ЧЕКОВ БСО СО ВСЕМИ ПРИЗН. РАСЧ.", "КОЛ-ВО ЧЕКОВ БСО СО ВСЕМИ ПРИЗН. РАСЧ.", false, nullptr, false, nullptr},
    {1145, 100, 0, "СЧЕТЧ. ПО ПРИЗН. \"ПРИХОД\"", "СЧЕТЧ. ПО ПРИЗН. \"ПРИХОД\"", false, nullptr, false, nullptr},
    {1146, 100, 0, "СЧЕТЧ. ПО ПРИЗН. \"РАСХОД\"", "СЧЕТЧ. ПО ПРИЗН. \"РАСХОД\"", false, nullptr, false, nullptr},
    {1148, 4, 3, "КОЛ-ВО САМОСТ. КОРРЕКТИРОВОК", "КОЛ-ВО САМОСТ. КОРРЕКТИРОВОК", false, nullptr, false, nullptr},
    {1149, 4, 3, "КОЛ-ВО КОРРЕКТИРОВОК ПО ПРЕДПИС.", "КОЛ-ВО КОРРЕКТИРОВОК ПО ПРЕДПИС.", false, nullptr, false, nullptr},
    {1151, 8, 5, "СУММА КОРРЕКЦИЙ НДС 20%", "СУММА КОРРЕКЦИЙ НДС 20%", false, printMoney, true, nullptr},
    {1152, 8, 5, "СУММА КОРРЕКЦИЙ НДС 10%", "СУММА КОРРЕКЦИЙ НДС 10%", false, printMoney, true, nullptr},
    {1153, 8, 5, "СУММА КОРРЕКЦИЙ НДС ПО РАСЧ. СТ. 20/120", "СУММА КОРРЕКЦИЙ НДС ПО РАСЧ. СТ. 20/120", false, printMoney, true, nullptr},
    {1154, 8, 5, "СУММА КОРРЕКЦИЙ НДС ПО РАС. СТ. 10/110", "СУММА КОРРЕКЦИЙ НДС ПО РАС. СТ. 10/110", false, printMoney, true, nullptr},
    {1155, 8, 5, "СУММА КОРРЕКЦИЙ НДС 0%", "СУММА КОРРЕКЦИЙ НДС 0%", false, printMoney, true, nullptr},
    {1157, 708, 0, "СЧЕТЧИКИ ИТОГОВ ФН", "СЧЕТЧИКИ ИТОГОВ ФН", false, nullptr, false, nullptr},
    {1158, 708, 0, "СЧЕТЧ ИТОГОВ НЕПЕРЕД. ФД", "СЧЕТЧ ИТОГОВ НЕПЕРЕД. ФД", false, nullptr, false, nullptr},
    {1162, 32, 9, "КОД ТОВАРН. НОМЕНКЛ.", "КОД ТОВАРН. НОМЕНКЛ.", false, nullptr, false, nullptr},
    {1171, 19, 8, "ТЕЛ. ПОСТАВЩИКА", "ТЕЛ. ПОСТАВЩИКА", false, nullptr, false, nullptr},
    {1173, 1, 1, "ТИП КОРРЕКЦИИ", "ТИП КОРРЕКЦИИ", false, nullptr, false, nullptr},
    {1174, 292, 0, "ОСНОВАНИЕ ДЛЯ КОРРЕКЦИИ", "ОСНОВАНИЕ ДЛЯ КОРРЕКЦИИ", false, nullptr, false, nullptr},
    {1177, 256, 8, "НАИМЕН. ОСН. ДЛЯ КОРРЕКЦ", "НАИМЕН. ОСН. ДЛЯ КОРРЕКЦ", false, nullptr, false, nullptr},
    {1178, 4, 7, "ДАТА СОВЕРШ. КОРРЕКТ. РАСЧ.", "ДАТА СОВЕРШ. КОРРЕКТ. РАСЧ.", false, nullptr, false, nullptr},
    {1179, 32, 8, "НОМЕР ПРЕДПИС. НАЛОГ. ОРГ.", "НОМЕР ПРЕДПИС. НАЛОГ. ОРГ.", false, nullptr, false, nullptr},
    {1183, 8, 5, "СУММА РАСЧ. БЕЗ НДС", "СУММА РАСЧ. БЕЗ НДС", false, printMoney, true, nullptr},
    {1184, 8, 5, "СУММА КОРРЕКЦ. БЕЗ НДС", "СУММА КОРРЕКЦ. БЕЗ НДС", false, printMoney, true, nullptr},
    {1187, 256, 8, "МЕСТО РАСЧЕТОВ", "МЕСТО РАСЧЕТОВ", false, nullptr, false, nullptr},
    {1188, 8, 8, "ВЕРСИЯ ККТ", "ВЕРСИЯ ККТ", false, nullptr, false, nullptr},
    {1189, 1, 1, "версия ФФД ККТ", "ВЕРСИЯ ФФД ККТ", false, printFfdVersion, false, nullptr},
    {1190, 1, 1, "ВЕРСИЯ ФФД ФН", "ВЕРСИЯ ФФД ФН", false, nullptr, false, nullptr},
    {1191, 64, 8, "ДОП. РЕКВ. ПРЕДМ. РАСЧЕТА", "ДОП. РЕКВ. ПРЕДМ. РАСЧЕТА", false, nullptr, false, nullptr},
    {1192, 16, 8, "ДОП. РЕКВ. ЧЕКА БСО", "ДОП. РЕКВ. ЧЕКА БСО", false, nullptr, false, nullptr},
    {1193, 1, 1, "ПРИЗН. ПРОВЕД. АЗАРТН. ИГР", "ПРИЗН. ПРОВЕД. АЗАРТН. ИГР", false, nullptr, false, nullptr},
    {1194, 708, 0, "СЧЕТЧИКИ ИТОГОВ СМЕНЫ", "СЧЕТЧИКИ ИТОГОВ СМЕНЫ", false, nullptr, false, nullptr},
    {1196, 0, 8, "QR-КОД", "QR-КОД", false, nullptr, false, nullptr},
    {1197, 16, 8, "ЕД. ИЗМЕР. ПРЕДМЕТА РАСЧ.", "ЕД. ИЗМЕР. ПРЕДМЕТА РАСЧ.", false, nullptr, false, nullptr},
    {1198, 6, 5, "РАЗМ. НДС ЗА ЕД. ПРЕДМ. РАСЧ.", "РАЗМ. НДС ЗА ЕД. ПРЕДМ. РАСЧ.", false, printMoney, true, nullptr},
    {1199, 1, 1, "СТАВКА НДС", "СТАВКА НДС", false, nullptr, false, nullptr},
    {1200, 6, 5, "СУММА НДС ЗА ПРЕДМ. РАСЧ.", "СУММА НДС ЗА ПРЕДМ. РАСЧ.", false, printMoney, true, nullptr},
    {1201, 8, 5, "ОБЩ. ИТОГ. СУММА В ЧЕКАХ БСО", "ОБЩ. ИТОГ. СУММА В ЧЕКАХ БСО", false, printMoney, true, nullptr},
    {1203, 12, 8, "ИНН КАССИРА", "ИНН КАССИРА", true, nullptr, false, nullptr},
    {1205, 4, 4, "коды причин изменения сведений о ККТ", "КОДЫ ПРИЧИНЫ ИЗМ. СВЕД. О ККТ", false, printReasonCodes, false, nullptr},
    {1206, 1, 4, "СООБЩ. ОПЕР.", "СООБЩ. ОПЕР.", false, nullptr, false, nullptr},
    {1207, 1, 1, "ПРИЗН. ТОРГОВЛИ ПОДАКЦИЗН. ТОВАРАМИ", "ПРИЗН. ТОРГОВЛИ ПОДАКЦИЗН. ТОВАРАМИ", false, nullptr, false, nullptr},
    {1208, 256, 8, "САЙТ ЧЕКОВ", "САЙТ ЧЕКОВ", false, nullptr, false, nullptr},
    {1209, 1, 1, "версия ФФД", "ВЕРСИЯ ФФД", false, printFfdVersion, false, nullptr},
    {1212, 1, 1, "ПРИЗН. ПРЕДМЕТА РАСЧ.", "ПРИЗН. ПРЕДМЕТА РАСЧ.", false, nullptr, false, nullptr},
    {1213, 2, 2, "РЕСУРС КЛЮЧЕЙ ФП", "РЕСУРС КЛЮЧЕЙ ФП", false, nullptr, false, nullptr},
    {1214, 1, 1, "ПРИЗН. СПОСОБА РАСЧ.", "ПРИЗН. СПОСОБА РАСЧ.", false, nullptr, false, nullptr},
    {1215, 6, 5, "СУММА ПО ЧЕКУ БСО ПРЕДОПЛ.", "СУММА ПО ЧЕКУ БСО ПРЕДОПЛ.", false, printMoney, true, nullptr},
    {1216, 6, 5, "СУММА ПО ЧЕКУ БСО ПОСТОПЛ.", "СУММА ПО ЧЕКУ БСО ПОСТОПЛ.", false, printMoney, true, nullptr},
    {1217, 6, 5, "СУММА ПО ЧЕКУ БСО ВСТРЕЧН. ПРЕДОСТ.", "СУММА ПО ЧЕКУ БСО ВСТРЕЧН. ПРЕДОСТ.", false, printMoney, true, nullptr},
    {1218, 8, 5, "ИТОГ. СУММА В ЧЕКАХ БСО ПРЕДОПЛ.", "ИТОГ. СУММА В ЧЕКАХ БСО ПРЕДОПЛ.", false, printMoney, true, nullptr},
    {1219, 8, 5, "ИТОГ. СУММА В ЧЕКАХ БСО ПОСТОПЛ.", "ИТОГ. СУММА В ЧЕКАХ БСО ПОСТОПЛ.", false, printMoney, true, nullptr},
    {1220, 8, 5, "ИТОГ. СУММА В ЧЕКАХ БСО ВСТРЕЧН. ПРЕДОСТ.", "ИТОГ. СУММА В ЧЕКАХ БСО ВСТРЕЧН. ПРЕДОСТ.", false, printMoney, true, nullptr},
    {1221, 1, 1, "ПРИЗН. УСТАНОВКИ ПРИНТЕРА В АВТОМАТЕ", "ПРИЗН. УСТАНОВКИ ПРИНТЕРА В АВТОМАТЕ", false, nullptr, false, nullptr},
    {1222, 1, 4, "ПРИЗН. АГ. ПО ПРЕДМ. РАСЧ", "ПРИЗН. АГ. ПО ПРЕДМ. РАСЧ", false, nullptr, false, nullptr},
    {1223, 512, 0, "ДАННЫЕ АГЕНТА", "ДАННЫЕ АГЕНТА", false, nullptr, false, nullptr},
    {1224, 512, 0, "ДАННЫЕ ПОСТАВЩИКА", "ДАННЫЕ ПОСТАВЩИКА", false, nullptr, false, nullptr},
    {1225, 256, 8, "НАИМЕН. ПОСТАВЩИКА", "НАИМЕН. ПОСТАВЩИКА", false, nullptr, false, nullptr},
    {1226, 12, 8, "ИНН ПОСТАВЩИКА", "ИНН ПОСТАВЩИКА", true, nullptr, false, fillupINNto12},
    {1227, 128, 8, "ПОЛУЧАТЕЛЬ", "ПОЛУЧАТЕЛЬ", false, nullptr, false, nullptr},
    {1228, 12, 8, "ИНН ПОЛУЧАТЕЛЯ", "ИНН ПОЛУЧАТЕЛЯ", true, nullptr, false, fillupINNto12},
    {1229, 6, 5, "АКЦИЗ", "АКЦИЗ", false, nullptr, false, nullptr},
    {1230, 3, 8, "код страны происхождения", "КОД СТРАНЫ ПРОИСХ.", true, nullptr, false, fillupCountryCodeto3},
    {1231, 32, 8, "НОМЕР ТАМОЖ. ДЕКЛ.", "НОМЕР ТАМОЖ. ДЕКЛ.", false, nullptr, false, nullptr},
    {1232, 32, 0, "СЧЕТЧ. ПО ПРИЗН. ВОЗВР.ПРИХ.", "СЧЕТЧ. ПО ПРИЗН. ВОЗВР.ПРИХ.", false, nullptr, false, nullptr},
    {1233, 32, 0, "СЧЕТЧ. ПО ПРИЗН. ВОЗВР.РАСХ.", "СЧЕТЧ. ПО ПРИЗН. ВОЗВР.РАСХ.", false, nullptr, false, nullptr},
    {1163, 64, 0, "КТ", "КТ", false, nullptr, false, nullptr},
    {1243, 10, 8, "ДР ПОКУПАТЕЛЯ", "ДР ПОКУПАТЕЛЯ", true, nullptr, false, nullptr},
    {1244, 3, 8, "гражданство", "ГРАЖДАНСТВО", true, nullptr, false, fillupINNto3},
    {1245, 32, 8, "КОД ВИДА ДОК. УДОСТ. ЛИЧН.", "КОД ВИДА ДОК. УДОСТ. ЛИЧН.", true, nullptr, false, nullptr},
    {1246, 64, 8, "ДАННЫЕ ДОК. УДОСТ. ЛИЧН.", "ДАННЫЕ ДОК. УДОСТ. ЛИЧН.", false, nullptr, false, nullptr},
    {1254, 256, 8, "АДРЕС КЛИЕНТА", "АДРЕС КЛИЕНТА", false, nullptr, false, nullptr},
    {1256, 1024, 0, "СВЕД. О ПОКУПАТ.", "СВЕД. О ПОКУПАТ.", false, nullptr, false, nullptr},
    {1260, 302, 0, "ОТРАСЛ. РЕКВ. ПРЕДМ. РАСЧ.", "ОТРАСЛ. РЕКВ. ПРЕДМ. РАСЧ.", false, nullptr, false, nullptr},
    {1261, 302, 0, "ОТРАСЛ. РЕКВ. ЧЕКА", "ОТРАСЛ. РЕКВ. ЧЕКА", false, nullptr, false, nullptr},
    {1262, 3, 8, "ИД. ФОИВ", "ИД. ФОИВ", false, nullptr, false, nullptr},
    {1263, 10, 8, "ДАТА ДОК. ОСН.", "ДАТА ДОК. ОСН.", true, nullptr, false, nullptr},
    {1264, 32, 8, "НОМЕР ДОК. ОСН.", "НОМЕР ДОК. ОСН.", false, nullptr, false, nullptr},
    {1265, 265, 8, "ЗНАЧ. ОТР. РЕКВ.", "ЗНАЧ. ОТР. РЕКВ.", false, nullptr, false, nullptr},
    {1270, 144, 0, "ОПЕРАЦ. РЕКВ. ЧЕКА", "ОПЕРАЦ. РЕКВ. ЧЕКА", false, nullptr, false, nullptr},
    {1271, 1, 1, "ИДЕНТИФ. ОПЕРАЦ.", "ИДЕНТИФ. ОПЕРАЦ.", false, nullptr, false, nullptr},
    {1272, 64, 8, "ДАННЫЕ ОПЕРАЦ.", "ДАННЫЕ ОПЕРАЦ.", false, nullptr, false, nullptr},
    {1273, 4, 7, "ДАТА. ОПЕРАЦ.", "ДАТА. ОПЕРАЦ.", false, nullptr, false, nullptr},
    {1274, 32, 8, "ДОП. РЕКВ. OP", "ДОП. РЕКВ. OP", false, nullptr, false, nullptr},
    {1275, 32, 9, "ДОП. ДАННЫЕ OP.", "ДОП. ДАННЫЕ OP.", false, nullptr, false, nullptr},
    {1276, 32, 8, "дополнительный реквизит ООС", "дополнительный реквизит ООС", false, nullptr, false, nullptr},
    {1277, 32, 9, "дополнительные данные ООС", "дополнительные данные ООС", false, nullptr, false, nullptr},
    {1278, 32, 8, "дополнительный реквизит ОЗС", "дополнительный реквизит ОЗС", false, nullptr, false, nullptr},
    {1279, 32, 9, "дополнительные данные ОЗС", "дополнительные данные ОЗС", false, nullptr, false, nullptr},
    {1280, 32, 8, "дополнительный реквизит ОТР", "дополнительный реквизит ОТР\t", false, nullptr, false, nullptr},
    {1281, 32, 9, "дополнительные данные ОТР", "дополнительные данные ОТР", false, nullptr, false, nullptr},
    {1282, 32, 8, "дополнительный реквизит ОЗФН", "дополнительный реквизит ОЗФН", false, nullptr, false, nullptr},
    {1283, 32, 9, "дополнительные данные ОЗФН", "дополнительные данные ОЗФН", false, nullptr, false, nullptr},
    {1290, 1, 3, "признаки условий применения ККТ", "признаки условий применения ККТ", false, nullptr, false, nullptr},
    {1291, 52, 0, "дробное количество маркированного товара", "дробное количество маркированного товара", false, nullptr, false, nullptr},
    {1292, 24, 8, "дробная часть", "дробная часть", false, nullptr, false, nullptr},
    {1293, 8, 5, "числитель", "числитель", false, nullptr, false, nullptr},
    {1294, 8, 5, "знаменатель", "знаменатель", false, nullptr, false, nullptr},
    {1300, 32, 8, "нераспознанный код товара", "нераспознанный код товара", false, nullptr, false, nullptr},
    {1301, 8, 8, "КТ EAN-8", "КТ EAN-8", true, nullptr, false, nullptr},
    {1302, 13, 8, "КТ EAN-13", "КТ EAN-13", true, nullptr, false, nullptr},
    {1303, 14, 8, "КТ ITF-14", "КТ ITF-14", true, nullptr, false, nullptr},
    {1304, 38, 8, "КТ GS1.0", "КТ GS1.0", false, nullptr, false, nullptr},
    {1305, 38, 8, "КТ GS1.М", "КТ GS1.М", false, nullptr, false, nullptr},
    {1306, 38, 8, "КТ КМК", "КТ КМК", false, nullptr, false, nullptr},
    {1307, 20, 8, "КТ МИ", "КТ МИ", true, nullptr, false, nullptr},
    {1308, 33, 8, "КТ ЕГАИС-2.0", "КТ ЕГАИС-2.0", true, nullptr, false, nullptr},
    {1309, 14, 8, "КТ ЕГАИС-3.0", "КТ ЕГАИС-3.0", true, nullptr, false, nullptr},
    {1320, 32, 8, "КТ Ф.1", "КТ Ф.1", false, nullptr, false, nullptr},
    {1321, 32, 8, "КТ Ф.2", "КТ Ф.2", false, nullptr, false, nullptr},
    {1322, 32, 8, "КТ Ф.3", "КТ Ф.3", false, nullptr, false, nullptr},
    {1323, 32, 8, "КТ Ф.4", "КТ Ф.4", false, nullptr, false, nullptr},
    {1324, 32, 8, "КТ Ф.5", "КТ Ф.5", false, nullptr, false, nullptr},
    {1325, 32, 8, "КТ Ф.6", "КТ Ф.6", false, nullptr, false, nullptr},
    {2000, 256, 8, "КМ", "КМ", false, nullptr, false, nullptr},
    {2001, 4, 3, "НОМЕР ЗАПРОСА", "НОМЕР ЗАПРОСА", false, nullptr, false, nullptr},
    {2002, 4, 3, "НОМЕР УВЕДОМЛ.", "НОМЕР УВЕДОМЛ.", false, nullptr, false, nullptr},
    {2003, 1, 1, "ПЛАНИР. СТАТУС ТОВАРА", "ПЛАНИР. СТАТУС ТОВАРА", false, nullptr, false, nullptr},
    {2004, 1, 1, "РЕЗ-Т ПРОВЕРКИ КМ", "РЕЗ-Т ПРОВЕРКИ КМ", false, nullptr, false, nullptr},
    {2005, 1, 1, "РЕЗ-ТЫ ОБР. ЗАПРОСА", "РЕЗ-ТЫ ОБР. ЗАПРОСА", false, nullptr, false, nullptr},
    {2006, 1, 1, "РЕЗ-ТЫ ОБР. УВЕДОМЛ.", "РЕЗ-ТЫ ОБР. УВЕДОМЛ.", false, nullptr, false, nullptr},
    {2007, 512, 0, "ДАННЫЕ О МАРКИР. ТОВ.", "ДАННЫЕ О МАРКИР. ТОВ.", false, nullptr, false, nullptr},
    {2100, 1, 1, "ТИП КМ", "ТИП КМ", false, nullptr, false, nullptr},
    {2101, 34, 8, "ИД. ТОВАРА", "ИД. ТОВАРА", false, nullptr, false, nullptr},
    {2102, 1, 1, "РЕЖ. ОБРАБОТКИ КМ", "РЕЖ. ОБРАБОТКИ КМ", false, nullptr, false, nullptr},
    {2104, 4, 3, "НЕПЕРЕДАНО УВЕДОМЛЕНИЙ", "НЕПЕРЕДАНО УВЕДОМЛЕНИЙ", false, nullptr, false, nullptr},
    {2105, 1, 1, "КОДЫ ОБР. ЗАПРОСА", "КОДЫ ОБР. ЗАПРОСА", false, nullptr, false, nullptr},
    {2106, 1, 1, "РЕЗ-Т ПРОВ. СВЕД. О ТОВ.", "РЕЗ-Т ПРОВ. СВЕД. О ТОВ.", false, nullptr, false, nullptr},
    {2107, 1, 1, "РЕЗ-ТЫ ПРОВ. СВЕД О МАРК. ТОВ", "РЕЗ-ТЫ ПРОВ. СВЕД О МАРК. ТОВ", false, nullptr, false, nullptr},
    {2108, 1, 1, "МЕРА КОЛ-ВА ПРЕДМ. РАСЧ.", "МЕРА КОЛ-ВА ПРЕДМ. РАСЧ.", false, nullptr, false, nullptr},
    {2109, 1, 1, "ОТВ. ОИСМ О СТАТ. ТОВ.", "ОТВ. ОИСМ О СТАТ. ТОВ.", false, nullptr, false, nullptr},
    {2110, 1, 1, "ПРИСВ. СТАТ. ТОВ.", "ПРИСВ. СТАТ. ТОВ.", false, nullptr, false, nullptr},
    {2111, 1, 1, "КОДЫ ОБР. УВЕДОМЛ.", "КОДЫ ОБР. УВЕДОМЛ.", false, nullptr, false, nullptr},
    {2112, 1, 1, "ПРИЗН. НЕКОРР. КМ", "ПРИЗН. НЕКОРР. КМ", false, nullptr, false, nullptr},
    {2113, 1, 1, "ПРИЗН. НЕКОРР. ЗАПР. И УВЕД.", "ПРИЗН. НЕКОРР. ЗАПР. И УВЕД.", false, nullptr, false, nullptr},
    {2114, 4, 7, "ДАТА И ВР. ЗАПР.", "ДАТА И ВР. ЗАПР.", false, nullptr, false, nullptr},
    {2115, 4, 8, "контрольный код КМ", "КОНТРОЛЬНЫЙ КОД КМ", true, nullptr, false, nullptr},
};

} // namespace

AbstractTLV::~AbstractTLV() = default;

std::string AbstractTLV::toPrintable() const
{
    const TagInfo &info = getTagInfo(tag);
    return info.print ? info.print(*this) : toString();
}

Bytes serialize(const AbstractTLV &value)
{
    const std::uint16_t length = value.length();
    Bytes bytes = toLittleEndian(value.tag, 2);
    const Bytes lengthBytes = toLittleEndian(length, 2);
    bytes.insert(bytes.end(), lengthBytes.begin(), lengthBytes.end());
    const Bytes data = value.value();
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

Bytes toLittleEndian(std::uint64_t number, std::size_t count)
{
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back(i < 8 ? static_cast<std::uint8_t>(number >> (8 * i)) : 0);
    return bytes;
}

template class UintTLV<std::uint8_t>;
template class UintTLV<std::uint16_t>;
template class UintTLV<std::uint32_t>;

std::string UnixTimeTLV::toString() const
{
    const std::time_t time = number;
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[64];
    const std::size_t size = std::strftime(text, sizeof text, "%d.%m.%Y %T", &utc);
    return std::string(text, size);
}

std::uint16_t VlnTlv::length() const
{
    return static_cast<std::uint16_t>(vlnCount(number));
}

Bytes VlnTlv::value() const
{
    return toLittleEndian(number, vlnCount(number));
}

std::string VlnTlv::toString() const
{
    return std::to_string(number);
}

std::uint16_t FvlnTLV::length() const
{
    return static_cast<std::uint16_t>(VlnTlv::length() + 1);
}

Bytes FvlnTLV::value() const
{
    Bytes bytes{places};
    const Bytes mantissa = VlnTlv::value();
    bytes.insert(bytes.end(), mantissa.begin(), mantissa.end());
    return bytes;
}

std::string FvlnTLV::toString() const
{
    std::string digits = std::to_string(number);
    if (places == 0)
        return digits;
    if (digits.size() <= places)
        digits.insert(0, places + 1 - digits.size(), '0');
    digits.insert(digits.size() - places, 1, '.');
    return digits;
}

std::unique_ptr<StringTLV> StringTLV::make_taginfo_tlv(std::uint16_t tag, std::string_view text)
{
    static const ng_tools::Logger logger = functionLogger("tarnek::tlv::StringTLV::make_taginfo_tlv");
    std::string bytes = utf8ToCp866(cleanText(text));
    try {
        const TagInfo &info = getTagInfo(tag);
        // A text longer than the tag holds is cut to it (one byte a
        // character), not refused by the register.
        if (!info.fillup && info.maxLength > 0 && bytes.size() > info.maxLength) {
            logger->warn("tag {} shortened from {} to {} characters", tag, bytes.size(), info.maxLength);
            bytes.resize(info.maxLength);
        }
        if (info.fillup)
            info.fillup(bytes);
    } catch (const LogicException &) {
        logger->warn("tag {} not found in taginfo", tag);
    }
    return std::make_unique<StringTLV>(tag, std::move(bytes));
}

std::uint16_t StringTLV::length() const
{
    return checkedLength(bytes.size());
}

Bytes StringTLV::value() const
{
    checkedLength(bytes.size());
    return {bytes.begin(), bytes.end()};
}

std::string StringTLV::toString() const
{
    return cp866ToUtf8(bytes);
}

std::uint16_t ByteArrayTLV::length() const
{
    return checkedLength(bytes.size());
}

std::string ByteArrayTLV::toString() const
{
    std::string text;
    for (const auto byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += fmt::format("{:02X}", byte);
    }
    return text;
}

std::uint16_t Stlv::length() const
{
    std::size_t total = 0;
    for (const auto &child : children)
        total += child->length() + 4u;
    return checkedLength(total);
}

Bytes Stlv::value() const
{
    length();
    Bytes bytes;
    for (const auto &child : children) {
        const Bytes one = serialize(*child);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

std::string Stlv::toString() const
{
    std::string text;
    for (const auto &child : children) {
        if (!text.empty())
            text += '\n';
        text += ' ' + child->toPrintable();
    }
    return text;
}

const std::vector<TagInfo> &tagDictionary()
{
    return kDictionary;
}

const TagInfo &getTagInfo(std::uint16_t tag)
{
    for (const auto &info : kDictionary) {
        if (info.tag == tag)
            return info;
    }
    throw LogicException(kResultTagMissing, formatConfigMessage(9, currentLanguage(), unsigned(tag)));
}

std::string printBuyerContact(const AbstractTLV &value)
{
    const Bytes bytes = value.value();
    const std::string contact(bytes.begin(), bytes.end());
    return (contact.find('@') != std::string::npos ? "ЭЛ. АДР. ПОКУПАТЕЛЯ: " : "ТЕЛ. ПОКУПАТЕЛЯ: ") + contact;
}

std::string printSettlementSign(const AbstractTLV &value)
{
    switch (numberOf(value)) {
    case 1: return "Приход";
    case 2: return "Возврат прихозда";
    case 3: return "Расход";
    case 4: return "Возврат расхода";
    default: return "Неизв. тип";
    }
}

std::string printTaxSystem(const AbstractTLV &value)
{
    const std::uint64_t bits = numberOf(value);
    for (std::size_t bit = 0; bit < kTaxSystems.size(); ++bit) {
        if (bits & (1u << bit))
            return kTaxSystems[bit];
    }
    return {};
}

std::string printTaxSystems(const AbstractTLV &value)
{
    const std::uint64_t bits = numberOf(value);
    std::string text;
    for (std::size_t bit = 0; bit < kTaxSystems.size(); ++bit) {
        if (bits & (1u << bit))
            text += (text.empty() ? "" : ",") + std::string(kTaxSystems[bit]);
    }
    return text;
}

std::string printReasonCodes(const AbstractTLV &value)
{
    const std::uint64_t bits = numberOf(value);
    if (bits == 0)
        return "0";
    std::string text;
    for (unsigned bit = 0; bit < 6; ++bit) {
        if (bits & (1u << bit))
            text += (text.empty() ? "" : ",") + std::to_string(bit + 1);
    }
    return text;
}

std::string printFiscalSign(const AbstractTLV &value)
{
    const Bytes bytes = value.value();
    if (bytes.size() < 6)
        return value.toString();
    const std::uint32_t sign = std::uint32_t(bytes[2]) << 24 | std::uint32_t(bytes[3]) << 16
        | std::uint32_t(bytes[4]) << 8 | bytes[5];
    return std::to_string(sign);
}

std::string printFfdVersion(const AbstractTLV &value)
{
    const std::uint64_t version = numberOf(value);
    switch (version) {
    case 1: return "1.0";
    case 2: return "1.05";
    case 3: return "1.1";
    case 4: return "1.2";
    default: return std::to_string(version);
    }
}

std::string printMoney(const AbstractTLV &value)
{
    const std::uint64_t money = numberOf(value);
    return formatConfigMessage(14, currentLanguage(), money / 100, money % 100);
}

void fillupINNto12(std::string &text)
{
    static const ng_tools::Logger logger = functionLogger("tarnek::tlv::fillupINNto12");
    fillUp(text, 12, "INN", logger);
}

void fillupSNto20(std::string &text)
{
    static const ng_tools::Logger logger = functionLogger("tarnek::tlv::fillupSNto20");
    fillUp(text, 20, "SN", logger);
}

void fillupCountryCodeto3(std::string &text)
{
    static const ng_tools::Logger logger = functionLogger("tarnek::tlv::fillupCountryCodeto3");
    fillUp(text, 3, "Country code", logger);
}

void fillupINNto3(std::string &text)
{
    static const ng_tools::Logger logger = functionLogger("tarnek::tlv::fillupINNto3");
    fillUp(text, 3, "Country code", logger);
}

} // namespace tarnek::tlv
