/*
 * Turns free text into text for a register field in a fixed order: control characters first, then
 * characters the code page lacks, and only then the cut, so the limit counts what is really sent.
 * Printed texts take the same first two steps but keep their line breaks. The check for shortened
 * fields repeats the cut only to learn whether it happened, and such findings are merged into the
 * answer's JSON.
 */
#include "kkt/device/registertext.h"

#include <QJsonArray>
#include <QTextCodec>

#include "kkt/printing/printtext.h"
#include "kkt/tasks/baseselltask.h"
#include "kkt/tasks/itask.h"
#include "kkt/tasks/receiptitems.h"

namespace Kkt::RegisterText {

namespace {

bool registerTextWindows1251Has(char32_t codePoint)
{
    // ASCII is answered before the codec is asked, so it passes even when the codec is not
    // available.
    if (codePoint < 0x80)
        return true;
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    if (!codec || codePoint > 0xFFFF)
        return false;
    const QChar c(static_cast<char16_t>(codePoint));
    if (c.isSurrogate())
        return false;
    return codec->canEncode(c);
}

} // namespace

QString clean(const QString &text, bool lineBreaks)
{
    QString out = Printing::PrintText::clean(text);
    if (!lineBreaks)
        out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

QString encodable(const QString &text, CodePage page)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t codePoint = c.unicode();
        bool whole = !c.isSurrogate();
        // A valid pair is taken as one character and its second half skipped, so an emoji under
        // Windows-1251 gives one "?" and not two. A surrogate without its partner stays not whole
        // and is replaced under either code page.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, text.at(i + 1));
            whole = true;
            ++i;
        }
        const bool kept = whole && (page == CodePage::Unicode || registerTextWindows1251Has(codePoint));
        if (!kept)
            out.append(QLatin1Char('?'));
        else if (codePoint > 0xFFFF)
            out.append(QString::fromUcs4(&codePoint, 1));
        else
            out.append(c);
    }
    return out;
}

QString field(const QString &text, int limit, CodePage page, bool *shortened)
{
    const QString line = encodable(clean(text, false), page);
    bool cut = false;
    QString out = line;
    if (limit > 0) {
        qsizetype characters = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            // The second half of a pair belongs to the character already counted; this also keeps
            // the cut from falling inside a pair.
            if (line.at(i).isLowSurrogate() && i > 0 && line.at(i - 1).isHighSurrogate())
                continue;
            // Tested before counting, so a text of exactly the limit is not marked as cut: with
            // limit 3, "abcd" stops at i = 3 and gives "abc", while "abc" runs to its end.
            if (characters == limit) {
                out = line.left(i);
                cut = true;
                break;
            }
            ++characters;
        }
    }
    if (shortened)
        *shortened = cut;
    return out;
}

QString printed(const QString &text, CodePage page)
{
    return encodable(clean(text, true), page);
}

QStringList printedLines(const QString &text, CodePage page)
{
    return printed(text, page).split(QLatin1Char('\n'));
}

QStringList shortenedFields(const Kkt::ITask &task, bool cashierSent, bool phoneFirst)
{
    QStringList fields;
    const auto tooLong = [](const QString &text, int limit) {
        bool shortened = false;
        // The page does not matter here: a replaced character is still one character, so the count
        // is the same for both.
        field(text, limit, CodePage::Unicode, &shortened);
        return shortened;
    };
    if (cashierSent && tooLong(task.cashierName, cashierNameLimit))
        fields << QStringLiteral("cashierName");
    if (const auto *sell = dynamic_cast<const Kkt::BaseSellTask *>(&task)) {
        for (qsizetype i = 0; i < sell->items.size(); ++i) {
            const Kkt::IItem *item = sell->items.at(i);
            // A null entry is skipped but keeps its index, so the reported number is the position
            // in the task's list.
            if (!item)
                continue;
            if (item->kind == Kkt::IItem::ReceiptLine) {
                if (tooLong(static_cast<const Kkt::ReceiptItem *>(item)->name, itemNameLimit))
                    fields << QStringLiteral("items[%1].name").arg(i);
            } else if (item->kind == Kkt::IItem::Attribute) {
                if (tooLong(static_cast<const Kkt::AttributeItem *>(item)->value, receiptAttributeLimit))
                    fields << QStringLiteral("items[%1].value").arg(i);
            }
        }
        const QString &first = phoneFirst ? sell->clientPhone : sell->clientEmail;
        const QString &second = phoneFirst ? sell->clientEmail : sell->clientPhone;
        const QString contact = !first.isEmpty() ? first : second;
        if (tooLong(contact, clientContactLimit))
            fields << QStringLiteral("clientContact");
    }
    return fields;
}

QJsonDocument withWarnings(const QJsonDocument &answer, const QJsonObject &warnings)
{
    if (warnings.isEmpty())
        return answer;
    if (!answer.isNull() && !answer.isObject())
        return answer;
    QJsonObject object = answer.object();
    // Warnings already in the answer stay, unless a new one has the same key and replaces it.
    QJsonObject merged = object.value(QStringLiteral("warnings")).toObject();
    for (auto it = warnings.constBegin(); it != warnings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    object.insert(QStringLiteral("warnings"), merged);
    return QJsonDocument(object);
}

} // namespace Kkt::RegisterText
