// The owner's road to a fiscal register in the real window (a virtual X
// display, real clicks and keys): a Kassatka register added through the
// editor for the point's legal entity, its X report refused by the register
// and cut off by an HTTP 502 of a proxy in front of it, a row left claimed by
// a crash, and the task journal that shows each as what it is (done, failed
// with its repeat, outcome unknown with its repeat inactive), in Russian and
// then in English chosen on the settings page. The register is a stand-in
// speaking the Kassatka HTTP API on 127.0.108.1; every dialog is left by keys.

#include <QSignalSpy>
#include <QTest>

#include <QApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include "appshell.h"
#include "dbtestsupport.h"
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

// A Kassatka register over HTTP on 127.0.108.1: each POST to
// "/fr/api/v2/<command>" is counted and answered with the next reply
// scripted for that command, or with the register's plain success.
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

} // namespace

class TstRegisterRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppShell::setIdentity(*QCoreApplication::instance()); }
    void init();
    void cleanup();

    void registerJournalInBothLanguages();
    void legalEntityThatNamesNoneIsSaid();

private:
    QObject *item(const char *name) const { return m_window.item(name); }
    QObject *page() const { return m_window.currentPage(); }
    QObject *settings() const { return item("settingsPage"); }
    QObject *content() const { return settings()->property("sectionWidget").value<QObject *>(); }
    void openSettings() { settingswindow::openSettings(m_window); }
    void clickRow(const char *action) { settingswindow::clickRow(m_window, action); }
    QQuickItem *option(const QString &name) const { return settingswindow::option(m_window, name); }
    QStringList acceptDialog() { return settingswindow::acceptDialog(m_window); }
    QQuickItem *openRegisterCard() { return settingswindow::openRegisterCard(m_window); }
    // The journal opened from the register list, its rows by uuid.
    QHash<QString, QQuickItem *> openJournal();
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

QHash<QString, QQuickItem *> TstRegisterRoad::openJournal()
{
    m_window.click(shown(content(), QStringLiteral("taskManagerButton")));
    (void)QTest::qWaitFor([&] { return !itemNamed(content(), QStringLiteral("kktStack"))->property("busy").toBool(); },
                    windowtest::kPoolWait);
    QHash<QString, QQuickItem *> rows;
    (void)QTest::qWaitFor([&] { return (rows = journalRows()).size() >= 3; }, 10000);
    return rows;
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
    QTest::qWait(300);
    QCOMPARE(m_core->kktService()->factory()->rowCount(), 0);
    QCOMPARE(kassatka.count(QStringLiteral("NoOperation")), 0);
    QVERIFY(m_window.openDialogs(m_window.window()).isEmpty());
}

int main(int argc, char **argv)
{
    return windowtest::runWindowTests(argv[0], [&](quint16) {
        TstRegisterRoad test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_registerroad.moc"
