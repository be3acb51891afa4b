#include "kkt/device/jsondeviceanswers.h"

#include <QJsonArray>
#include <QJsonValue>

#include <initializer_list>

#include "kkt/device/idevice.h"

namespace Kkt::JsonDeviceAnswers {

void readOfdExchangeStatus(IDevice &device, const QJsonObject &answer)
{
    const QJsonObject status = answer.value(QStringLiteral("status")).toObject();
    const QJsonObject errors = answer.value(QStringLiteral("errors")).toObject();
    device.not_sent_first_doc_number = status.value(QStringLiteral("notSentFirstDocNumber")).toInteger(0);
    device.not_sent_count = status.value(QStringLiteral("notSentCount")).toInteger(0);
    const auto description = [&errors](const char *group) {
        return errors.value(QLatin1String(group)).toObject().value(QStringLiteral("description")).toString();
    };
    device.network_error = description("network");
    device.ofd_error = description("ofd");
    device.fn_error = description("fn");
}

void readRegistrationInfo(IDevice &device, const QJsonObject &answer, const QString &addressKey)
{
    const QJsonObject organization = answer.value(QStringLiteral("organization")).toObject();
    device.registration_number =
        answer.value(QStringLiteral("device")).toObject().value(QStringLiteral("registrationNumber")).toString();
    device.ofd_name = answer.value(QStringLiteral("ofd")).toObject().value(QStringLiteral("name")).toString();
    device.organization_name = organization.value(QStringLiteral("name")).toString();
    device.organization_inn = organization.value(QStringLiteral("vatin")).toString();
    device.organization_address = organization.value(addressKey).toString();
    device.taxation_types = organization.value(QStringLiteral("taxationTypes")).toArray();
}

QJsonObject ofdDiagnosticsOf(const QJsonObject &answer, MissingKey missing)
{
    // An output key and its path below the group: one or two steps.
    struct Key {
        const char *output;
        const char *step;
        const char *subStep = nullptr;
    };
    QJsonObject result;
    const auto copyGroup = [&result, &answer, missing](const char *group, std::initializer_list<Key> keys) {
        const QJsonValue value = answer.value(QLatin1String(group));
        if (value.isUndefined())
            return;
        const QJsonObject object = value.toObject();
        for (const Key &key : keys) {
            QJsonValue found = object.value(QLatin1String(key.step));
            if (key.subStep)
                found = found.toObject().value(QLatin1String(key.subStep));
            if (!found.isUndefined())
                result.insert(QLatin1String(key.output), found);
            else if (missing == MissingAsNull)
                result.insert(QLatin1String(key.output), QJsonValue(QJsonValue::Null));
        }
    };
    copyGroup("errors", {{"documentNumber", "documentNumber"},
                         {"fnCode", "fn", "code"},
                         {"fnDescription", "fn", "description"},
                         {"fnCommandCode", "fnCommandCode"},
                         {"lastSuccessConnectionDateTime", "lastSuccessConnectionDateTime"},
                         {"networkCode", "network", "code"},
                         {"networkDescription", "network", "description"},
                         {"ofdCode", "ofd", "code"},
                         {"ofdDescription", "ofd", "description"}});
    copyGroup("status", {{"lastSuccessKeysUpdate", "lastSuccessKeysUpdate"},
                         {"notSentCount", "notSentCount"},
                         {"notSentFirstDocDateTime", "notSentFirstDocDateTime"},
                         {"notSentFirstDocNumber", "notSentFirstDocNumber"}});
    copyGroup("warnings", {{"dataForSendIsEmpty", "dataForSendIsEmpty"}});
    return result;
}

} // namespace Kkt::JsonDeviceAnswers
