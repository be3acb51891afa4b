/*
 * Maps a task's kind to a command name and a JSON body, with lookup tables for tax, taxation and
 * unit codes. fromITask() is the dispatcher: it picks a builder by kind, and an empty command in
 * its result means the task has no request. Simple commands are a body with a password, while
 * setting the clock and printing wrap their entries in a "Batch". Printing drops what the register
 * does not print, and printsWhole() tells beforehand whether anything would be dropped.
 */
#include "kkt/kassatka/kassatkataskbuilder.h"

#include <QDate>
#include <QJsonDocument>
#include <QTime>

#include "kkt/device/factorypasswords.h"
#include "kkt/kassatka/kassatkatextline.h"
#include "kkt/printing/abstractprintabledocument.h"
#include "kkt/printing/primitives.h"

namespace {

QJsonObject kassatkaDateObject(const QDate &date)
{
    return QJsonObject{{QStringLiteral("Day"), date.day()},
                       {QStringLiteral("Month"), date.month()},
                       {QStringLiteral("Year"), date.year()}};
}

QJsonObject kassatkaTimeObject(const QTime &time)
{
    return QJsonObject{{QStringLiteral("Hour"), time.hour()},
                       {QStringLiteral("Minute"), time.minute()},
                       {QStringLiteral("Second"), time.second()}};
}

QJsonObject kassatkaAdminBody()
{
    return QJsonObject{{QStringLiteral("Password"), Kassatka::TaskBuilder::adminPassword()}};
}

// A batch entry names its command by full path, while a single request returns the bare name:
// "PrepareDate" becomes "/fr/api/v2/PrepareDate" here.
QJsonObject kassatkaSubRequest(const QString &command, const QJsonObject &request)
{
    return QJsonObject{{QStringLiteral("Path"), QStringLiteral("/fr/api/v2/") + command},
                       {QStringLiteral("Request"), request}};
}

} // namespace

