#include "commandlineswitches.h"

namespace {
struct Spec
{
    const char *name;
    CommandLineSwitches::Kind kind;
    int values;
};

// In the order the switches are compared.
const Spec kSpecs[] = {
    {"--use-virtual-keyboard", CommandLineSwitches::UseVirtualKeyboard, 0},
    {"--use-fullscreen", CommandLineSwitches::UseFullscreen, 0},
    {"--use-http", CommandLineSwitches::UseHttp, 0},
    {"--ignore-ssl-error", CommandLineSwitches::IgnoreSslError, 0},
    {"--host", CommandLineSwitches::Host, 1},
    {"-h", CommandLineSwitches::Host, 1},
    {"--mqtt", CommandLineSwitches::Mqtt, 4},
    {"--uuid", CommandLineSwitches::Uuid, 1},
    {"--update-url", CommandLineSwitches::UpdateUrl, 1},
};
} // namespace

QList<CommandLineSwitches::Switch> CommandLineSwitches::parse(const QStringList &arguments)
{
    QList<Switch> found;
    qsizetype i = 1;
    while (i < arguments.size()) {
        const QString &argument = arguments.at(i);
        qsizetype next = i + 1;
        for (const Spec &spec : kSpecs) {
            if (argument != QLatin1String(spec.name))
                continue;
            if (i + spec.values >= arguments.size())
                continue;
            found.append({spec.kind, arguments.mid(i + 1, spec.values)});
            next = i + 1 + spec.values;
            break;
        }
        i = next;
    }
    return found;
}

int CommandLineSwitches::mqttPort(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    return ok ? port : 0;
}
