#pragma once

#include <QJsonObject>
#include <QString>

// How command arguments appear in log records.
namespace FlowLog {

// Bytes of the arguments text kept in a record.
constexpr qsizetype argumentsLimit = 1024;

// The arguments with secret values masked, as compact JSON (keys in sorted
// order), cut to their first 1024 bytes and read back as UTF-8: a character
// cut in the middle shows as U+FFFD.
QString argumentsText(const QJsonObject &args);

} // namespace FlowLog
