// The register's identity and status: GetDeviceMetrics (FC) and
// GetECRStatus (11).

#include "classic_interface/impl.h"

#include "tarnek/codepages.h"
#include "tarnek/messages.h"

#include <string>

namespace kkt_driver {

void classic_interface::Impl::GetDeviceMetrics()
{
    const auto answer = device->nativePrinter()->getDeviceModel();
    checkAnswer(answer);
    UMajorProtocolVersion.set(answer.majorProtocolVersion);
    UMinorProtocolVersion.set(answer.minorProtocolVersion);
    UMajorType.set(answer.majorType);
    UMinorType.set(answer.minorType);
    UModel.set(answer.model);
    UCodePage.set(answer.codePage);
    UDescription.set(tarnek::cp1251ToUtf8(answer.name));
    const bool above11 = answer.majorProtocolVersion > 1 ||
                         (answer.majorProtocolVersion == 1 && answer.minorProtocolVersion > 1);
    CapGetShortECRStatus.set(above11);
}

void classic_interface::Impl::GetECRStatus()
{
    const auto answer = device->nativePrinter()->readLongStatus();
    checkAnswer(answer);
    const int language = tarnek::currentLanguage();

    OperatorNumber.set(answer.operatorNumber);

    ECRSoftVersion.set(tarnek::cp1251ToUtf8(answer.softVersion));
    ECRBuild.set(answer.softBuild);
    ECRSoftDate.set(tarnek::deviceDateToTime(answer.softDate));

    LogicalNumber.set(answer.logicalNumber);
    OpenDocumentNumber.set(answer.openDocumentNumber);

    const unsigned flags = answer.flags;
    const auto bit = [flags](int n) { return ((flags >> n) & 1u) != 0; };
    ECRFlags.set(static_cast<int>(flags));
    JournalRibbonIsPresent.set(bit(0));
    ReceiptRibbonIsPresent.set(bit(1));
    SlipDocumentIsMoving.set(bit(2));
    SlipDocumentIsPresent.set(bit(3));
    PointPosition.set(bit(4));
    EKLZIsPresent.set(bit(5));
    JournalRibbonOpticalSensor.set(bit(6));
    ReceiptRibbonOpticalSensor.set(bit(7));
    JournalRibbonLever.set(bit(8));
    ReceiptRibbonLever.set(bit(9));
    LidPositionSensor.set(bit(10));
    IsDrawerOpen.set(bit(11));
    IsPrinterRightSensorFailure.set(bit(12));
    PresenterIn.set(bit(12));
    IsPrinterLeftSensorFailure.set(bit(13));
    PresenterOut.set(bit(13));
    IsEKLZOverflow.set(bit(14));
    QuantityPointPosition.set(bit(15));

    ECRMode.set(answer.mode & 0x0F);
    ECRModeDescription.set(tarnek::deviceModeName(answer.mode, language));
    ECRMode8Status.set(answer.mode >> 4);
    ECRModeStatus.set(answer.mode >> 4);

    ECRAdvancedMode.set(answer.subMode);
    ECRAdvancedModeDescription.set(tarnek::deviceSubmodeName(answer.subMode, language));

    PortNumber.set(answer.portNumber);

    FMSoftVersion.set(tarnek::cp1251ToUtf8(answer.fmSoftVersion));
    FMBuild.set(answer.fmBuild);
    FMSoftDate.set(tarnek::deviceDateToTime(answer.fmSoftDate));

    const std::int64_t now = tarnek::deviceDateTimeToTime(answer.date, answer.time);
    Time.set(now);
    Date.set(now);
    TimeStr.set(tarnek::formatTime(answer.time));

    const unsigned fmFlags = answer.fmFlags;
    const auto fmBit = [fmFlags](int n) { return ((fmFlags >> n) & 1u) != 0; };
    FMFlags.set(static_cast<int>(fmFlags));
    FM1IsPresent.set(fmBit(0));
    FM2IsPresent.set(fmBit(1));
    FMOverflow.set(fmBit(3));
    IsBatteryLow.set(fmBit(4));
    IsLastFMRecordCorrupted.set(fmBit(5));
    IsFMSessionOpen.set(fmBit(6));
    IsFM24HoursOver.set(fmBit(7));

    SerialNumber.set(std::to_string(answer.serialNumber));

    SessionNumber.set(answer.sessionNumber);
    FreeRecordInFM.set(answer.freeRecords);
    RegistrationNumber.set(answer.registrationCount);
    FreeRegistration.set(answer.freeRegistrations);

    // Six bytes of FF: no tax number yet.
    INN.set(answer.inn == 0xFFFFFFFFFFFFull ? std::string("?? ??????") : std::to_string(answer.inn));
}

} // namespace kkt_driver
