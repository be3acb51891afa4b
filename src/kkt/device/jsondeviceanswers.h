#pragma once

#include <QJsonObject>
#include <QString>

namespace Kkt {

class IDevice;

// The answers of the JSON task dialect the Lirion and OSTREL registers
// share, read into the device's public state as far as both families read
// them alike. What a family reads its own way stays in the family's device,
// which calls these and then emits its change.
namespace JsonDeviceAnswers {

// "ofdExchangeStatus": the not-sent documents ("status" →
// "notSentFirstDocNumber", "notSentCount"; 0 when missing) and the
// descriptions of the "network", "ofd" and "fn" errors ("errors" → <group>
// → "description"; "" when missing).
void readOfdExchangeStatus(IDevice &device, const QJsonObject &answer);

// "getRegistrationInfo": the registration number ("device" →
// "registrationNumber"), the OFD's "name", and the organisation's "name",
// "vatin", taxation types and address (under `addressKey`, which the
// families name differently).
void readRegistrationInfo(IDevice &device, const QJsonObject &answer, const QString &addressKey);

// How the OFD diagnostics write a key the answer's group lacks.
enum MissingKey {
    MissingAsNull,
    MissingLeftOut,
};

// The OFD diagnostics of an "ofdExchangeStatus" answer, flat: from
// "errors" documentNumber, fnCode, fnDescription, fnCommandCode,
// lastSuccessConnectionDateTime, networkCode, networkDescription, ofdCode,
// ofdDescription; from "status" lastSuccessKeysUpdate, notSentCount,
// notSentFirstDocDateTime, notSentFirstDocNumber; from "warnings"
// dataForSendIsEmpty. A group the answer lacks gives none of its keys; a
// key a present group lacks is null or left out, as `missing` says.
QJsonObject ofdDiagnosticsOf(const QJsonObject &answer, MissingKey missing);

} // namespace JsonDeviceAnswers

} // namespace Kkt
