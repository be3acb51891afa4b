#include "kkt/device/kktfamilies.h"

#include "kkt/kassatka/kassatkaanswereparser.h"
#include "kkt/kassatka/kassatkakktdevice.h"
#include "kkt/lirion/lirionanswereparser.h"
#include "kkt/lirion/lirionkktdevice.h"
#include "kkt/nordek/nordekanswerparser.h"
#include "kkt/nordek/nordekkktdevice.h"
#include "kkt/ostrel/mockkktdevice.h"
#include "kkt/ostrel/ostrelanswereparser.h"
#include "kkt/ostrel/ostrelkktdevice.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

struct KktFamiliesAdded
{
    QMutex mutex;
    QList<Kkt::DeviceFamilies::Family> families;
    QList<Kkt::DeviceFamilies::Parser> parsers;
};

KktFamiliesAdded &kktFamiliesAdded()
{
    static KktFamiliesAdded added;
    return added;
}

bool kktFamilyServes(const Kkt::DeviceFamilies::Family &family, const QString &type, bool mock)
{
    if (family.type != type || !family.make)
        return false;
    switch (family.mock) {
    case Kkt::DeviceFamilies::Mock::Any: return true;
    case Kkt::DeviceFamilies::Mock::Yes: return mock;
    case Kkt::DeviceFamilies::Mock::No: return !mock;
    }
    return false;
}

// The family line for the settings; null when none.
const Kkt::DeviceFamilies::Constructor *kktFamilyFor(const QList<Kkt::DeviceFamilies::Family> &lines,
                                                     const QString &type, bool mock)
{
    for (const Kkt::DeviceFamilies::Family &family : lines) {
        if (kktFamilyServes(family, type, mock))
            return &family.make;
    }
    return nullptr;
}

} // namespace

namespace Kkt {

// The register families, one line each (the emulated OSTREL register is
// "ostrel" with "is_mock" true).
const QList<DeviceFamilies::Family> &DeviceFamilies::builtIn()
{
    static const QList<Family> families{
        {QStringLiteral("ostrel"), Mock::Yes, [](const QJsonObject &s) -> IDevice * { return new ::Mock::KktDevice(s); }},
        {QStringLiteral("ostrel"), Mock::No, [](const QJsonObject &s) -> IDevice * { return new Ostrel::KktDevice(s); }},
        {QStringLiteral("kassatka"), Mock::Any,
         [](const QJsonObject &settings) -> IDevice * { return new Kassatka::KktDevice(settings, nullptr); }},
        {QStringLiteral("nordek"), Mock::Any,
         [](const QJsonObject &settings) -> IDevice * { return new Nordek::KktDevice(settings, nullptr); }},
        {QStringLiteral("lirion"), Mock::Any,
         [](const QJsonObject &settings) -> IDevice * { return new Lirion::KktDevice(settings, nullptr); }},
    };
    return families;
}

// The sale-answer parsers by device type, added with their families.
const QList<DeviceFamilies::Parser> &DeviceFamilies::builtInParsers()
{
    static const QList<Parser> parsers{
        {IDevice::Ostrel, [] { return std::unique_ptr<IKktAnswereParser>(new OstrelAnswereParser); }},
        {IDevice::Kassatka, [] { return std::unique_ptr<IKktAnswereParser>(new KassatkaAnswereParser()); }},
        {IDevice::Nordek, [] { return std::unique_ptr<IKktAnswereParser>(new Nordek::AnswerParser()); }},
        {IDevice::Lirion, [] { return std::unique_ptr<IKktAnswereParser>(new LirionAnswereParser()); }},
    };
    return parsers;
}

IDevice *DeviceFamilies::create(const QJsonObject &settings)
{
    return create(settings.value(QStringLiteral("type")).toString(), settings);
}

IDevice *DeviceFamilies::create(const QString &type, const QJsonObject &settings)
{
    const bool mock = settings.value(QStringLiteral("is_mock")).toBool(false);
    Constructor make;
    {
        KktFamiliesAdded &added = kktFamiliesAdded();
        QMutexLocker lock(&added.mutex);
        if (const Constructor *found = kktFamilyFor(added.families, type, mock))
            make = *found;
    }
    if (!make) {
        if (const Constructor *found = kktFamilyFor(builtIn(), type, mock))
            make = *found;
    }
    return make ? make(settings) : nullptr;
}

bool DeviceFamilies::isKnown(const QJsonObject &settings)
{
    const QString type = settings.value(QStringLiteral("type")).toString();
    const bool mock = settings.value(QStringLiteral("is_mock")).toBool(false);
    KktFamiliesAdded &added = kktFamiliesAdded();
    QMutexLocker lock(&added.mutex);
    return kktFamilyFor(added.families, type, mock) || kktFamilyFor(builtIn(), type, mock);
}

std::unique_ptr<IKktAnswereParser> DeviceFamilies::parser(IDevice::DeviceType type)
{
    ParserMaker make;
    {
        KktFamiliesAdded &added = kktFamiliesAdded();
        QMutexLocker lock(&added.mutex);
        for (const Parser &parser : std::as_const(added.parsers)) {
            if (parser.deviceType == type && parser.make) {
                make = parser.make;
                break;
            }
        }
    }
    if (!make) {
        for (const Parser &parser : builtInParsers()) {
            if (parser.deviceType == type && parser.make) {
                make = parser.make;
                break;
            }
        }
    }
    return make ? make() : nullptr;
}

void DeviceFamilies::add(const Family &family)
{
    KktFamiliesAdded &added = kktFamiliesAdded();
    QMutexLocker lock(&added.mutex);
    added.families.append(family);
}

void DeviceFamilies::addParser(const Parser &parser)
{
    KktFamiliesAdded &added = kktFamiliesAdded();
    QMutexLocker lock(&added.mutex);
    added.parsers.append(parser);
}

void DeviceFamilies::removeAdded()
{
    KktFamiliesAdded &added = kktFamiliesAdded();
    QMutexLocker lock(&added.mutex);
    added.families.clear();
    added.parsers.clear();
}

} // namespace Kkt
