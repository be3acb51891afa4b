#include "kkt/device/journaltexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QTranslator>

#include <memory>

namespace {

struct Known
{
    const char *context;
    const char *source;
};

// The texts as the code writes them, under their translation contexts.
const QList<Known> &knownTexts()
{
    static const QList<Known> texts{
        {"KassatkaKkt_driver", QT_TRANSLATE_NOOP("KassatkaKkt_driver", "ККТ ответила ошибкой HTTP %1")},
        {"KassatkaKkt_driver",
         QT_TRANSLATE_NOOP("KassatkaKkt_driver", "Связь с ККТ прервана после отправки запроса: результат неизвестен")},
        {"KassatkaKkt_driver", QT_TRANSLATE_NOOP("KassatkaKkt_driver", "Ответ ККТ не разобран: результат неизвестен")},
        {"Kassatka::KktDevice", QT_TRANSLATE_NOOP("Kassatka::KktDevice", "Операция не поддерживается")},
        {"Kassatka::KktDevice", QT_TRANSLATE_NOOP("Kassatka::KktDevice", "Неизвестная ошибка ККТ")},
        {"Kkt::IDevice",
         QT_TRANSLATE_NOOP("Kkt::IDevice", "Связь с ККТ прервана после отправки чека: чек мог быть пробит. "
                                           "Проверьте последний документ ККТ, прежде чем повторять.")},
        {"Kkt::IDevice",
         QT_TRANSLATE_NOOP("Kkt::IDevice", "Связь с ККТ прервана после отправки команды: ККТ могла её выполнить. "
                                           "Проверьте ККТ, прежде чем повторять.")},
        {"Kkt::IDevice", QT_TRANSLATE_NOOP("Kkt::IDevice", "ККТ отключена до ответа на команду")},
        {"QObject", QT_TRANSLATE_NOOP("QObject", "Неизвестная ошибка ККТ")},
        {"KktPrintingShared::NetworkException",
         QT_TRANSLATE_NOOP("KktPrintingShared::NetworkException", "Cервер отказал в подключении")},
        {"KktPrintingShared::NetworkException",
         QT_TRANSLATE_NOOP("KktPrintingShared::NetworkException", "Cервер преждевременно разорвал соединение")},
        {"KktPrintingShared::NetworkException",
         QT_TRANSLATE_NOOP("KktPrintingShared::NetworkException", "Имя хоста не найдено")},
        {"KktPrintingShared::NetworkException",
         QT_TRANSLATE_NOOP("KktPrintingShared::NetworkException", "Время ожидания подключения к серверу истекло")},
        {"KktPrintingShared::NetworkException",
         QT_TRANSLATE_NOOP("KktPrintingShared::NetworkException", "Запрос был отменен")},
        {"KktPrintingShared::NetworkException",
         QT_TRANSLATE_NOOP("KktPrintingShared::NetworkException", "Не удалось установить связь по протоколу SSL/TLS")},
        {"KktPrintingShared::NetworkException",
         QT_TRANSLATE_NOOP("KktPrintingShared::NetworkException", "Соединение было прервано из-за отключения от сети")},
    };
    return texts;
}

// The English catalogue of the program, read once (the rows stored while
// English was chosen hold its texts); none when the program has none.
const QTranslator *englishCatalogue()
{
    static const std::unique_ptr<QTranslator> english = [] {
        auto translator = std::make_unique<QTranslator>();
        if (!QFile::exists(QStringLiteral(":/i18n/en_US.qm"))
            || !translator->load(QStringLiteral(":/i18n/en_US.qm")))
            translator.reset();
        return translator;
    }();
    return english.get();
}

// The pattern of a text with %1..%9 as its arguments.
QRegularExpression patternOf(const QString &text)
{
    static const QRegularExpression argument(QStringLiteral("%[1-9]"));
    QStringList pieces;
    for (const QString &piece : text.split(argument))
        pieces << QRegularExpression::escape(piece);
    const QString pattern = pieces.join(QStringLiteral("(.*)"));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::DotMatchesEverythingOption);
}

// The arguments of `stored` when it is `form` (a text with %N), else false.
bool matches(const QString &stored, const QString &form, QStringList &arguments)
{
    if (form.isEmpty())
        return false;
    if (!form.contains(QLatin1Char('%')))
        return stored == form;
    const QRegularExpressionMatch match = patternOf(form).match(stored);
    if (!match.hasMatch())
        return false;
    arguments = match.capturedTexts().mid(1);
    return true;
}

} // namespace

namespace Kkt::JournalTexts {

QString shown(const QString &stored)
{
    if (stored.trimmed().isEmpty())
        return stored;
    const QTranslator *english = englishCatalogue();
    for (const Known &known : knownTexts()) {
        const QString source = QString::fromUtf8(known.source);
        QStringList arguments;
        bool found = matches(stored, source, arguments);
        if (!found && english)
            found = matches(stored, english->translate(known.context, known.source), arguments);
        if (!found)
            continue;
        QString text = QCoreApplication::translate(known.context, known.source);
        for (const QString &argument : std::as_const(arguments))
            text = text.arg(argument);
        return text;
    }
    return stored;
}

} // namespace Kkt::JournalTexts
