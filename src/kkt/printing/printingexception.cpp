/*
 * Turns a printer error code into the message and the hint shown to the user. The code is the one
 * thing stored; both texts are looked up through QCoreApplication::translate at each call, so they
 * follow the translators installed at that moment.
 */
#include "kkt/printing/printingexception.h"

#include <QCoreApplication>

PrintingException::PrintingException(PrinterError code)
    : m_code(code)
{
}

QString PrintingException::message() const
{
    // A code added to the enum falls to default until it has a case here, so it shows the
    // unknown-error text.
    switch (int(m_code)) {
    case PrinterNotSelected: return QCoreApplication::translate("PrintingException", "Принтер не выбран");
    case PrinterNotConnected: return QCoreApplication::translate("PrintingException", "Принтер не подключен");
    case SettingsNotFound: return QCoreApplication::translate("PrintingException", "Настройки принтера не найдены");
    case StatusRequestFailed:
        return QCoreApplication::translate("PrintingException", "Не удалось запросить состояние принтера");
    case BrokenData:
        return QCoreApplication::translate("PrintingException", "Невозможно создать документ, данные повреждены");
    case NothingToPrint: return QCoreApplication::translate("PrintingException", "Нет элементов для печати");
    default: return QCoreApplication::translate("PrintingException", "Неизвестная ошибка принтера");
    }
}

QString PrintingException::description() const
{
    switch (int(m_code)) {
    case PrinterNotSelected: return QCoreApplication::translate("PrintingException", "Проверьте настройки принтера");
    case PrinterNotConnected: return QCoreApplication::translate("PrintingException", "Проверьте принтер");
    case BrokenData: return QCoreApplication::translate("PrintingException", "Проверьте базу данных");
    default: return {};
    }
}
