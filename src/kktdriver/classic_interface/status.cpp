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

namespace kkt_driver {

namespace {

// The register's text in UTF-8 with white space cut from both ends.
std::string trimmedRegisterText(const std::string &bytes)
{
    const std::string text = tarnek::cp1251ToUtf8(bytes);
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

} // namespace

void classic_interface::Impl::GetCashReg()
{
    const std::uint8_t number = checkedCast<std::uint8_t>(RegisterNumber, "RegisterNumber");
    const auto answer = device->nativePrinter()->cashRegisterRequest(number);
    checkOperatorAnswer(answer);
    ContentsOfCashRegister.set(static_cast<std::int64_t>(answer.value & 0xFFFFFFFFFFFFull));
    NameCashReg.set(tarnek::cashRegisterName(number, tarnek::currentLanguage()));
}

void classic_interface::Impl::FNGetStatus()
{
    const auto answer = device->nativePrinter()->getFsStatus();
    checkAnswer(answer);
    FNLifeState.set(answer.lifeState);
    FNCurrentDocument.set(answer.currentDocument);
    FNDocumentData.set(answer.documentData);
    FNSessionState.set(answer.sessionState);
    FNWarningFlags.set(answer.warningFlags);
    const std::int64_t when = tarnek::fsDateTimeToTime(answer.dateTime);
    Time.set(when);
    Date.set(when);
    SerialNumber.set(tarnek::cp1251ToUtf8(answer.fsNumber));
    DocumentNumber.set(static_cast<int>(answer.documentNumber));
}

void classic_interface::Impl::FNGetVersion()
{
    const auto answer = device->nativePrinter()->getFsVersionInfo();
    checkAnswer(answer);
    FNSoftVersion.set(tarnek::cp1251ToUtf8(answer.version));
    FNSoftType.set(answer.softType);
}

void classic_interface::Impl::FNGetImplementation()
{
    const auto answer = device->nativePrinter()->fsImplementation();
    checkAnswer(answer);
    FNImplementation.set(trimmedRegisterText(answer.text));
}

void classic_interface::Impl::FNGetExpirationTime()
{
    const auto answer = device->nativePrinter()->getFsDuration();
    checkAnswer(answer);
    Date.set(tarnek::fsDateToTime(answer.expiryDate));
    FreeRegistration.set(answer.freeRegistrations);
    RegistrationNumber.set(answer.registrationCount);
}

void classic_interface::Impl::FNGetFiscalizationResult()
{
    const auto answer = device->nativePrinter()->fsFiscalResults();
    checkAnswer(answer);
    const std::int64_t when = tarnek::fsDateTimeToTime(answer.dateTime);
    Time.set(when);
    Date.set(when);
    INN.set(tarnek::cp1251ToUtf8(answer.inn));
    KKTRegistrationNumber.set(tarnek::cp1251ToUtf8(answer.registrationNumber));
    TaxType.set(answer.taxType);
    WorkMode.set(answer.workMode);
    RegistrationReasonCode.set(answer.reasonCode);
    DocumentNumber.set(static_cast<int>(answer.documentNumber));
    FiscalSign.set(static_cast<int>(answer.fiscalSign));
    FiscalSignAsString.set(std::to_string(answer.fiscalSign));
    INNOFD.set(tarnek::cp1251ToUtf8(answer.ofdInn));
    WorkModeEx.set(answer.workModeEx);
    RegistrationReasonCodeEx.set(static_cast<int>(answer.reasonCodeEx));
}

void classic_interface::Impl::FNGetCurrentSessionParams()
{
    const auto answer = device->nativePrinter()->getSessionParametrs();
    checkAnswer(answer);
    FNSessionState.set(answer.sessionState);
    SessionNumber.set(answer.sessionNumber);
    ReceiptNumber.set(answer.receiptNumber);
}

} // namespace kkt_driver
