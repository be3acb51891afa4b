/*
 * Tests the single-instance guard across real processes by starting this same binary again as the
 * second process. main() picks the role from the first argument: the child asks the guard and
 * prints its answer, while the parent runs the tests and reads that answer through childAnswer().
 * initTestCase() moves the data directory into a temporary one before a guard is asked, so the
 * lock file stays apart from the user's own.
 */
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

#include "shared/singleapplication.h"

// Run with "--guard-child", the binary asks the guard once, prints "true" or
// "false" and ends.
namespace {
constexpr const char *childSwitch = "--guard-child";

int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SingleApplication guard;
    const bool only = guard.check();
    std::printf("%s\n", only ? "true" : "false");
    std::fflush(stdout);
    return 0;
}
} // namespace

class TstSingleApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void secondProcessIsRefused();
    void secondCheckOnSameObject();

private:
    QString childAnswer();

    QTemporaryDir m_dataHome;
};

void TstSingleApplication::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
    // A failure here makes Qt Test skip the test functions, so no guard is asked against the real
    // data directory.
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                .startsWith(m_dataHome.path()));
}

QString TstSingleApplication::childAnswer()
{
    QProcess child;
    // The child inherits XDG_DATA_HOME, so it looks at the same lock file.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childSwitch)});
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(1000);
        // Equals neither "true" nor "false", so a hung child fails the comparison in the caller.
        return QStringLiteral("timeout");
    }
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed();
}

void TstSingleApplication::secondProcessIsRefused()
{
    // Nobody holds the lock: a lone process gets it.
    QCOMPARE(childAnswer(), QStringLiteral("true"));

    {
        SingleApplication guard;
        QVERIFY(guard.check());
        QVERIFY(QFile::exists(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                              + QStringLiteral("/file.lock")));
        QCOMPARE(childAnswer(), QStringLiteral("false"));
    }

    // Released with the guard.
    QCOMPARE(childAnswer(), QStringLiteral("true"));
}

void TstSingleApplication::secondCheckOnSameObject()
{
    SingleApplication guard;
    QVERIFY(guard.check());
    QVERIFY(guard.check());
    // A second object is refused even within one process, although the holder itself may ask
    // again.
    SingleApplication other;
    QVERIFY(!other.check());
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], childSwitch) == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TstSingleApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleapplication.moc"
