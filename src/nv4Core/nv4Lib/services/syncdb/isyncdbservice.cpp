/*
 * Supplies the default REST answer: a future already finished when returned.
 */
#include "isyncdbservice.h"

QFuture<QJsonObject> ISyncDBService::httpRequestFuture(const QJsonObject &)
{
    return QtFuture::makeReadyFuture(QJsonObject());
}
