// The owner's road to a fiscal register in the real window (a virtual X
// display, real clicks and keys): a Kassatka register added through the
// editor for the point's legal entity, its X report refused by the register
// and cut off by an HTTP 502 of a proxy in front of it, a row left claimed by
// a crash, and the task journal that shows each as what it is (done, failed
// with its repeat, outcome unknown with its repeat inactive), in Russian and
// then in English chosen on the settings page; a repeat cut off by a kill of
// the program (a copy of this test program in a child mode, which works its
// own window) and the server's copies of the row downloaded after it; the
// editor's messages and its cloud switch. The register is a stand-in
// speaking the Kassatka HTTP API on 127.0.108.1; the back office a stand-in
// on the loopback port of the program's command line; every dialog is left
// by keys.

#include <QSignalSpy>
#include <QTest>

#include <QApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <cstdio>
#include <utility>

#include "appshell.h"
#include "dbtestsupport.h"
#include "httptestsupport.h"
#include "kitchensupport.h"
#include "kkt/device/idevice.h"
#include "kktlistsupport.h"
#include "qml/qmlappcore.h"
#include "services/kkt/kktservice.h"
#include "settingswindowsupport.h"
#include "windowdriver.h"

using settingswindow::editorRow;
using settingswindow::itemNamed;
using settingswindow::itemsNamed;
using settingswindow::shown;

namespace {

// Set in the child copy: the uuid of the journal row whose repeat it clicks
// before it is killed.
constexpr char kRepeatChild[] = "NV_TEST_REGISTER_REPEAT_CHILD";

// A Kassatka register over HTTP on 127.0.108.1: each POST to
// "/fr/api/v2/<command>" is counted and answered with the next reply
// scripted for that command, or with the register's plain success; a reply
// of status 0 is never sent (the register has the command and keeps it).
class KassatkaStandIn : public QObject
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray body = R"({"Response":{"Error":0}})";
    };

    KassatkaStandIn()
    {
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress(QStringLiteral("127.0.108.1")), 0);
    }
    bool isListening() const { return m_server.isListening(); }
    QString address() const { return QStringLiteral("http://127.0.108.1:%1").arg(m_server.serverPort()); }
    void script(const QString &command, const Reply &reply) { m_script[command].append(reply); }
    int count(const QString &command) const { return m_counts.value(command); }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QByteArray head = buffer.left(headerEnd);
            static const QRegularExpression lengthHeader(QStringLiteral("(?im)^content-length:\\s*(\\d+)"));
            const QRegularExpressionMatch length = lengthHeader.match(QString::fromLatin1(head));
            const qsizetype bodyLength = length.hasMatch() ? length.captured(1).toLongLong() : 0;
            if (buffer.size() < headerEnd + 4 + bodyLength)
                return;
            const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
            buffer.remove(0, headerEnd + 4 + bodyLength);
            const QString path = QString::fromLatin1(requestLine.value(1));
            const QString command = path.section(QLatin1Char('/'), -1);
            ++m_counts[command];
            Reply reply;
            if (!m_script.value(command).isEmpty())
                reply = m_script[command].takeFirst();
            if (reply.status == 0)
                continue;
            const QByteArray reason = reply.status == 200 ? "OK" : reply.status == 502 ? "Bad Gateway" : "Error";
            socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason
                          + "\r\nContent-Type: " + (reply.body.startsWith('{') ? "application/json" : "text/html")
                          + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
                          + "\r\nConnection: keep-alive\r\n\r\n" + reply.body);
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, QList<Reply>> m_script;
    QHash<QString, int> m_counts;
};

bool hasCyrillic(const QString &text)
{
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(cyrillic);
}

bool hasLatin(const QString &text)
{
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return text.contains(latin);
}

// The journal row of that uuid as the server sends it: every column.
QJsonObject journalCopy(const QSqlDatabase &db, const QString &uuid)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM kkt_task WHERE uuid = ?"));
    q.addBindValue(uuid);
    QJsonObject copy;
    if (!q.exec() || !q.next())
        return copy;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        copy.insert(record.fieldName(i), QJsonValue::fromVariant(record.value(i)));
    return copy;
}

} // namespace

class TstRegisterRoad : public QObject
{
    Q_OBJECT
public:
    explicit TstRegisterRoad(quint16 port)
        : m_port(port)
    {}

private Q_SLOTS:
    void initTestCase() { AppShell::setIdentity(*QCoreApplication::instance()); }
    void init();
    void cleanup();

    void registerJournalInBothLanguages();
    void repeatCutOffByAKillStaysUnknown();
    void legalEntityThatNamesNoneIsSaid();
    void cloudSwitchMarksAndSaveReadOneValue();

private:
    friend class RepeatChild;
    // The child's part: the program started on the folder as it is, signed
    // in, the journal opened and the row's repeat clicked; then it waits to
    // be killed.
    void clickRepeatUntilKilled(const QString &uuid);
    // The program started on the folder as it is (no seeding), signed in.
    bool startOnTheFolder(bool offline);
    // The journal row's badge and whether its repeat is active.
    QString badgeOf(const QString &uuid);
    // The row titled `title` of the editor: its mark and, for a check, the
    // box's state; "<none>" when not shown.
    QString markOf(QQuickItem *editor, const QString &title) const;
    QString checkOf(QQuickItem *editor) const;
    // How the error of the editor's text row titled `title` is drawn:
    // "red: <message>", "none", or what is missing.
    QString drawnError(QQuickItem *editor, const QString &title);

