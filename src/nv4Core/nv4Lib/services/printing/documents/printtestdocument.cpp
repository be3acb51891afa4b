/*
 * Three small documents whose content is at hand without a database query: the test page, the card
 * terminal's slip and the EGAIS receipt. Their init() methods append the primitives on the calling
 * thread and return a future that is already finished. Each call appends again, so init() is meant
 * to run once per document.
 */
#include "services/printing/documents/printtestdocument.h"

#include <QPromise>

#include "appcore/appenv.h"

namespace {

QFuture<void> testDocumentFinished()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Takes the environment as a parameter because the constructors call it for the base class, before
// any member of their own is set.
QString testDocumentCurrency(const AppEnv *env)
{
    return env ? env->currency.value() : QString();
}

} // namespace

namespace Printing {

PrintTestDocument::PrintTestDocument(const AppEnv *env)
    : AbstractPrintableDocument(DocTest, testDocumentCurrency(env))
    , m_env(env)
{
}

QFuture<void> PrintTestDocument::init()
{
    // With a null environment the labels are still printed, with default or empty values after
    // them.
    const PointConfig point = m_env ? m_env->pointConfig.value() : PointConfig();
    const TermianlConfig terminal = m_env ? m_env->terminalConfig.value() : TermianlConfig();
    const QString version = m_env ? m_env->version.value() : QString();
    const QString versionCode = m_env ? m_env->versionCode.value() : QString();
    const QString channel = m_env ? m_env->channel.value() : QString();
    const QString domain = m_env ? m_env->domain.value() : QString();
    const QString currencySign = m_env ? m_env->currency.value() : QString();

    appendPrimitive(new Text(QStringLiteral("ТЕСТОВЫЙ ЧЕК"), Qt::AlignCenter));
    appendPrimitive(new Primitive(Primitive::LineKind));
    appendPrimitive(new Text(QStringLiteral("Текущее время: %1")
                                 .arg(formatDate(QVariant(QStringLiteral("now")), QStringLiteral("dd.MM.yyyy hh:mm")))));
    appendPrimitive(new Text(QStringLiteral("Версия: %1").arg(version)));
    appendPrimitive(new Text(QStringLiteral("Код версии: %1").arg(versionCode)));
    appendPrimitive(new Text(QStringLiteral("Канал распространения: %1").arg(channel)));
    appendPrimitive(new Text(QStringLiteral("Домен: %1").arg(domain)));
    appendPrimitive(new Text(QStringLiteral("Точка: %1").arg(point.point_name)));
    appendPrimitive(new Text(point.address));
    appendPrimitive(new Text(QStringLiteral("Часовой пояс: %1").arg(point.timezone)));
    appendPrimitive(new Text(QStringLiteral("Терминал: %1").arg(terminal.terminal_name)));
    appendPrimitive(new Text(QStringLiteral("Валюта: %1").arg(currencySign)));
    appendPrimitive(new Primitive(Primitive::LineKind));
    return testDocumentFinished();
}

AcquiringSlipDocument::AcquiringSlipDocument(const QString &escapedText, const AppEnv *env)
    : AbstractPrintableDocument(DocAcquiring, testDocumentCurrency(env))
    , m_text(escapedText)
{
}

QFuture<void> AcquiringSlipDocument::init()
{
    // The separator is two characters, a backslash and an "n", not a line feed. Empty parts are
    // kept, so blank lines of the slip survive.
    const QStringList parts = m_text.split(QStringLiteral("\\n"), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString &part : parts) {
        const QString line = part.trimmed();
        // A marker anywhere in the part drops the whole part: "A\nB~S\n C" prints "A" and "C", the
        // latter trimmed.
        if (line.contains(QStringLiteral("~S")) || line.contains(QStringLiteral("~Q")))
            continue;
        appendPrimitive(new Text(line, Qt::AlignCenter));
    }
    return testDocumentFinished();
}

EgaisReceiptDocument::EgaisReceiptDocument(const QString &text, const AppEnv *env)
    : AbstractPrintableDocument(DocEgais, testDocumentCurrency(env))
    , m_text(text)
{
}

QFuture<void> EgaisReceiptDocument::init()
{
    // The text goes out as one primitive; it is neither split nor trimmed here.
    appendPrimitive(new Text(m_text, Qt::AlignCenter));
    return testDocumentFinished();
}

} // namespace Printing
