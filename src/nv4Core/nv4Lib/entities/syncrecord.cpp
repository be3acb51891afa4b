/*
 * Serialises records by walking the properties of their meta-object, so one set of functions
 * serves each record class. A RecordView gives access to the record, its base fields and its
 * changed mask; the property list comes from a layout shared by all threads. Writers emit the
 * record's own properties first and the three fixed fields last, and readers fill them in the same
 * order. Rows are matched to properties through a small per-thread store of column plans.
 */
#include "syncrecord.h"

#include <QHash>
#include <QJsonValue>
#include <QMetaProperty>
#include <QMutex>

#include <cmath>

namespace SyncSerializer {

namespace {

const QString kUuid = QStringLiteral("uuid");
const QString kCreatedAt = QStringLiteral("created_at");
const QString kUpdatedAt = QStringLiteral("updated_at");

enum class Kind { Text, Integer, Bool, Double, Other };

// The kind selects the rule for empty values in the SQL, binding and JSON writers, so a type added
// here changes all three together.
Kind kindOf(const QMetaProperty &p)
{
    switch (p.metaType().id()) {
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Kind::Integer;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Double;
    default:
        return Kind::Other;
    }
}

// Doubling the inner quote keeps it from ending the SQL literal: it's becomes 'it''s'.
QString quoted(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// A text that binds as a text, never as NULL (a null QString binds as NULL).
QVariant nonNullText(const QString &s)
{
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

// The record's own properties, in declaration order.
// What the operations read of a record class's meta-object: its own
// properties in declaration order, their names, and the names case-folded
// (a column matches a property whatever its case). Made once per class.
struct Layout
{
    QList<QMetaProperty> properties;
    QStringList names;
    QStringList foldedNames;
};

const Layout &layoutOf(const QMetaObject &meta)
{
    // The lock guards only the lookup and the first build. The returned reference stays good after
    // it is released, because the hash holds pointers: a rehash moves those, not the layouts, and
    // a finished layout is not changed again.
    static QMutex mutex;
    static QHash<const QMetaObject *, const Layout *> layouts;
    QMutexLocker lock(&mutex);
    const Layout *&layout = layouts[&meta];
    if (!layout) {
        auto *made = new Layout;
        // Starting at propertyOffset() skips inherited properties, so entry 0 is the first one the
        // record class declares, and list positions equal changed-mask bits.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty p = meta.property(i);
            made->properties.append(p);
            made->names.append(QString::fromLatin1(p.name()));
            made->foldedNames.append(made->names.last().toCaseFolded());
        }
        // Kept for the program's life, like the meta-objects themselves.
        layout = made;
    }
    return *layout;
}

const QList<QMetaProperty> &ownProperties(const QMetaObject &meta)
{
    return layoutOf(meta).properties;
}

// The position of each column of a row by its case-folded name (the first
// of equal names, as QSqlRecord::indexOf() finds it).
QHash<QString, int> columnPositions(const QSqlRecord &row)
{
    QHash<QString, int> positions;
    const int n = row.count();
    positions.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString name = row.fieldName(i).toCaseFolded();
        // For columns named id and ID, at 0 and 3, the result is id at 0.
        if (!positions.contains(name))
            positions.insert(name, i);
    }
    return positions;
}

// Index of an own property of that name, or -1.
int ownIndex(const QMetaObject &meta, const char *name)
{
    const int i = meta.indexOfProperty(name);
    // An inherited property has an index below the offset, and an unknown name gives -1, which is
    // also below it, so one test rejects both.
    return i >= meta.propertyOffset() ? i : -1;
}

QString rowText(const QMetaProperty &p, const QVariant &v)
{
    switch (kindOf(p)) {
    case Kind::Text: {
        const QString s = v.toString();
        return s.isEmpty() ? QStringLiteral("NULL") : quoted(s);
    }
    case Kind::Integer: {
        const qint64 n = v.toLongLong();
        // STORED serves here as a flag for whether zero means no value: an unset deleted_at of a
        // shift transaction becomes NULL, while an amount of 0 stays 0.
        if (n == 0)
            return p.isStored() ? QStringLiteral("NULL") : QStringLiteral("0");
        return QString::number(n);
    }
    case Kind::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::Double:
    case Kind::Other:
        break;
    }
    return v.toString();
}

QVariant boundValue(const QMetaProperty &p, const QVariant &v)
{
    switch (kindOf(p)) {
    case Kind::Text: {
        const QString s = v.toString();
        // An invalid QVariant binds as NULL, which keeps bound values in step with the NULL of
        // rowText().
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case Kind::Integer: {
        const qint64 n = v.toLongLong();
        if (n == 0 && p.isStored())
            return QVariant();
        return QVariant(n);
    }
    case Kind::Bool:
        return QVariant(qint64(v.toBool() ? 1 : 0));
    case Kind::Double: {
        const double d = v.toDouble();
        return std::isfinite(d) ? QVariant(d) : QVariant();
    }
    case Kind::Other:
        break;
    }
    return v;
}

QJsonValue jsonOf(const QMetaProperty &p, const QVariant &v)
{
    switch (kindOf(p)) {
    case Kind::Text: {
        const QString s = v.toString();
        return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
    }
    case Kind::Integer: {
        const qint64 n = v.toLongLong();
        if (n == 0 && p.isStored())
            return QJsonValue(QJsonValue::Null);
        return QJsonValue(n);
    }
    case Kind::Bool:
        return QJsonValue(v.toBool());
    case Kind::Double:
        return QJsonValue(v.toDouble());
    case Kind::Other:
        break;
    }
    return QJsonValue::fromVariant(v);
}

// Writes a value to a property through the meta-object: null gives the
// property's empty value; a value that does not convert leaves the property.
void writeConverted(const QMetaProperty &p, void *gadget, const QVariant &value)
{
    QVariant v;
    // Null is replaced by a default value of the property's own type, so a NULL column clears the
    // field to 0, false or empty instead of keeping the old value.
    if (value.isNull() || value.metaType().id() == QMetaType::Nullptr) {
        v = QVariant(p.metaType());
    } else {
        v = value;
        // A failed convert() leaves the variant cleared, so going on would overwrite the field
        // with an empty value. With the early return, "abc" read into an int property keeps the
        // earlier number.
        if (v.metaType() != p.metaType() && !v.convert(p.metaType()))
            return;
    }
    // For a MEMBER property this assigns the member directly and does not call its set_ function,
    // so loading a record marks nothing as changed.
    p.writeOnGadget(gadget, v);
}

// Reading and writing the fixed fields (uuid, created_at, updated_at): the
// record's own property of that name when it declares one, else the base's.

QVariant fixedValue(const RecordView &r, const QString &name)
{
    // Shift declares created_at itself, so its own member is read; ShiftTransaction does not, so
    // the base field is.
    const int i = ownIndex(*r.meta, name.toLatin1().constData());
    if (i >= 0)
        return r.meta->property(i).readOnGadget(r.gadget);
    if (name == kUuid)
        return *r.uuid;
    // A name that is neither uuid nor created_at is taken as updated_at, so callers must pass
    // names from fixedNames() only.
    const bool created = name == kCreatedAt;
    if (r.times == RecordView::Times::Integer)
        return QVariant(created ? *r.createdAt : *r.updatedAt);
    return QVariant(created ? *r.createdAtText : *r.updatedAtText);
}

void setFixedValue(const RecordView &r, const QString &name, const QVariant &value)
{
    const int i = ownIndex(*r.meta, name.toLatin1().constData());
    if (i >= 0) {
        writeConverted(r.meta->property(i), r.gadget, value);
        return;
    }
    if (name == kUuid) {
        *r.uuid = value.toString();
        return;
    }
    const bool created = name == kCreatedAt;
    // Only the pointer pair that matches the times kind is set in the view; the other pair is null
    // and must not be dereferenced.
    if (r.times == RecordView::Times::Integer)
        *(created ? r.createdAt : r.updatedAt) = value.toLongLong();
    else
        *(created ? r.createdAtText : r.updatedAtText) = value.toString();
}

bool isTextTime(const RecordView &r, const QString &name)
{
    // True for uuid as well, whatever the times kind, so callers can use this one test to choose
    // between text and integer handling of a fixed field.
    return name == kUuid || r.times == RecordView::Times::Text;
}

const QStringList &fixedNames()
{
    // This order is the order of the trailing columns and values, and of RowPlan::fixedColumns,
    // which is read by position.
    static const QStringList names{kUuid, kCreatedAt, kUpdatedAt};
    return names;
}

// Must run after the properties are written, because insert() replaces an existing key. For a
// Shift with created_at 0 the property rule first writes null, and this then leaves the number 0.
void appendFixedJson(const RecordView &r, QJsonObject &json)
{
    for (const QString &name : fixedNames()) {
        const QVariant v = fixedValue(r, name);
        if (isTextTime(r, name))
            json.insert(name, QJsonValue(v.toString()));
        else
            json.insert(name, QJsonValue(v.toLongLong()));
    }
}

} // namespace

RecordView view(const QMetaObject &meta, const void *gadget, const SyncEntityV2 &base)
{
    // One view type serves reading and writing, hence the casts. The writing operations are
    // reached from non-const members of the record. The view only borrows pointers and must not
    // outlive the record.
    auto &b = const_cast<SyncEntityV2 &>(base);
    RecordView r;
    r.meta = &meta;
    r.gadget = const_cast<void *>(gadget);
    r.times = RecordView::Times::Integer;
    r.uuid = &b.uuid;
    r.createdAt = &b.created_at;
    r.updatedAt = &b.updated_at;
    r.mask = &b.changedMask;
    return r;
}

RecordView view(const QMetaObject &meta, const void *gadget, const SyncEntityV3 &base)
{
    auto &b = const_cast<SyncEntityV3 &>(base);
    RecordView r;
    r.meta = &meta;
    r.gadget = const_cast<void *>(gadget);
    r.times = RecordView::Times::Text;
    r.uuid = &b.uuid;
    r.createdAtText = &b.created_at;
    r.updatedAtText = &b.updated_at;
    r.mask = &b.changedMask;
    return r;
}

QStringList columns(const QMetaObject &meta)
{
    // A Shift has 14 properties, so this gives 17 names, with created_at and updated_at in it
    // twice. toRow() and rowValues() produce values in the same positions, so the three must
    // change together.
    QStringList out = layoutOf(meta).names;
    out.append(fixedNames());
    return out;
}

QString toRow(const RecordView &r)
{
    QStringList values;
    for (const QMetaProperty &p : ownProperties(*r.meta))
        values.append(rowText(p, p.readOnGadget(r.gadget)));
    for (const QString &name : fixedNames()) {
        const QVariant v = fixedValue(r, name);
        values.append(isTextTime(r, name) ? quoted(v.toString()) : QString::number(v.toLongLong()));
    }
    // The values are joined before the single arg() call, so a %1 inside a stored text is not
    // taken as a placeholder.
    return QStringLiteral("(%1)").arg(values.join(QLatin1Char(',')));
}

QVariantList rowValues(const RecordView &r)
{
    QVariantList values;
    for (const QMetaProperty &p : ownProperties(*r.meta))
        values.append(boundValue(p, p.readOnGadget(r.gadget)));
    for (const QString &name : fixedNames()) {
        const QVariant v = fixedValue(r, name);
        // The trailing fields skip the zero-as-NULL rule of boundValue(): a time of 0 binds as 0
        // and an empty uuid as an empty text.
        values.append(isTextTime(r, name) ? nonNullText(v.toString()) : QVariant(v.toLongLong()));
    }
    return values;
}

QJsonObject toJson(const RecordView &r)
{
    QJsonObject json;
    const Layout &layout = layoutOf(*r.meta);
    for (qsizetype k = 0; k < layout.properties.size(); ++k) {
        const QMetaProperty &p = layout.properties.at(k);
        json.insert(layout.names.at(k), jsonOf(p, p.readOnGadget(r.gadget)));
    }
    appendFixedJson(r, json);
    return json;
}

QJsonObject changedToJson(const RecordView &r)
{
    QJsonObject json;
    const Layout &layout = layoutOf(*r.meta);
    // The limit of 64 matches the mask width, and shifting by more would be undefined. After only
    // set_amount() on a shift transaction the mask is 32, so the result holds amount and the three
    // fixed keys.
    for (int bit = 0; bit < layout.properties.size() && bit < 64; ++bit) {
        if (!(*r.mask & (quint64(1) << bit)))
            continue;
        const QMetaProperty &p = layout.properties.at(bit);
        json.insert(layout.names.at(bit), jsonOf(p, p.readOnGadget(r.gadget)));
    }
    appendFixedJson(r, json);
    return json;
}

namespace {

// Where fromRow() finds each property's column in rows of one shape: the
// column of each own property (or -1) and of each fixed field, by the
// case-folded names as columnPositions() finds them.
struct RowPlan
{
    const QMetaObject *meta = nullptr;
    QStringList fieldNames;
    QList<int> propertyColumns;
    QList<int> fixedColumns;
};

// The rows of one result share their shape, and a flow reads a few shapes
// over and over: the last plans of this thread are kept.
constexpr int kKeptPlans = 8;
// Each thread has its own plans, so they need no lock. An unused slot has a null meta and matches
// no record class.
thread_local RowPlan t_plans[kKeptPlans];
thread_local int t_nextPlan = 0;

bool fits(const RowPlan &plan, const QMetaObject &meta, const QSqlRecord &row)
{
    if (plan.meta != &meta || plan.fieldNames.size() != row.count())
        return false;
    for (int i = 0; i < row.count(); ++i) {
        // Names are compared with their case and order, so a row that differs only in these gets a
        // plan of its own.
        if (plan.fieldNames.at(i) != row.fieldName(i))
            return false;
    }
    return true;
}

const RowPlan &planOf(const QMetaObject &meta, const QSqlRecord &row)
{
    for (const RowPlan &plan : t_plans) {
        if (fits(plan, meta, row))
            return plan;
    }
    RowPlan &plan = t_plans[t_nextPlan];
    // Slots are refilled in turn: after slot 7 comes (7 + 1) % 8 = 0, so a ninth shape replaces
    // the oldest plan. A returned reference therefore must not be kept across later calls.
    t_nextPlan = (t_nextPlan + 1) % kKeptPlans;
    const QHash<QString, int> positions = columnPositions(row);
    const Layout &layout = layoutOf(meta);
    plan.meta = &meta;
    plan.fieldNames.clear();
    for (int i = 0; i < row.count(); ++i)
        plan.fieldNames.append(row.fieldName(i));
    plan.propertyColumns.clear();
    // One entry is added per property, -1 for a missing column, so that position k here belongs to
    // property k of the layout.
    for (const QString &folded : layout.foldedNames)
        plan.propertyColumns.append(positions.value(folded, -1));
    plan.fixedColumns.clear();
    // The fixed names are looked up without folding, which works because they are already
    // lower-case like the keys of positions.
    for (const QString &name : fixedNames())
        plan.fixedColumns.append(positions.value(name, -1));
    return plan;
}

} // namespace

void fromRow(const RecordView &r, const QSqlRecord &row)
{
    // The columns are found once per shape of row, then each property
    // takes its column's value.
    const RowPlan &plan = planOf(*r.meta, row);
    const Layout &layout = layoutOf(*r.meta);
    for (qsizetype k = 0; k < layout.properties.size(); ++k) {
        const int column = plan.propertyColumns.at(k);
        // A property without a column in the row keeps its value, so a query that selects some
        // columns fills just those.
        if (column >= 0)
            writeConverted(layout.properties.at(k), r.gadget, row.value(column));
    }
    const QStringList &fixed = fixedNames();
    for (qsizetype j = 0; j < fixed.size(); ++j) {
        const int column = plan.fixedColumns.at(j);
        if (column < 0)
            continue;
        const QString &name = fixed.at(j);
        const QVariant v = row.value(column);
        if (isTextTime(r, name)) {
            setFixedValue(r, name, QVariant(v.isNull() ? QString() : v.toString()));
        } else {
            bool ok = false;
            // ok stays false for NULL and turns false for text such as "12x"; both store 0. A time
            // declared as a property was already written in the loop above, and this pass settles
            // its final value.
            const qint64 n = v.isNull() ? 0 : v.toLongLong(&ok);
            setFixedValue(r, name, QVariant(ok ? n : qint64(0)));
        }
    }
}

void fromJson(const RecordView &r, const QJsonObject &json)
{
    const Layout &layout = layoutOf(*r.meta);
    for (qsizetype k = 0; k < layout.properties.size(); ++k) {
        // Keys must match in exact case, unlike row columns. An absent key leaves its field alone,
        // so a changed-fields object updates only what it carries.
        const auto it = json.constFind(layout.names.at(k));
        if (it == json.constEnd())
            continue;
        const QJsonValue v = it.value();
        writeConverted(layout.properties.at(k), r.gadget, v.isNull() ? QVariant() : v.toVariant());
    }
    for (const QString &name : fixedNames()) {
        const auto it = json.constFind(name);
        if (it == json.constEnd())
            continue;
        const QJsonValue v = it.value();
        if (isTextTime(r, name))
            setFixedValue(r, name, QVariant(v.isString() ? v.toString() : QString()));
        else
            setFixedValue(r, name, QVariant(v.toInteger(0)));
    }
}

QString uuidOf(const RecordView &r)
{
    return fixedValue(r, kUuid).toString();
}

bool propertiesEqual(const QMetaObject &meta, const void *a, const void *b, const QStringList &except)
{
    // Only properties declared by the record class are compared. A difference in the base uuid,
    // times or changed mask does not count unless the class declares that field itself.
    for (const QMetaProperty &p : ownProperties(meta)) {
        if (except.contains(QLatin1String(p.name())))
            continue;
        const QVariant va = p.readOnGadget(a);
        const QVariant vb = p.readOnGadget(b);
        if (kindOf(p) == Kind::Double) {
            // Doubles are compared without tolerance, so 0.1 + 0.2 and 0.3 count as different.
            if (!(va.toDouble() == vb.toDouble()))
                return false;
        } else if (va != vb) {
            return false;
        }
    }
    return true;
}

quint64 bitOf(const QMetaObject &meta, const char *name)
{
    const int i = ownIndex(meta, name);
    if (i < 0)
        return 0;
    const int bit = i - meta.propertyOffset();
    // The fifth property after the first has offset 5 and gives 32. An undeclared name, or a
    // position from 64 on, gives 0, and markChanged() then leaves the mask as it was.
    return bit < 64 ? (quint64(1) << bit) : 0;
}

} // namespace SyncSerializer
