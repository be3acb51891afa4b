#pragma once

#include <QString>

// Shared words that belong to no record class of their own. The statuses and
// kinds of records are defined in their classes (Receipt::TYPE_FULL,
// ReceiptItemStatus::PENDING_STATUS, PointConfig::TypeNumberingOrders, ...).

// Operation of a `docs_in_box` row (column `operation`).
class DocsInBoxOperation
{
public:
    inline static const QString ADD_ITEM = QStringLiteral("add_item");
    inline static const QString CHANGE_ITEM = QStringLiteral("change_item");
    inline static const QString DELETE_ITEM = QStringLiteral("delete_item");
    inline static const QString CLOSE_ORDER = QStringLiteral("close_order");
    inline static const QString DELETE_ORDER = QStringLiteral("delete_order");
    inline static const QString RETURN_ORDER = QStringLiteral("return_order");
};

// Task names.
class TasksName
{
public:
    inline static const QString DATABASE = QStringLiteral("database");
    inline static const QString CALCULCATION = QStringLiteral("calculation");
    inline static const QString LIST = QStringLiteral("list");
    inline static const QString UNKNOWN = QStringLiteral("unknown");
};

// Execution modes.
class ModeName
{
public:
    inline static const QString ONETHREAD = QStringLiteral("oneThread");
    inline static const QString MANYTHREAD = QStringLiteral("manyThread");
};
