// The back-office stand-in of the demo kitchen (`make demo`, scripts/demo.sh):
//
//   kitchenstandin [--port N] [--port-file FILE] [--pin CODE] [--order-every SECONDS]
//       serves a generated kitchen on 127.0.0.1 (any free port unless given;
//       the port is printed and, with --port-file, written to FILE) and adds
//       an order every 20 seconds (0: never), until it is ended.
//   kitchenstandin --prepare-data FOLDER [--signed-in]
//       makes the kitchen program's database in the data folder FOLDER (the
//       program's XDG_DATA_HOME) with the local synchronisation switched off
//       (the program then opens no peer network on the machine's networks)
//       and, with --signed-in, the account domain "127" stored, so that the
//       program starts signed in to the domain.

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <cstdio>

#include "appshell.h"
#include "kitchenstandin.h"
#include "services/db/dbservice.h"

namespace {

int prepareData(const QString &folder, bool signedIn)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    try {
        DBService db;
        db.run();
        const auto store = [&db](const QString &key, const QString &value) {
            QSqlQuery q(db.database());
            if (!q.prepare(QStringLiteral("INSERT OR REPLACE INTO config (key, value, updated_at) VALUES (?, ?, 1)")))
                return false;
            q.addBindValue(key);
            q.addBindValue(value);
            if (q.exec())
                return true;
            std::fprintf(stderr, "stand-in: %s\n", qPrintable(q.lastError().text()));
            return false;
        };
        if (!store(QStringLiteral("local-sync-config"), QStringLiteral(R"({"type":""})")))
            return 2;
        if (signedIn && !store(QStringLiteral("domain"), demo::KitchenStandIn::domain()))
            return 2;
        std::fprintf(stdout, "stand-in: %s prepared%s\n", qPrintable(db.databasePath()),
                     signedIn ? qPrintable(QStringLiteral(", signed in to the domain ") + demo::KitchenStandIn::domain())
                              : "");
    } catch (const AppException &e) {
        std::fprintf(stderr, "stand-in: %s %s\n", qPrintable(e.message()), qPrintable(e.description()));
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AppShell::setIdentity(app);
    const QStringList arguments = QCoreApplication::arguments();
    const auto option = [&](const char *name) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
    };
    if (!option("--prepare-data").isEmpty())
        return prepareData(option("--prepare-data"), arguments.contains(QStringLiteral("--signed-in")));

    demo::KitchenStandIn::Options options;
    if (!option("--pin").isEmpty())
        options.pin = option("--pin");
    options.port = quint16(option("--port").toUInt());
    const int every = option("--order-every").isEmpty() ? 20 : option("--order-every").toInt();
    demo::KitchenStandIn standIn(options);
    if (!standIn.isListening()) {
        std::fprintf(stderr, "stand-in: cannot listen on 127.0.0.1:%u\n", unsigned(options.port));
        return 1;
    }
    std::fprintf(stdout, "stand-in: listening on 127.0.0.1:%u, domain %s, PIN %s, %d orders\n",
                 unsigned(standIn.port()), qPrintable(standIn.domain()), qPrintable(standIn.pin()), standIn.orders());
    std::fflush(stdout);
    if (!option("--port-file").isEmpty()) {
        QFile file(option("--port-file"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QByteArray::number(standIn.port())) <= 0)
            return 1;
    }
    QTimer orders;
    QObject::connect(&orders, &QTimer::timeout, &app, [&standIn] {
        const int number = standIn.addOrder();
        std::fprintf(stdout, "stand-in: order %d added\n", number);
        std::fflush(stdout);
    });
    if (every > 0)
        orders.start(every * 1000);
    return QCoreApplication::exec();
}
