/*
 * Masks the arguments before serialising and cutting them, so the cut cannot split a secret ahead
 * of the masking.
 */
#include "flowlog.h"

#include "services/logs/secretmask.h"

#include <QJsonDocument>

QString FlowLog::argumentsText(const QJsonObject &args)
{
    QByteArray text = QJsonDocument(SecretMask::masked(args)).toJson(QJsonDocument::Compact);
    if (text.size() > argumentsLimit)
        text.truncate(argumentsLimit);
    return QString::fromUtf8(text);
}