    QObject *item(const char *name) const { return m_window.item(name); }
    QObject *page() const { return m_window.currentPage(); }
    QObject *settings() const { return item("settingsPage"); }
    QObject *content() const { return settings()->property("sectionWidget").value<QObject *>(); }
    void openSettings() { settingswindow::openSettings(m_window); }
    void clickRow(const char *action) { settingswindow::clickRow(m_window, action); }
    QQuickItem *option(const QString &name) const { return settingswindow::option(m_window, name); }
    QStringList acceptDialog() { return settingswindow::acceptDialog(m_window); }
    QQuickItem *openRegisterCard() { return settingswindow::openRegisterCard(m_window); }
    // The journal opened from the register list, its rows by uuid (once it
    // shows `rows` of them).
    QHash<QString, QQuickItem *> openJournal(int rows = 3);
    // The journal's rows shown now, by uuid.
    QHash<QString, QQuickItem *> journalRows() const;
    void closeJournal();
    // The settings page's "add" on the registers' section, the Kassatka type
    // chosen by pointer; the new register's editor, or null on a failure.
    QQuickItem *newKassatkaEditor();
    void typeInto(QQuickItem *editor, const QString &title, const QString &text)
    {
        settingswindow::typeInto(m_window, editor, title, text);
    }
    // "X-отчет" clicked on the register's card until the register has had
    // `reports` X reports (a card that a status reload replaced under the
    // pointer took no click).
    void clickXReport(const KassatkaStandIn &kassatka, int reports);
    // The journal row's shown texts: time, task, badge.
    static QString text(QQuickItem *row, const char *name)
    {
        QQuickItem *found = itemNamed(row, QString::fromLatin1(name));
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }
    // The expanded row's detail value by its key.
    QString detail(QQuickItem *row, const QString &key);

    quint16 m_port = 0;
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<AppShell> m_shell;
    QmlAppCore *m_core = nullptr;
    windowtest::WindowDriver m_window;
};

void TstRegisterRoad::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
    QSettings().clear();
    QSettings().setValue(QStringLiteral("lang"), QStringLiteral("ru_RU"));
    QSettings().sync();
}

void TstRegisterRoad::cleanup()
{
    QTest::qWait(300);
    windowtest::endProgram(m_shell, m_core, m_window);
    m_folder.reset();
    m_config.reset();
}

QHash<QString, QQuickItem *> TstRegisterRoad::openJournal(int rows)
{
    m_window.click(shown(content(), QStringLiteral("taskManagerButton")));
    (void)QTest::qWaitFor([&] { return !itemNamed(content(), QStringLiteral("kktStack"))->property("busy").toBool(); },
                    windowtest::kPoolWait);
    QHash<QString, QQuickItem *> shownRows;
    (void)QTest::qWaitFor([&] { return (shownRows = journalRows()).size() >= rows; }, 10000);
    return shownRows;
}

QHash<QString, QQuickItem *> TstRegisterRoad::journalRows() const
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QHash<QString, QQuickItem *> rows;
    for (QQuickItem *row : itemsNamed(qobject_cast<QQuickItem *>(content()), QStringLiteral("taskRow")))
        if (row->isVisible())
            rows.insert(row->property("uuid").toString(), row);
    return rows;
}

QQuickItem *TstRegisterRoad::newKassatkaEditor()
{
    if (!page() || page()->objectName() != QLatin1String("settingsPage"))
        openSettings();
    clickRow("open_terminal");
    m_window.click(shown(content(), QStringLiteral("settingspage.button_add")));
    QQuickItem *editor = nullptr;
    if (!QTest::qWaitFor([&] { return (editor = shown(content(), QStringLiteral("kktSettingsView"))) != nullptr; },
                         windowtest::kPoolWait)) {
        QTest::qFail("the register editor did not open", __FILE__, __LINE__);
        return nullptr;
    }
    if (!QTest::qWaitFor([&] { return !itemNamed(content(), QStringLiteral("kktStack"))->property("busy").toBool(); },
                         windowtest::kPoolWait)) {
        QTest::qFail("the register editor stayed busy", __FILE__, __LINE__);
        return nullptr;
    }
    settingswindow::pickByPointer(m_window, editor, QStringLiteral("Тип"), QStringLiteral("Кассатка"));
    return QTest::currentTestFailed() ? nullptr : editor;
}

void TstRegisterRoad::closeJournal()
{
    m_window.click(shown(content(), QStringLiteral("taskManagerBack")));
    QTRY_VERIFY_WITH_TIMEOUT(!itemNamed(content(), QStringLiteral("kktStack"))->property("busy").toBool(),
                             windowtest::kPoolWait);
}

void TstRegisterRoad::clickXReport(const KassatkaStandIn &kassatka, int reports)
{
    for (int attempt = 0; attempt < 3 && kassatka.count(QStringLiteral("StateReport")) < reports; ++attempt) {
        QQuickItem *card = openRegisterCard();
        QVERIFY(card);
        QQuickItem *button = shown(card, QStringLiteral("xReportButton"));
        QVERIFY(button);
        m_window.click(button);
        // Taken: the page waits for the register (or has its answer).
        const auto taken = [&] {
            return !settings()->property("enabled").toBool() || kassatka.count(QStringLiteral("StateReport")) >= reports
                || !m_window.openDialogs(m_window.window()).isEmpty();
        };
        if (QTest::qWaitFor(taken, 2000))
            break;
    }
    QTRY_COMPARE_WITH_TIMEOUT(kassatka.count(QStringLiteral("StateReport")), reports, windowtest::kPoolWait);
}

QString TstRegisterRoad::detail(QQuickItem *row, const QString &key)
{
    if (!row->property("isCurrentItem").toBool()) {
        m_window.click(itemNamed(row, QStringLiteral("expandButton")));
        if (!QTest::qWaitFor([&] { return row->property("isCurrentItem").toBool(); }, 5000))
            return QStringLiteral("<not expanded>");
    }
    for (QQuickItem *found : itemsNamed(row, QStringLiteral("detailRow")))
        if (found->property("key").toString() == key && found->isVisible())
            return found->property("valueText").toString();
    return QStringLiteral("<no %1>").arg(key);
}

