#pragma once

// A seeded point.db for the tests of the reference list models: the tables
// of the current schema and a few rows in each, with the cases the models
// filter on (deleted, inactive, without PIN, not allowed on the terminal).

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "schemafixture.h"
#include "testsupport.h"

namespace referencemodels {

inline const QStringList &seedStatements()
{
    static const QStringList statements{
        // legal_entity: 2 is deleted.
        "INSERT INTO legal_entity (id, uuid, parent_id, type, taxation, name, reverse_name, inn, kpp, "
        "legal_address, post_address, created_at, updated_at, deleted_at) VALUES "
        "(3, 'le-3', 0, 'ooo', 'osn', 'Третье', 'Третье ООО', '7700000003', '770001003', 'Москва', 'Почта', 30, 31, NULL),"
        "(1, 'le-1', 0, 'ip', 'usn', 'Первое', 'ИП Первое', '7700000001', '', 'Москва', 'Почта', 10, 11, NULL),"
        "(2, 'le-2', 1, 'ooo', 'osn', 'Второе', 'ООО Второе', '7700000002', '770001002', '', '', 20, 21, 25)",
        // order_status: 2 is inactive.
        "INSERT INTO order_status (id, name, title, color, is_active, created_at, updated_at) VALUES "
        "(3, 'done', 'Готов', '#00ff00', 1, 3, 3), (1, 'new', 'Новый', '#ffffff', 1, 1, 1),"
        "(2, 'cooking', 'Готовится', '#ff0000', 0, 2, 2)",
        // barcode: 2 is deleted; 3 repeats the bytes of 1.
        "INSERT INTO barcode (id, menu_id, nomenclature_id, barcode, created_at, updated_at, deleted_at) VALUES "
        "(1, 10, 100, '4600001', 1, 2, NULL), (2, 11, 101, '4600002', 1, 2, 5), (3, 12, 102, '4600001', 1, 2, NULL)",
        // department: 2 is deleted; two rows without id.
        "INSERT INTO department (id, name, color, created_at, updated_at, deleted_at) VALUES "
        "(1, 'Кухня', '#111', 1, 2, NULL), (2, 'Бар', '#222', 1, 2, 50), (NULL, 'Без номера А', NULL, 1, 1, NULL),"
        "(NULL, 'Без номера Б', NULL, 1, 1, NULL)",
        // hall: 3 is deleted; 2 is older than 1.
        "INSERT INTO hall (id, uuid, name, created_at, updated_at, deleted_at) VALUES "
        "(1, 'h-1', 'Основной', 200, 200, NULL), (2, 'h-2', 'Веранда', 100, 100, NULL), (3, 'h-3', 'Старый', 50, 50, 60)",
        // table: 2 is deleted.
        "INSERT INTO `table` (id, uuid, hall_uuid, name, x, y, width, height, shape, max_guests, created_at, "
        "updated_at, deleted_at) VALUES "
        "(1, 't-1', 'h-1', 'Стол 1', 1.5, 2.5, 3, 4, 'circle', 4, 1, 1, NULL),"
        "(2, 't-2', 'h-1', 'Стол 2', 0, 0, 1, 1, 'square', 2, 1, 1, 7),"
        "(3, 't-3', 'h-2', 'Стол 3', 5, 6, 2, 2, 'square', 6, 1, 1, NULL)",
        // finance_category: 2 not allowed, 3 allowance NULL, 4 deleted.
        "INSERT INTO finance_category (id, parent_id, name, is_active, allow_replenishment, allow_expense, "
        "allow_transfer, allow_in_terminal, created_at, updated_at, deleted_at) VALUES "
        "(1, 0, 'Размен', 1, 1, 0, 1, 1, 5, 6, NULL), (2, 0, 'Инкассация', 1, 0, 1, 0, 0, 5, 6, NULL),"
        "(3, 1, 'Прочее', 0, 0, 0, 0, NULL, 5, 6, NULL), (4, 0, 'Старая', 1, 1, 1, 1, 1, 5, 6, 9),"
        "(5, 1, 'Чаевые', 1, 1, 1, 0, 1, 5, 6, NULL)",
        // menu: 10 and 11 listed (11 first), 12 inactive, 13 deleted.
        "INSERT INTO menu (id, uuid, category_id, department_id, name, vat, taxation, price, is_bulk, is_active, "
        "is_free_price, sort_position, image, icon, icon_color, protein, fat, carbohydrate, kilocalories, "
        "description, compound, allergens, nomenclature_id, favorite_by, favorite_at, is_favorite, "
        "max_discount_percent, created_at, updated_at, deleted_at, measurement, legal_entity_uuid, "
        "kkt_payment_object_id) VALUES "
        "(10, 'm-10', 1, 1, 'Борщ', 'vat20', 'osn', 35000, 0, 1, 0, 2, 'b.png', 'soup', '#f00', 5.5, 3.25, 12, "
        "150, 'Суп', 'Свёкла', 'нет', 100, 7, 1700, 1, 50, 1, 2, NULL, 'шт', 'le-1', 1),"
        "(11, 'm-11', 1, 2, 'Хлеб', 'vat10', 'osn', 500, 1, 1, 0, 1, '', '', '', 0, 0, 0, 0, '', '', '', 101, "
        "NULL, NULL, 0, 100, 1, 2, NULL, 'кг', 'le-1', 1),"
        "(12, 'm-12', 2, 1, 'Старое', 'vat20', 'osn', 100, 0, 0, 0, 3, '', '', '', 0, 0, 0, 0, '', '', '', 102, "
        "NULL, NULL, 0, 100, 1, 2, NULL, '', '', 1),"
        "(13, 'm-13', 3, 2, 'Удалённое', 'vat20', 'osn', 100, 0, 1, 0, 4, '', '', '', 0, 0, 0, 0, '', '', '', 103, "
        "NULL, NULL, 0, 100, 1, 2, 99, '', '', 1)",
        // menu_category: 1 has menu rows, 4 only a live child (5, a leaf without
        // menu rows), 3 is deleted although its menu row exists, 6 is an empty leaf.
        "INSERT INTO menu_category (id, uuid, parent_id, name, sort_position, created_at, updated_at, deleted_at) VALUES "
        "(1, 'mc-1', '0', 'Супы', '2', 1, 2, NULL), (2, 'mc-2', '1', 'Прочее', '10', 1, 2, NULL),"
        "(3, 'mc-3', '0', 'Старое', '3', 1, 2, 9), (4, 'mc-4', '0', 'Бар', '9', 1, 2, NULL),"
        "(5, 'mc-5', '4', 'Вина', '5', 1, 2, NULL), (6, 'mc-6', '0', 'Пусто', '1', 1, 2, NULL)",
        // shift: general 1 closed, general 2 open, personal shifts of users 5 and 6.
        "INSERT INTO shift (id, uuid, parent_uuid, type, number, user_id, is_fiscal, created_by, created_at, "
        "updated_at, closed_at) VALUES "
        "(1, 's-g1', NULL, 'general', 1, NULL, 0, 5, 1000, 1001, 2000),"
        "(2, 's-g2', NULL, 'general', 2, NULL, 0, 5, 3000, 3001, NULL),"
        "(3, 's-p1', 's-g1', 'personal', 3, 5, 0, 5, 1100, 1101, 1900),"
        "(4, 's-p2', 's-g2', 'personal', 4, 6, 0, 6, 3100, 3101, NULL)",
        // user_general: 7 without PIN, 8 deleted, 9 inactive, 10 with an empty PIN.
        "INSERT INTO user_general (id, firstname, lastname, patronymic, pin, role_description, access, email, "
        "phone_number, created_at, updated_at, deleted_at, is_active, inn, tip_code) VALUES "
        "(5, 'Анна', 'Петрова', 'Ивановна', '1111', 'Повар', 'cook', 'a@x.ru', '+7900', 1, 2, NULL, 1, '1', 't1'),"
        "(6, 'Борис', 'Сидоров', 'Петрович', '2222', 'Кассир', 'cash', 'b@x.ru', '+7901', 1, 2, NULL, 1, '', ''),"
        "(7, 'Вера', 'Без', 'Пина', NULL, '', '', '', '', 1, 2, NULL, 1, '', ''),"
        "(8, 'Глеб', 'Удалён', '', '3333', '', '', '', '', 1, 2, 40, 1, '', ''),"
        "(9, 'Дина', 'Отключена', '', '4444', '', '', '', '', 1, 2, NULL, 0, '', ''),"
        "(10, 'Егор', 'Пустой', '', '', '', '', '', '', 1, 2, NULL, 1, '', '')",
        // kkt_task: the newest first after a load.
        "INSERT INTO kkt_task (uuid, kkt_uuid, kkt_name, name, body, answer, error_code, error_message, "
        "is_completed, completed_at, created_by, created_at, updated_at) VALUES "
        "('task-1', 'kkt-1', 'Касса 1', 'sell', '{\"a\":1}', '{}', 0, '', 1, 500, 5, 400, 500),"
        "('task-2', 'kkt-1', 'Касса 1', 'report_x', '{}', '{\"ok\":true}', 12, 'Ошибка', 0, NULL, 6, 600, 700)",
        // payment_type: 3 inactive, 4 deleted; 2 is older than 1.
        "INSERT INTO payment_type (id, type, name, is_fiscal, is_active, icon, image, created_at, updated_at, "
        "deleted_at) VALUES "
        "(1, 'cash', 'Наличные', 1, 1, 'cash.svg', 'cash.png', 20, 20, NULL),"
        "(2, 'card', 'Карта', 1, 1, 'card.svg', '', 10, 10, NULL),"
        "(3, 'bonus', 'Бонусы', 0, 0, 'b.svg', '', 30, 30, NULL),"
        "(4, 'old', 'Старый', 0, 1, 'o.svg', '', 40, 40, 45)",
        // warehouse_writeoff_reason: 2 is deleted.
        "INSERT INTO warehouse_writeoff_reason (id, uuid, name, for_writeoff, for_receipt_item, created_at, "
        "updated_at, deleted_at) VALUES "
        "(3, 'w-3', 'Порча', 1, 1, 1, 1, NULL), (1, 'w-1', 'Бой', 0, 0, 1, 1, NULL), (2, 'w-2', 'Старая', 1, 0, 1, 1, 8)",
        "INSERT INTO chz_logs (req_id, req_timestamp, code, inst, version, is_sync) VALUES "
        "('r-1', '1000000000', '010460', 'i', 'v', 0)",
    };
    return statements;
}

// Creates every table of the schema on the database and seeds the rows.
inline bool seed(QSqlDatabase db)
{
    // Test files need no durability; this keeps building them quick.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    if (!schemafixture::createTables(db))
        return false;
    for (const QString &sql : seedStatements()) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            qWarning("seed failed: %s: %s", qPrintable(sql.left(60)), qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

} // namespace referencemodels