namespace Kassatka {

TaskBuilder::TaskBuilder()
    : m_taxIds{{QStringLiteral("vat20"), 1},  {QStringLiteral("vat10"), 2},   {QStringLiteral("vat0"), 3},
               {QStringLiteral("no"), 4},     {QStringLiteral("vat120"), 5},  {QStringLiteral("vat110"), 6},
               {QStringLiteral("vat5"), 7},   {QStringLiteral("vat7"), 8},    {QStringLiteral("vat105"), 9},
               {QStringLiteral("vat107"), 10}, {QStringLiteral("vat22"), 11}, {QStringLiteral("vat122"), 12}}
    , m_taxRates{{QStringLiteral("vat20"), 20.0},
                 {QStringLiteral("vat22"), 22.0},
                 {QStringLiteral("vat10"), 10.0},
                 {QStringLiteral("vat120"), 100.0 * 20.0 / 120.0},
                 {QStringLiteral("vat122"), 100.0 * 22.0 / 122.0},
                 {QStringLiteral("vat110"), 100.0 * 10.0 / 110.0},
                 {QStringLiteral("vat0"), 0.0},
                 {QStringLiteral("no"), 0.0}}
    , m_taxModes{{QStringLiteral("osn"), 1},
                 {QStringLiteral("usn_income"), 2},
                 {QStringLiteral("usn_income_outcome"), 4},
                 {QStringLiteral("esn"), 16},
                 {QStringLiteral("patent"), 32}}
    , m_units{{796, 0}, {163, 10}, {166, 11}, {168, 12}, {4, 20},   {5, 21},  {6, 22},
              {51, 30}, {53, 31},  {55, 32},  {111, 40}, {112, 41}, {0, 255}}
    , m_markingDocumentTypes{{int(Kkt::ITask::PieceSold), 2}, {int(Kkt::ITask::PieceReturn), 0}}
    , m_summedTaxes{QStringLiteral("vat20"), QStringLiteral("vat10"), QStringLiteral("vat0"),
                    QStringLiteral("no"),    QStringLiteral("vat120"), QStringLiteral("vat110")}
{
}

int TaskBuilder::operatorPassword()
{
    return Kkt::factoryPasswords().operatorPassword;
}

int TaskBuilder::adminPassword()
{
    return Kkt::factoryPasswords().sysAdminPassword;
}

TaskBuilder::Request TaskBuilder::fromITask(const QSharedPointer<Kkt::ITask> &task, int width) const
{
    if (!task)
        return {};
    // The kind and the object's class are separate facts, so where a builder needs the fields of a
    // derived task the cast is checked: a task marked Print that is no PrintTask gives the empty
    // request.
    switch (task->kind) {
    case Kkt::OpenShift: return _openShift();
    case Kkt::CloseShift: return _closeShift();
    case Kkt::XReport: return _xReport();
    case Kkt::SyncDataTime: return _setDateTime(QDateTime::currentDateTime());
    case Kkt::OpenCashDraw: return _openCashDrawer();
    case Kkt::Print:
        if (const auto *print = dynamic_cast<const Kkt::PrintTask *>(task.get()))
            return _print(*print);
        return {};
    case Kkt::Sell: return sellRequest(task, width);
    case Kkt::BeginMarkingCodeValidation:
        if (const auto *check = dynamic_cast<const Kkt::BeginMarkingCodeValidationTask *>(task.get()))
            return beginMarkingCodeValidation(check->markingCode, check->status);
        return {};
    case Kkt::FinishMarkingCodeValidation: return declineMarkingCode();
    case Kkt::Custom:
        if (const auto *custom = dynamic_cast<const Kkt::CustomTask *>(task.get()))
            return _custom(custom);
        return {};
    default: return {};
    }
}

TaskBuilder::Request TaskBuilder::_openShift() const
{
    return {QStringLiteral("OpenTurn"), QJsonObject{{QStringLiteral("Password"), operatorPassword()}}};
}

TaskBuilder::Request TaskBuilder::_closeShift() const
{
    return {QStringLiteral("CloseTurn"), QJsonObject{{QStringLiteral("Password"), operatorPassword()}}};
}

TaskBuilder::Request TaskBuilder::_xReport() const
{
    return {QStringLiteral("StateReport"), kassatkaAdminBody()};
}

TaskBuilder::Request TaskBuilder::_openCashDrawer() const
{
    QJsonObject body = kassatkaAdminBody();
    body.insert(QStringLiteral("Pin"), 1);
    body.insert(QStringLiteral("Duration"), 15);
    return {QStringLiteral("CashDrawer"), body};
}

TaskBuilder::Request TaskBuilder::declineMarkingCode() const
{
    return {QStringLiteral("ClearMarkingCodes"), kassatkaAdminBody()};
}

TaskBuilder::Request TaskBuilder::_clearMarkingCodeValidationResult() const
{
    return declineMarkingCode();
}

TaskBuilder::Request TaskBuilder::_setDateTime(const QDateTime &dateTime) const
{
    // All three entries share one dateTime, since ConfirmDate repeats the date and time of the
    // first two. Separate clock readings around midnight could pair the old day with 00:00:00. The
    // array fixes the order: prepare both, then confirm.
    const QJsonArray requests{buildDate(dateTime), buildTime(dateTime), confirmDateTime(dateTime)};
    return {QStringLiteral("Batch"), QJsonObject{{QStringLiteral("Requests"), requests}}};
}

QJsonObject TaskBuilder::buildDate(const QDateTime &dateTime) const
{
    QJsonObject request = kassatkaAdminBody();
    request.insert(QStringLiteral("Date"), kassatkaDateObject(dateTime.date()));
    return kassatkaSubRequest(QStringLiteral("PrepareDate"), request);
}

QJsonObject TaskBuilder::buildTime(const QDateTime &dateTime) const
{
    QJsonObject request = kassatkaAdminBody();
    request.insert(QStringLiteral("Time"), kassatkaTimeObject(dateTime.time()));
    return kassatkaSubRequest(QStringLiteral("PrepareTime"), request);
}

QJsonObject TaskBuilder::confirmDateTime(const QDateTime &dateTime) const
{
    QJsonObject request = kassatkaAdminBody();
    request.insert(QStringLiteral("Date"), kassatkaDateObject(dateTime.date()));
    request.insert(QStringLiteral("Time"), kassatkaTimeObject(dateTime.time()));
    return kassatkaSubRequest(QStringLiteral("ConfirmDate"), request);
}

TaskBuilder::Request TaskBuilder::_print(Kkt::PrintTask task) const
{
    // Stays empty for a task without a document or one printed as an image. The result is then a
    // batch without entries, not the empty command that fromITask() gives for an unsupported kind.
    QJsonArray lines;
    if (task.asJson && task.document)
        lines = buildPrimitivies(task.document->primitives(), task.width);
    return {QStringLiteral("Batch"), QJsonObject{{QStringLiteral("Requests"), lines}}};
}

QJsonArray TaskBuilder::buildPrimitivies(const QList<Printing::Primitive *> &primitives, int width) const
{
    Q_UNUSED(width)
    QJsonArray lines;
    for (const Printing::Primitive *primitive : primitives) {
        // Null entries and other kinds leave no trace in the result: text, separator, text yields
        // one line. printsWhole() relies on the same test, so a kind newly supported here must be
        // accepted there too.
        if (primitive && primitive->kind == Printing::Primitive::LineKind)
            lines.append(TextLine(false, false).fill('_').string());
    }
    return lines;
}

bool TaskBuilder::printsWhole(const QList<Printing::Primitive *> &primitives)
{
    for (const Printing::Primitive *primitive : primitives) {
        // A null pointer prints nothing and so does not make the document partial; the first entry
        // of another kind settles the answer.
        if (primitive && primitive->kind != Printing::Primitive::LineKind)
            return false;
    }
    return true;
}

bool TaskBuilder::printsWhole(const Kkt::PrintTask &task)
{
    // Nothing to print counts as printed whole, whatever asJson says, which is why the document
    // and its primitives are looked at before that flag.
    if (!task.document)
        return true;
    const QList<Printing::Primitive *> primitives = task.document->primitives();
    if (primitives.isEmpty())
        return true;
    // A non-empty document printed as an image gives false, because _print() puts no lines in the
    // batch for it.
    return task.asJson && printsWhole(primitives);
}

TaskBuilder::Request TaskBuilder::beginMarkingCodeValidation(const QByteArray &markingCode,
                                                            Kkt::ITask::EstimatedKmStatus status) const
{
    // The status goes through the table: PieceSold gives 2, PieceReturn and any unlisted status
    // give 0. The code's bytes are decoded as UTF-8, and control characters among them stay in the
    // string.
    const QJsonObject code{{QStringLiteral("Qty"), 1000},
                           {QStringLiteral("Unit"), 0},
                           {QStringLiteral("DocumentType"), markingDocumentType(status)},
                           {QStringLiteral("MarkingCode"), QString::fromUtf8(markingCode)}};
    QJsonObject body = kassatkaAdminBody();
    body.insert(QStringLiteral("CleanMarkingCodesId"), false);
    body.insert(QStringLiteral("MarkingCodes"), QJsonArray{code});
    return {QStringLiteral("PrepareMarkingCodes"), body};
}

TaskBuilder::Request TaskBuilder::_custom(const Kkt::CustomTask *task) const
{
    if (!task)
        return {};
    // Works on a copy, so removing the command name below leaves the task itself unchanged.
    QJsonObject body = task->body.isObject() ? task->body.toObject() : QJsonObject();
    // A journal row's body names its command.
    const QString stored = body.take(commandKey()).toString();
    // Inserted after the stored fields, so a "Password" already in the body is replaced.
    body.insert(QStringLiteral("Password"), adminPassword());
    // The task's own name wins and the stored one is the fallback, yet the stored one has left the
    // body in both cases. A nameless task with {"Command": "StateReport", "A": 1} gives the
    // command "StateReport" and a body of "A" and "Password".
    return {task->name.isEmpty() ? stored : task->name, body};
}

} // namespace Kassatka
