#include "kkt/tasks/tasks.h"

namespace Kkt {

OpenShiftTask::OpenShiftTask() : ITask(OpenShift) {}
QString OpenShiftTask::getNameTask() const { return TaskNames::openShift(); }

CloseShiftTask::CloseShiftTask() : ITask(CloseShift) {}
QString CloseShiftTask::getNameTask() const { return TaskNames::closeShift(); }

CashInTask::CashInTask() : ITask(CashIn) {}
QString CashInTask::getNameTask() const { return TaskNames::cashIn(); }

CashOutTask::CashOutTask() : ITask(CashOut) {}
QString CashOutTask::getNameTask() const { return TaskNames::cashOut(); }

XReportTask::XReportTask() : ITask(XReport) {}
QString XReportTask::getNameTask() const { return QStringLiteral("XReport"); }

SyncDataTimeTask::SyncDataTimeTask() : ITask(SyncDataTime) {}
QString SyncDataTimeTask::getNameTask() const { return QStringLiteral("SyncDataTime"); }

OpenCashDrawTask::OpenCashDrawTask() : ITask(OpenCashDraw) {}
QString OpenCashDrawTask::getNameTask() const { return QStringLiteral("OpenCashDraw"); }

PrintTask::PrintTask() : ITask(Print) {}
QString PrintTask::getNameTask() const { return QStringLiteral("Print"); }

BeginMarkingCodeValidationTask::BeginMarkingCodeValidationTask() : ITask(BeginMarkingCodeValidation) {}
QString BeginMarkingCodeValidationTask::getNameTask() const { return QStringLiteral("BeginMarkingCodeValidation"); }

AcceptMarkingCodesTask::AcceptMarkingCodesTask() : ITask(AcceptMarkingCodes) {}
QString AcceptMarkingCodesTask::getNameTask() const { return QStringLiteral("AcceptMarkingCodes"); }

CustomTask::CustomTask(const QJsonValue &body, const QString &name)
    : ITask(Custom)
    , name(name)
    , body(body)
{
    journal = false;
}

QString CustomTask::getNameTask() const
{
    return name.isEmpty() ? QStringLiteral("Custom") : name;
}

} // namespace Kkt
