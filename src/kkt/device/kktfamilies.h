#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "kkt/device/idevice.h"
#include "kkt/device/ikktanswereparser.h"

namespace Kkt {

// The register families this program drives: which device a register row's
// "type" (with "is_mock" for the emulated OSTREL register) is built as, and
// which sale-answer parser reads a family's answers. One explicit list
// (kktfamilies.cpp); a family that is not in it is unknown: its rows are
// skipped when the list loads, and saving such a register answers
// "Неизвестный тип устройства".
//
// Tests add their own families (add/removeAdded) ahead of the built-in ones.
class DeviceFamilies
{
public:
    // Builds a register from the whole register settings JSON, no parent.
    using Constructor = std::function<IDevice *(const QJsonObject &settings)>;
    using ParserMaker = std::function<std::unique_ptr<IKktAnswereParser>()>;

    // Which "is_mock" values a line serves.
    enum class Mock { Any, Yes, No };

    struct Family
    {
        QString type;
        Mock mock = Mock::Any;
        Constructor make;
    };

    struct Parser
    {
        IDevice::DeviceType deviceType;
        ParserMaker make;
    };

    // The device for the settings' "type" (compared exactly) and "is_mock"
    // (true only when it is the boolean true); null when no family serves
    // them.
    static IDevice *create(const QJsonObject &settings);
    // The same for a stored row: its "type" column and its "data" object.
    static IDevice *create(const QString &type, const QJsonObject &settings);
    static bool isKnown(const QJsonObject &settings);
    // The sale-answer parser of a family; null when there is none.
    static std::unique_ptr<IKktAnswereParser> parser(IDevice::DeviceType type);

    // The lines of the program's own families.
    static const QList<Family> &builtIn();
    static const QList<Parser> &builtInParsers();

    // For tests: lines looked at before the built-in ones, and their removal.
    static void add(const Family &family);
    static void addParser(const Parser &parser);
    static void removeAdded();
};

} // namespace Kkt