void TstRegisterRoad::registerJournalInBothLanguages()
{
    KassatkaStandIn kassatka;
    QVERIFY(kassatka.isListening());
    if (!windowtest::startSignedIn(m_shell, m_core, m_window, [](const kitchensupport::KitchenRows &rows) {
            rows.run(QStringLiteral("INSERT INTO legal_entity (id, uuid, name) VALUES (1, 'le-1', 'ООО Кухня')"));
        }))
        return;
    QTRY_COMPARE_WITH_TIMEOUT(m_core->env()->legalEntityModel.rowCount(), 1, windowtest::kPoolWait);
    Kkt::KktFactory *registers = m_core->kktService()->factory();
    QCOMPARE(registers->rowCount(), 0);

    // A Kassatka register added through the editor: the type and the
    // point's legal entity chosen by pointer, the address typed; in LAN
    // mode the cloud's fields are not marked required.
    QQuickItem *editor = newKassatkaEditor();
    if (!editor)
        return;
    settingswindow::pickByPointer(m_window, editor, QStringLiteral("Юридическое лицо"), QStringLiteral("ООО Кухня"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(editorRow(editor, QStringLiteral("Адрес кассы")), windowtest::kPoolWait);
    QVERIFY(editorRow(editor, QStringLiteral("Адрес кассы"))->property("isRequired").toBool());
    for (const QString &cloudOnly : {QStringLiteral("Id пользователя"), QStringLiteral("Имя устройства")}) {
        QQuickItem *row = editorRow(editor, cloudOnly);
        QVERIFY2(row, qPrintable(cloudOnly));
        QVERIFY2(!row->property("isRequired").toBool(), qPrintable(cloudOnly));
        auto *title = row->property("titleLabel").value<QQuickItem *>();
        QVERIFY(title);
        QVERIFY2(!title->property("text").toString().endsWith(QLatin1Char('*')),
                 qPrintable(title->property("text").toString()));
    }
    typeInto(editor, QStringLiteral("Название"), QStringLiteral("Kassa 1"));
    typeInto(editor, QStringLiteral("Адрес кассы"), kassatka.address());
    if (QTest::currentTestFailed())
        return;
    m_window.click(shown(editor, QStringLiteral("settingspage.button_save")));
    QTRY_COMPARE_WITH_TIMEOUT(registers->rowCount(), 1, windowtest::kPoolWait);
    Kkt::IDevice *kkt = registers->kkt(0);
    QCOMPARE(kkt->type, QStringLiteral("kassatka"));
    QCOMPARE(kkt->legal_entity_id, 1);
    QCOMPARE(kkt->data.value(QStringLiteral("address")).toString(), kassatka.address());
    QTRY_VERIFY_WITH_TIMEOUT(kkt->kktConnected(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(shown(content(), QStringLiteral("kktCard")), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
    // Its card shows no validity date taken from the register's clock.
    QQuickItem *card = openRegisterCard();
    QVERIFY(card);
    for (QQuickItem *row : itemsNamed(card, QStringLiteral("infoRow")))
        if (row->property("keyText").toString() == QStringLiteral("Срок действия фискального накопителя"))
            QCOMPARE(row->property("valueText").toString(), QStringLiteral("—"));

    // The X report refused by the register: its own words and code.
    kassatka.script(QStringLiteral("StateReport"),
                    {200, QByteArray(R"({"Response":{"Error":68,"ErrorMessages":"Нет бумаги"}})")});
    clickXReport(kassatka, 1);
    const QStringList refusal = acceptDialog();
    QVERIFY2(refusal == QStringList({QStringLiteral("Нет бумаги"), QStringLiteral("Код ошибки: 68")}),
             qPrintable(refusal.join(QStringLiteral(" | "))));
    QCOMPARE(kassatka.count(QStringLiteral("StateReport")), 1);

    // The next one answered by a proxy's 502: its outcome is unknown, said
    // as what an X report may have done, with the HTTP status.
    kassatka.script(QStringLiteral("StateReport"), {502, QByteArray("<html><body>Bad Gateway</body></html>")});
    clickXReport(kassatka, 2);
    const QStringList unknownSaid = acceptDialog();
    QCOMPARE(unknownSaid.value(0), Kkt::IDevice::outcomeUnknownText(QStringLiteral("XReport")));
    QVERIFY2(!unknownSaid.value(0).contains(QStringLiteral("чек")), qPrintable(unknownSaid.value(0)));
    QCOMPARE(unknownSaid.value(1), QStringLiteral("Код ошибки: 502\nККТ ответила ошибкой HTTP 502"));
    QCOMPARE(kassatka.count(QStringLiteral("StateReport")), 2);

    // A row left claimed by a crash during its repeat (no end).
    QVERIFY(kitchensupport::KitchenRows().run(
        QStringLiteral("INSERT INTO kkt_task (uuid, kkt_uuid, kkt_name, name, body, answer, error_code, "
                       "error_message, is_completed, completed_at, created_by, created_at, updated_at) "
                       "VALUES ('cut', ?, 'Kassa 1', 'XReport', ?, '{}', 68, 'Нет бумаги', 0, 0, 1, 1, 1)"),
        {kkt->uuid, QStringLiteral(R"({"Password":"***","command":"StateReport"})")}));
    QString refusedUuid;
    QString unknownUuid;
    {
        const QSqlDatabase db = kitchensupport::KitchenRows().db();
        const QSqlRecord refused =
            kktlisttest::firstRow(db, QStringLiteral("SELECT uuid FROM kkt_task WHERE error_code = 68 AND uuid <> 'cut'"));
        const QSqlRecord lost = kktlisttest::firstRow(db, QStringLiteral("SELECT uuid FROM kkt_task WHERE error_code = 502"));
        refusedUuid = refused.value(0).toString();
        unknownUuid = lost.value(0).toString();
    }
    QVERIFY(!refusedUuid.isEmpty());
    QVERIFY(!unknownUuid.isEmpty());

    // The journal in Russian: three states, each with its own words.
    QHash<QString, QQuickItem *> rows = openJournal();
    QVERIFY2(rows.contains(refusedUuid) && rows.contains(unknownUuid) && rows.contains(QStringLiteral("cut")),
             qPrintable(QStringList(rows.keys()).join(',')));
    QCOMPARE(text(rows.value(refusedUuid), "statusBadge"), QStringLiteral("Не выполнена"));
    for (const QString &uuid : {unknownUuid, QStringLiteral("cut")}) {
        QQuickItem *row = rows.value(uuid);
        QCOMPARE(text(row, "statusBadge"), QStringLiteral("Результат неизвестен, проверьте ККТ"));
        QQuickItem *repeat = shown(row, QStringLiteral("repeatButton"));
        QVERIFY(repeat);
        QVERIFY(!repeat->isEnabled());
    }
    for (QQuickItem *row : rows) {
        QCOMPARE(text(row, "taskText"), QStringLiteral("X-отчет"));
        QVERIFY2(!hasLatin(text(row, "timeText")), qPrintable(text(row, "timeText")));
    }
    QCOMPARE(detail(rows.value(unknownUuid), QStringLiteral("Код ошибки")), QStringLiteral("502"));
    QCOMPARE(detail(rows.value(unknownUuid), QStringLiteral("Ошибка")), QStringLiteral("ККТ ответила ошибкой HTTP 502"));
    // Clicks on an unknown row's repeat send nothing.
    m_window.click(shown(rows.value(unknownUuid), QStringLiteral("repeatButton")));
    m_window.click(shown(rows.value(QStringLiteral("cut")), QStringLiteral("repeatButton")));
    QTest::qWait(300);
    QVERIFY(m_window.openDialogs(m_window.window()).isEmpty());
    QCOMPARE(kassatka.count(QStringLiteral("StateReport")), 2);
    // The refused one is repeated, once, and is done.
    QQuickItem *repeat = shown(rows.value(refusedUuid), QStringLiteral("repeatButton"));
    QVERIFY(repeat);
    QVERIFY(repeat->isEnabled());
    m_window.click(repeat);
    QTRY_COMPARE_WITH_TIMEOUT(kassatka.count(QStringLiteral("StateReport")), 3, windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT((rows = journalRows()).contains(refusedUuid)
                                 && text(rows.value(refusedUuid), "statusBadge") == QStringLiteral("Выполнена")
                                 && !shown(rows.value(refusedUuid), QStringLiteral("repeatButton")),
                             windowtest::kPoolWait);
    QTest::qWait(300);
    QCOMPARE(kassatka.count(QStringLiteral("StateReport")), 3);
    QVERIFY(m_window.openDialogs(m_window.window()).isEmpty());
    closeJournal();

    // English chosen on the settings page: the journal speaks it.
    settingswindow::chooseEnglish(m_window);
    if (QTest::currentTestFailed())
        return;
    clickRow("open_terminal");
    rows = openJournal();
    QVERIFY(rows.contains(refusedUuid) && rows.contains(unknownUuid) && rows.contains(QStringLiteral("cut")));
    QCOMPARE(text(rows.value(refusedUuid), "statusBadge"), QStringLiteral("Completed"));
    for (const QString &uuid : {unknownUuid, QStringLiteral("cut")}) {
        QQuickItem *row = rows.value(uuid);
        QTRY_COMPARE_WITH_TIMEOUT(text(row, "statusBadge"), QStringLiteral("Outcome unknown: check the register"),
                                  windowtest::kPoolWait);
        QVERIFY(!shown(row, QStringLiteral("repeatButton"))->isEnabled());
    }
    for (QQuickItem *row : rows) {
        for (const char *name : {"taskText", "timeText", "statusBadge"})
            QVERIFY2(!hasCyrillic(text(row, name)), qPrintable(text(row, name)));
        QCOMPARE(text(row, "taskText"), QStringLiteral("X report"));
    }
    QCOMPARE(detail(rows.value(unknownUuid), QStringLiteral("Error code")), QStringLiteral("502"));
    QCOMPARE(detail(rows.value(unknownUuid), QStringLiteral("Error")),
             QStringLiteral("The fiscal register answered with HTTP error 502"));
    // The register's own words stay as they came.
    QCOMPARE(detail(rows.value(QStringLiteral("cut")), QStringLiteral("Error")), QStringLiteral("Нет бумаги"));
    closeJournal();
}

bool TstRegisterRoad::startOnTheFolder(bool offline)
{
    if (!windowtest::startProgram(m_shell, m_window))
        return false;
    m_core = m_shell->core();
    if (offline) {
        windowtest::acceptOfflineNotice(m_window);
    } else if (!QTest::qWaitFor(
                   [&] { return m_window.currentPage() && m_window.currentPage()->objectName() == QLatin1String("blockPage"); },
                   windowtest::kPoolWait)) {
        QTest::qFail("the PIN page did not come", __FILE__, __LINE__);
    }
    if (QTest::currentTestFailed())
        return false;
    windowtest::enterPin(m_window, m_core);
    return !QTest::currentTestFailed();
}

QString TstRegisterRoad::badgeOf(const QString &uuid)
{
    const QHash<QString, QQuickItem *> rows = journalRows();
    QQuickItem *row = rows.value(uuid);
    if (!row)
        return QStringLiteral("<no row>");
    QQuickItem *repeat = shown(row, QStringLiteral("repeatButton"));
    return text(row, "statusBadge")
        + (repeat ? (repeat->isEnabled() ? QStringLiteral(" | repeat active") : QStringLiteral(" | repeat inactive"))
                  : QStringLiteral(" | no repeat"));
}

void TstRegisterRoad::clickRepeatUntilKilled(const QString &uuid)
{
    if (!startOnTheFolder(true))
        return;
    openSettings();
    clickRow("open_terminal");
    const QHash<QString, QQuickItem *> rows = openJournal(1);
    QVERIFY2(rows.contains(uuid), qPrintable(QStringList(rows.keys()).join(',')));
    QCOMPARE(badgeOf(uuid), QStringLiteral("Не выполнена | repeat active"));
    m_window.click(shown(rows.value(uuid), QStringLiteral("repeatButton")));
    std::fprintf(stdout, "child: repeat clicked\n");
    std::fflush(stdout);
    // Runs on until the parent kills it, once the register has the command.
    (void)QTest::qWaitFor([] { return false; }, 120000);
    QFAIL("not killed");
}

// A refused X report is repeated; the register takes the command and the
// program is killed before the answer. Started again, the row reads
// "outcome unknown" with its repeat inactive, and stays so after the
// downloads of the server's copies of the failed row: at its old time, and
// as new as the repeat's claim. The claim went to the server with the
// upload.
void TstRegisterRoad::repeatCutOffByAKillStaysUnknown()
{
    KassatkaStandIn kassatka;
    QVERIFY(kassatka.isListening());
    const QString address = kassatka.address();
    if (!windowtest::startSignedIn(m_shell, m_core, m_window, [&](const kitchensupport::KitchenRows &rows) {
            rows.run(QStringLiteral("INSERT INTO legal_entity (id, uuid, name) VALUES (1, 'le-1', 'ООО Кухня')"));
            QVERIFY(kktlisttest::insertKktRow(rows.db(), QStringLiteral("k-1"), QStringLiteral("Kassa 1"), QVariant(),
                                              QStringLiteral("kassatka"), QJsonObject{{"address", address}}, 1));
        }))
        return;
    Kkt::KktFactory *registers = m_core->kktService()->factory();
    QTRY_COMPARE_WITH_TIMEOUT(registers->rowCount(), 1, windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(registers->kkt(0)->kktConnected(), windowtest::kPoolWait);
    openSettings();
    clickRow("open_terminal");
    QTRY_VERIFY_WITH_TIMEOUT(shown(content(), QStringLiteral("kktCard")), windowtest::kPoolWait);

    // The X report refused by the register.
    kassatka.script(QStringLiteral("StateReport"),
                    {200, QByteArray(R"({"Response":{"Error":68,"ErrorMessages":"Нет бумаги"}})")});
    clickXReport(kassatka, 1);
    QCOMPARE(acceptDialog(), (QStringList{QStringLiteral("Нет бумаги"), QStringLiteral("Код ошибки: 68")}));
    QTest::qWait(300);
    windowtest::endProgram(m_shell, m_core, m_window);

    QString uuid;
    QJsonObject refused;
    {
        dbtest::Inspector inspector(m_folder->databasePath(), QStringLiteral("refused"));
        uuid = kktlisttest::firstRow(inspector.db(), QStringLiteral("SELECT uuid FROM kkt_task WHERE error_code = 68"))
                   .value(0)
                   .toString();
        refused = journalCopy(inspector.db(), uuid);
    }
    QVERIFY(!uuid.isEmpty());
    QVERIFY(refused.value("completed_at").toInteger() > 0);

    // The copy of the program repeats it; the register keeps the command
    // without an answer, and the copy is killed.
    kassatka.script(QStringLiteral("StateReport"), {0, QByteArray()});
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--use-http"), QStringLiteral("--host"), QStringLiteral("0.0.1:%1").arg(m_port)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRepeatChild), uuid);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    QVERIFY(child.waitForStarted(20000));
    QByteArray output;
    const bool sent = QTest::qWaitFor(
        [&] {
            output += child.readAll();
            return kassatka.count(QStringLiteral("StateReport")) >= 2 || child.state() == QProcess::NotRunning;
        },
        120000);
    output += child.readAll();
    QVERIFY2(sent && kassatka.count(QStringLiteral("StateReport")) == 2, output.constData());
    QVERIFY2(output.contains("child: repeat clicked"), output.constData());
    QCOMPARE(::kill(pid_t(child.processId()), SIGKILL), 0);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The claim is stored later than the failure and queued for upload.
    QJsonObject claimed;
    {
        dbtest::Inspector inspector(m_folder->databasePath(), QStringLiteral("claimed"));
        claimed = journalCopy(inspector.db(), uuid);
        // The outbox: the refusal, then the claim.
        QSqlQuery queued(inspector.db());
        queued.prepare(
            QStringLiteral("SELECT body FROM sync WHERE name = 'kkt_task' AND entity_uuid = ? ORDER BY ROWID DESC"));
        queued.addBindValue(uuid);
        QVERIFY(queued.exec() && queued.next());
        const QJsonObject last = QJsonDocument::fromJson(queued.value(0).toByteArray()).object();
        QVERIFY(last.contains("completed_at") && last.value("completed_at").isNull());
        QCOMPARE(last.value("updated_at").toInteger(), claimed.value("updated_at").toInteger());
        // The next program synchronises every half second.
        QVERIFY(QSqlQuery(inspector.db())
                    .exec(QStringLiteral("INSERT OR REPLACE INTO config (key, value, updated_at) "
                                         "VALUES ('sync-config', '{\"http_sync_ms\":500}', 1)")));
    }
    QCOMPARE(claimed.value("completed_at").toInteger(), qint64(0));
    const qint64 claimedAt = claimed.value("updated_at").toInteger();
    QVERIFY(claimedAt > refused.value("updated_at").toInteger());

    // The back office sends the failed row at its old time, then as new as
    // the claim.
    httptest::HttpServer backOffice(httptest::HttpServer::Plain, m_port);
    QVERIFY(backOffice.isListening());
    backOffice.route("POST", "/terminal/v1/oauth/token",
                     httptest::Reply::json(200, QJsonObject{{"access_token", "A"}, {"refresh_token", "R"},
                                                            {"expires_in", 3600}}));
    const auto download = [](const QJsonObject &copy) {
        return httptest::Reply::json(200, QJsonObject{{"timestamp", QDateTime::currentSecsSinceEpoch()},
                                                      {"tables", QJsonObject{{"kkt_task", QJsonArray{copy}}}}});
    };
    QJsonObject asNew = refused;
    asNew.insert("updated_at", claimedAt);
    backOffice.routeSequence("POST", "/terminal/v2/sync-db", {download(refused), download(asNew)});
    if (!startOnTheFolder(false))
        return;
    // Three downloads answered: the old copy and the one as new, twice.
    QTRY_VERIFY_WITH_TIMEOUT(backOffice.count("POST", "/terminal/v2/sync-db") >= 4, windowtest::kPoolWait);
    bool uploaded = false;
    for (const httptest::Request &request : backOffice.requestsTo("POST", "/terminal/v2/sync-db"))
        uploaded = uploaded || request.body.contains(uuid.toUtf8());
    QVERIFY(uploaded);
    const QJsonObject stored = journalCopy(kitchensupport::KitchenRows().db(), uuid);
    QCOMPARE(stored.value("completed_at").toInteger(-1), qint64(0));
    QCOMPARE(stored.value("updated_at").toInteger(), claimedAt);

    openSettings();
    clickRow("open_terminal");
    const QHash<QString, QQuickItem *> rows = openJournal(1);
    QVERIFY(rows.contains(uuid));
    QCOMPARE(badgeOf(uuid), QStringLiteral("Результат неизвестен, проверьте ККТ | repeat inactive"));
    // Later downloads change nothing: the journal opened again reads the
    // same, and a click on the repeat sends nothing.
    closeJournal();
    const qsizetype downloads = backOffice.count("POST", "/terminal/v2/sync-db");
    QTRY_VERIFY_WITH_TIMEOUT(backOffice.count("POST", "/terminal/v2/sync-db") >= downloads + 2, windowtest::kPoolWait);
    QVERIFY(openJournal(1).contains(uuid));
    QCOMPARE(badgeOf(uuid), QStringLiteral("Результат неизвестен, проверьте ККТ | repeat inactive"));
    m_window.click(shown(journalRows().value(uuid), QStringLiteral("repeatButton")));
    QTest::qWait(300);
    QVERIFY(m_window.openDialogs(m_window.window()).isEmpty());
    QCOMPARE(kassatka.count(QStringLiteral("StateReport")), 2);
    closeJournal();
}

// A point without the legal entity typed: the editor says so on its row,
// and nothing is saved.
void TstRegisterRoad::legalEntityThatNamesNoneIsSaid()
{
    KassatkaStandIn kassatka;
    QVERIFY(kassatka.isListening());
    if (!windowtest::startSignedIn(m_shell, m_core, m_window))
        return;
    QQuickItem *editor = newKassatkaEditor();
    if (!editor)
        return;
    typeInto(editor, QStringLiteral("Юридическое лицо"), QStringLiteral("5"));
    typeInto(editor, QStringLiteral("Адрес кассы"), kassatka.address());
    if (QTest::currentTestFailed())
        return;
    m_window.click(shown(editor, QStringLiteral("settingspage.button_save")));
    const auto legalError = [&] {
        QQuickItem *row = editorRow(editor, QStringLiteral("Юридическое лицо"));
        return row ? row->property("error").toString() : QStringLiteral("<no row>");
    };
    QTRY_COMPARE_WITH_TIMEOUT(legalError(), QStringLiteral("Юр.лицо не найдено"), windowtest::kPoolWait);
    QVERIFY(editorRow(editor, QStringLiteral("Юридическое лицо"))->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(drawnError(editor, QStringLiteral("Юридическое лицо")),
                              QStringLiteral("red: Юр.лицо не найдено"), windowtest::kPoolWait);
    // Typed over, the message gives way while the value is corrected; a
    // Save with another id that names none draws it again.
    typeInto(editor, QStringLiteral("Юридическое лицо"), QStringLiteral("7"));
    QTRY_COMPARE_WITH_TIMEOUT(drawnError(editor, QStringLiteral("Юридическое лицо")), QStringLiteral("none"),
                              windowtest::kPoolWait);
    m_window.click(shown(editor, QStringLiteral("settingspage.button_save")));
    QTRY_COMPARE_WITH_TIMEOUT(drawnError(editor, QStringLiteral("Юридическое лицо")),
                              QStringLiteral("red: Юр.лицо не найдено"), windowtest::kPoolWait);
    QCOMPARE(editorRow(editor, QStringLiteral("Юридическое лицо"))->property("body").toString(), QStringLiteral("7"));
    QTest::qWait(300);
    QCOMPARE(m_core->kktService()->factory()->rowCount(), 0);
    QCOMPARE(kassatka.count(QStringLiteral("NoOperation")), 0);
    QVERIFY(m_window.openDialogs(m_window.window()).isEmpty());
}

QString TstRegisterRoad::drawnError(QQuickItem *editor, const QString &title)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QQuickItem *input = itemNamed(editorRow(editor, title), QStringLiteral("textInput"));
    if (!input)
        return QStringLiteral("<no field>");
    auto *field = input->property("textField").value<QQuickItem *>();
    auto *background = field ? field->property("background").value<QQuickItem *>() : nullptr;
    auto *border = background ? background->property("border").value<QObject *>() : nullptr;
    QQuickItem *footer = itemNamed(input, QStringLiteral("footerLabel"));
    if (!border || !footer)
        return QStringLiteral("<no look>");
    // Drawn: a red border and the message in red under the field, laid out
    // with room of its own.
    const QColor red = footer->property("color").value<QColor>();
    const bool redBorder = border->property("width").toReal() > 0 && border->property("color").value<QColor>() == red;
    const bool message = footer->isVisible() && footer->height() > 0 && footer->opacity() > 0
        && !footer->property("text").toString().isEmpty();
    if (!redBorder && !message)
        return QStringLiteral("none");
    return QStringLiteral("%1: %2").arg(redBorder && message ? QStringLiteral("red") : QStringLiteral("half"),
                                        footer->property("text").toString());
}

QString TstRegisterRoad::markOf(QQuickItem *editor, const QString &title) const
{
    QQuickItem *row = editorRow(editor, title);
    auto *label = row ? row->property("titleLabel").value<QQuickItem *>() : nullptr;
    if (!label)
        return QStringLiteral("<none>");
    const bool required = row->property("isRequired").toBool();
    const bool star = label->property("text").toString().endsWith(QLatin1Char('*'));
    return required == star ? (required ? QStringLiteral("required") : QStringLiteral("plain"))
                            : QStringLiteral("mark and title differ");
}

QString TstRegisterRoad::checkOf(QQuickItem *editor) const
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QQuickItem *row = editorRow(editor, QStringLiteral("Облачная касса"));
    QQuickItem *box = itemNamed(row, QStringLiteral("checkBox"));
    if (!box)
        return QStringLiteral("<none>");
    const bool checked = box->property("checked").toBool();
    if (row->property("body").toBool() != checked)
        return QStringLiteral("box and value differ");
    return checked ? QStringLiteral("on") : QStringLiteral("off");
}

// The cloud switch of new Kassatka editors clicked as a person clicks it
// (the button held down while the window takes the keys back): after every
// click the box, the marks of the user id and the device name and the
// value that Save stores read one value. An editor left in cloud mode,
// unsaved, leaves the next one in LAN mode. Save with the box checked
// refuses the missing user id, and with the cloud fields typed (and the
// cash drawer checked, a check without choices of its own) stores a cloud
// register with a cash drawer.
void TstRegisterRoad::cloudSwitchMarksAndSaveReadOneValue()
{
    KassatkaStandIn kassatka;
    QVERIFY(kassatka.isListening());
    if (!windowtest::startSignedIn(m_shell, m_core, m_window, [](const kitchensupport::KitchenRows &rows) {
            rows.run(QStringLiteral("INSERT INTO legal_entity (id, uuid, name) VALUES (1, 'le-1', 'ООО Кухня')"));
        }))
        return;
    QTRY_COMPARE_WITH_TIMEOUT(m_core->env()->legalEntityModel.rowCount(), 1, windowtest::kPoolWait);
    Kkt::KktFactory *registers = m_core->kktService()->factory();
    const QString userId = QStringLiteral("Id пользователя");
    const QString deviceName = QStringLiteral("Имя устройства");
    // The editor as it shows now (the switch, then the two marks), and the
    // mode that Save would store.
    const auto state = [&](QQuickItem *editor) {
        const QVariant stored = m_core->kktService()->settings()->settings().currRealSettings().value(
            QStringLiteral("cloud_kkt"));
        const QString mode = stored.typeId() != QMetaType::Bool ? QStringLiteral("<%1>").arg(stored.toString())
            : stored.toBool()                                   ? QStringLiteral("stores cloud")
                                                                : QStringLiteral("stores LAN");
        return QStringList{checkOf(editor), markOf(editor, userId), markOf(editor, deviceName), mode}.join(
            QLatin1Char(' '));
    };
    const QString lan = QStringLiteral("off plain plain stores LAN");
    const QString cloud = QStringLiteral("on required required stores cloud");
    // A click on the switch once the editor shows its rows; what the editor
    // reads once it shows them again.
    const auto clickSwitch = [&](QQuickItem *editor) {
        if (!QTest::qWaitFor([&] { return settingswindow::editorSettled(editor); }, windowtest::kPoolWait))
            return QStringLiteral("<not settled before the click>");
        m_window.pressAndRelease(
            itemNamed(editorRow(editor, QStringLiteral("Облачная касса")), QStringLiteral("checkBox")));
        if (!QTest::qWaitFor([&] { return settingswindow::editorSettled(editor); }, windowtest::kPoolWait))
            return QStringLiteral("<not settled after the click>");
        return state(editor);
    };

    QQuickItem *editor = nullptr;
    for (int editors = 0; editors < 4; ++editors) {
        editor = newKassatkaEditor();
        if (!editor)
            return;
        QTRY_COMPARE_WITH_TIMEOUT(state(editor), lan, windowtest::kPoolWait);
        // Six clicks: each one reads the same as the box, whatever came
        // before.
        QStringList seen;
        QStringList expected;
        for (int click = 0; click < 6; ++click) {
            seen << QStringLiteral("%1: %2").arg(click + 1).arg(clickSwitch(editor));
            expected << QStringLiteral("%1: %2").arg(click + 1).arg(click % 2 == 0 ? cloud : lan);
        }
        QCOMPARE(seen, expected);
        // Put in cloud mode; all but the last editor are left by their back
        // arrow, unsaved.
        QCOMPARE(clickSwitch(editor), cloud);
        if (editors == 3)
            break;
        m_window.click(shown(editor, QStringLiteral("settingsBack")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(content(), QStringLiteral("kktSettingsView")), windowtest::kPoolWait);
        QCOMPARE(registers->rowCount(), 0);
    }

    // Save checks the mode shown: the user id is missing.
    m_window.click(shown(editor, QStringLiteral("settingspage.button_save")));
    QTRY_COMPARE_WITH_TIMEOUT(editorRow(editor, userId) ? editorRow(editor, userId)->property("error").toString()
                                                         : QString(),
                              QStringLiteral("Не задан id пользователя"), windowtest::kPoolWait);
    QCOMPARE(state(editor), cloud);
    QTest::qWait(300);
    QCOMPARE(registers->rowCount(), 0);
    QVERIFY(m_window.openDialogs(m_window.window()).isEmpty());

    // With the cloud fields typed and the cash drawer checked (the editor
    // scrolled by the wheel until each row lies clear of the footer), Save
    // stores the register in cloud mode.
    const auto bringIntoView = [&](const QString &title) {
        QQuickItem *flick = shown(editor, QStringLiteral("settingsFlick"));
        QVERIFY(flick);
        const auto inView = [&] {
            QQuickItem *row = editorRow(editor, title);
            return row && row->mapToItem(flick, QPointF(0, row->height())).y() <= flick->height();
        };
        for (int notch = 0; notch < 10 && !inView(); ++notch) {
            m_window.wheel(flick, true);
            (void)QTest::qWaitFor(inView, 2000);
        }
        QVERIFY2(inView(), qPrintable(title));
    };
    for (const auto &[title, text] : {std::pair{QStringLiteral("Адрес кассы"), kassatka.address()},
                                      std::pair{userId, QStringLiteral("u1")},
                                      std::pair{deviceName, QStringLiteral("d1")}}) {
        bringIntoView(title);
        typeInto(editor, title, text);
        if (QTest::currentTestFailed())
            return;
    }
    // A check without choices of its own shows what it holds too.
    const QString drawer = QStringLiteral("Денежный ящик");
    bringIntoView(drawer);
    if (QTest::currentTestFailed())
        return;
    m_window.pressAndRelease(itemNamed(editorRow(editor, drawer), QStringLiteral("checkBox")));
    const auto drawerShown = [&] {
        QQuickItem *box = itemNamed(editorRow(editor, drawer), QStringLiteral("checkBox"));
        const QVariant stored = m_core->kktService()->settings()->settings().currRealSettings().value(
            QStringLiteral("is_have_cashdraw"));
        return QStringLiteral("%1 %2").arg(box && box->property("checked").toBool() ? "on" : "off",
                                           stored.toBool() ? "stored" : "not stored");
    };
    QTRY_VERIFY_WITH_TIMEOUT(settingswindow::editorSettled(editor), windowtest::kPoolWait);
    QCOMPARE(drawerShown(), QStringLiteral("on stored"));
    QCOMPARE(state(editor), cloud);
    m_window.click(shown(editor, QStringLiteral("settingspage.button_save")));
    QTRY_COMPARE_WITH_TIMEOUT(registers->rowCount(), 1, windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!shown(content(), QStringLiteral("kktSettingsView")), windowtest::kPoolWait);
    const Kkt::IDevice *kkt = registers->kkt(0);
    QCOMPARE(kkt->data.value(QStringLiteral("cloud_kkt")), QJsonValue(true));
    QCOMPARE(kkt->data.value(QStringLiteral("user_id")).toString(), QStringLiteral("u1"));
    QCOMPARE(kkt->data.value(QStringLiteral("name_device")).toString(), QStringLiteral("d1"));
    QCOMPARE(kkt->data.value(QStringLiteral("is_have_cashdraw")), QJsonValue(true));
    const QSqlRecord stored =
        kktlisttest::firstRow(kitchensupport::KitchenRows().db(), QStringLiteral("SELECT data FROM kkt"));
    QCOMPARE(QJsonDocument::fromJson(stored.value(0).toByteArray()).object().value(QStringLiteral("cloud_kkt")),
             QJsonValue(true));
    QVERIFY(m_window.openDialogs(m_window.window()).isEmpty());
}

// The child copy: the program on the parent's folders and display, its
// repeat clicked, killed by the parent while the register keeps the command.
class RepeatChild : public QObject
{
    Q_OBJECT
public:
    explicit RepeatChild(quint16 port)
        : m_road(port)
    {}

private Q_SLOTS:
    void initTestCase() { AppShell::setIdentity(*QCoreApplication::instance()); }
    void repeatUntilKilled() { m_road.clickRepeatUntilKilled(qEnvironmentVariable(kRepeatChild)); }

private:
    TstRegisterRoad m_road;
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kRepeatChild)) {
        // The command line the parent gave (the back office's port).
        QApplication app(argc, argv);
        const QStringList arguments = QCoreApplication::arguments();
        const quint16 port = quint16(arguments.value(arguments.indexOf(QStringLiteral("--host")) + 1)
                                         .section(QLatin1Char(':'), -1)
                                         .toUInt());
        RepeatChild child(port);
        char *only[] = {argv[0], const_cast<char *>("repeatUntilKilled"), nullptr};
        return QTest::qExec(&child, 2, only);
    }
    return windowtest::runWindowTests(argv[0], [&](quint16 port) {
        TstRegisterRoad test(port);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_registerroad.moc"
