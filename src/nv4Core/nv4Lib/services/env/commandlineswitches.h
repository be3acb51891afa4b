#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The program's command-line switches, read in the order they were given.
//
// The scan starts after the program's name. At each position the argument is
// compared, case-sensitively and in full, with the switches; a switch applies
// only when all its values follow, and the scan goes on after its last value.
// Values are taken as they stand, also when they look like switches. A switch
// without its values ("--host" last, "--mqtt" with fewer than four) is
// skipped like any unknown argument, and the next argument is examined on its
// own. A switch given twice is listed twice.
class CommandLineSwitches
{
public:
    enum Kind {
        UseVirtualKeyboard, // "--use-virtual-keyboard"
        UseFullscreen,      // "--use-fullscreen"
        UseHttp,            // "--use-http"
        IgnoreSslError,     // "--ignore-ssl-error"
        Host,               // "--host" or "-h", then the host
        Mqtt,               // "--mqtt", then host, port, login, password
        Uuid,               // "--uuid", then the terminal's uuid
        UpdateUrl,          // "--update-url", then the updates' base address
    };

    struct Switch
    {
        Kind kind;
        QStringList values;

        bool operator==(const Switch &other) const = default;
    };

    // `arguments` as QCoreApplication::arguments() gives them (position 0 is
    // the program).
    static QList<Switch> parse(const QStringList &arguments);

    // The port of "--mqtt" as a decimal int; 0 when it is not one or does
    // not fit an int.
    static int mqttPort(const QString &text);
};
