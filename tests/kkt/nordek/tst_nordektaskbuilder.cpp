#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include "../printing/printingtestdocument.h"
#include "kkt/nordek/nordekcomdriver.h"
#include "kkt/nordek/nordektaskbuilder.h"
#include "kkt/tasks/tasks.h"

using Nordek::Commands;

namespace {

template<typename T>
QSharedPointer<T> nordekTask()
{
    auto task = QSharedPointer<T>::create();
    task->cashierName = QStringLiteral("Иванова А.");
    task->cashierInn = QStringLiteral("500100732259");
    return task;
}

QStringList nordekTexts(const Commands &commands)
{
    QStringList out;
    for (const QByteArray &command : commands)
        out << QString::fromUtf8(command);
    return out;
}

} // namespace

class TstNordekTaskBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shiftsReportCashDrawer();
    void cash();
    void clock();
    void printing();
    void markingCodes();
    void customBodies();
    void kindsWithoutCommands();
    void valuesAreEscaped();
};

void TstNordekTaskBuilder::shiftsReportCashDrawer()
{
    const Nordek::TaskBuilder builder;
    QCOMPARE(nordekTexts(builder.fromITask(nordekTask<Kkt::OpenShiftTask>(), 576)),
             (QStringList{"<SET CASHIER=\"Иванова А.\" INN=\"500100732259\"/>", "<Do SHIFT=\"OPEN\"/>", "<PRINT/>"}));
    QCOMPARE(nordekTexts(builder.fromITask(nordekTask<Kkt::CloseShiftTask>(), 576)),
             (QStringList{"<SET CASHIER=\"Иванова А.\" INN=\"500100732259\"/>", "<Do SHIFT=\"CLOSE\"/>", "<PRINT/>"}));
    QCOMPARE(nordekTexts(builder.fromITask(nordekTask<Kkt::XReportTask>(), 576)),
             (QStringList{"<MAKE REPORT='X'/>", "<PRINT/>"}));
    QCOMPARE(nordekTexts(builder.fromITask(nordekTask<Kkt::OpenCashDrawTask>(), 576)), QStringList{"<DEVICE JOB='4'/>"});
}

void TstNordekTaskBuilder::cash()
{
    const Nordek::TaskBuilder builder;
    auto in = nordekTask<Kkt::CashInTask>();
    in->sum = 150000;
    QCOMPARE(nordekTexts(builder.fromITask(in, 576)),
             (QStringList{"<DO CHECK='TXT'/>", "<Add CASH=\"+150000\"/>", "<DO CHECK='CLOSE'/>", "<PRINT/>"}));
    auto out = nordekTask<Kkt::CashOutTask>();
    out->sum = 500;
    QCOMPARE(nordekTexts(builder.fromITask(out, 576)).at(1), QStringLiteral("<Add CASH=\"-500\"/>"));
}

void TstNordekTaskBuilder::clock()
{
    const Nordek::TaskBuilder builder;
    QCOMPARE(nordekTexts(builder._setDateTime(QDateTime(QDate(2026, 12, 15), QTime(21, 5, 9)))),
             QStringList{"<SET DATE=\"2026-12-15\" Time=\"21:05:09\"/>"});
    const Commands commands = builder.fromITask(nordekTask<Kkt::SyncDataTimeTask>(), 576);
    QCOMPARE(commands.size(), 1);
    const QRegularExpression form(QStringLiteral("^<SET DATE=\"\\d{4}-\\d{2}-\\d{2}\" Time=\"\\d{2}:\\d{2}:\\d{2}\"/>$"));
    QVERIFY2(form.match(QString::fromUtf8(commands.first())).hasMatch(), commands.first().constData());
}

void TstNordekTaskBuilder::printing()
{
    const Nordek::TaskBuilder builder;
    auto doc = QSharedPointer<PrintingTestDocument>::create();
    doc->add(new Printing::Text(QStringLiteral("Тест"), Qt::AlignCenter, true));
    auto task = nordekTask<Kkt::PrintTask>();
    task->document = doc;
    task->width = 576;
    task->asJson = true;
    QCOMPARE(nordekTexts(builder.fromITask(task, 576)),
             (QStringList{"<DO CHECK='TXT'/>", "<ADD FORM='021101'><TEXT>Тест</TEXT></ADD>", "<DO CHECK='CLOSE'/>", "<PRINT/>"}));
    // Printing as a picture is not the register's: an empty text document.
    task->asJson = false;
    QCOMPARE(nordekTexts(builder.fromITask(task, 576)), (QStringList{"<DO CHECK='TXT'/>", "<DO CHECK='CLOSE'/>", "<PRINT/>"}));
}

void TstNordekTaskBuilder::markingCodes()
{
    const Nordek::TaskBuilder builder;
    const QByteArray code = QByteArray("010460\x1d" "21abc").toBase64();
    const QString hex = QString::fromLatin1(QByteArray("010460\x1d" "21abc").toHex());
    auto check = nordekTask<Kkt::BeginMarkingCodeValidationTask>();
    check->markingCode = code;
    check->status = Kkt::ITask::DryReturn;
    // A check always plans "piece goods sold" (1) and saves nothing.
    QCOMPARE(nordekTexts(builder.fromITask(check, 576)),
             (QStringList{QStringLiteral("<DO MARK=\"TRY\"><KM>%1</KM></DO>").arg(hex),
                          QStringLiteral("<DO MARK=\"GET\" ITEM=\"1\"><KM>%1</KM></DO>").arg(hex),
                          "<DO MARK=\"REQ\" ITEM=\"1\" ST=\"1\"/>"}));
    const QStringList accept = nordekTexts(builder.beginMarkingCodeValidation(code, Kkt::ITask::StatusUnchanged, true));
    QCOMPARE(accept.size(), 4);
    QCOMPARE(accept.at(2), QStringLiteral("<DO MARK=\"REQ\" ITEM=\"1\" ST=\"255\"/>"));
    QCOMPARE(accept.at(3), QStringLiteral("<DO Mark='SAVE'/>"));
    QCOMPARE(nordekTexts(builder.beginMarkingCodeValidation(code, Kkt::ITask::EstimatedKmStatus(42), false)).at(2),
             QStringLiteral("<DO MARK=\"REQ\" ITEM=\"1\" ST=\"0\"/>"));
    QCOMPARE(nordekTexts(builder.declineMarkingCode()), QStringList{"< Do Mark='RESET'/>"});
    QCOMPARE(nordekTexts(builder.saveResultMarkingCode()), QStringList{"< Do Mark='SAVE'/>"});
    QCOMPARE(nordekTexts(builder._cancelMarkingCodeValidation()), QStringList{"<Do Mark='CLEAR'/>"});
    QCOMPARE(nordekTexts(builder._clearMarkingCodeValidationResult()), QStringList{"<Do MARK='CLEAR'/>"});
    QCOMPARE(QString::fromUtf8(Nordek::TaskBuilderHelper::markTest(code)), QStringLiteral("<DO MARK=\"TEST\" ITEM=\"1\"><KM>%1</KM></DO>").arg(hex));
    QCOMPARE(QString::fromUtf8(Nordek::TaskBuilderHelper::markSet(code, 3)), QStringLiteral("<DO MARK=\"SET\" ST=\"3\"><KM>%1</KM></DO>").arg(hex));
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(0), 1);
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(4), 1);
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(2), 3);
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(6), 3);
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(1), 255);
    QCOMPARE(Nordek::TaskBuilder::estimateStatus(7), 255);
}

void TstNordekTaskBuilder::customBodies()
{
    const Nordek::TaskBuilder builder;
    const QJsonArray three{QJsonObject{{"xml", "<A/>"}}, QJsonObject{{"other", 1}}, QJsonObject{{"xml", "<C/>"}}, 5};
    QCOMPARE(builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(three), 576),
             (Commands{"<A/>", QByteArray(), "<C/>", QByteArray()}));
    // A ready body is the caller's own: taken as it is.
    QCOMPARE(builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{"xml", "<X A='&'/>"}}), 576),
             Commands{"<X A='&'/>"});
    QVERIFY(builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(QJsonValue(QStringLiteral("<A/>"))), 576).isEmpty());
}

void TstNordekTaskBuilder::kindsWithoutCommands()
{
    const Nordek::TaskBuilder builder;
    QVERIFY(builder.fromITask(nordekTask<Kkt::AcceptMarkingCodesTask>(), 576).isEmpty());
    QVERIFY(builder.fromITask({}, 576).isEmpty());
    QCOMPARE(nordekTexts(builder.fromITask(QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{"xml", "<Do MARK='CLEAR'/>"}}), 576)),
             QStringList{"<Do MARK='CLEAR'/>"});
}

void TstNordekTaskBuilder::valuesAreEscaped()
{
    const Nordek::TaskBuilder builder;
    auto shift = nordekTask<Kkt::OpenShiftTask>();
    shift->cashierName = QStringLiteral("O'Brien <&> \"Jr\"");
    const Commands commands = builder.fromITask(shift, 576);
    QCOMPARE(QString::fromUtf8(commands.first()),
             QStringLiteral("<SET CASHIER=\"O&apos;Brien &lt;&amp;&gt; &quot;Jr&quot;\" INN=\"500100732259\"/>"));
    // What the register receives: apostrophes around the values, the name's
    // own apostrophe an entity.
    const QByteArray frame = Nordek::ComDriver::makeMessage(
        Nordek::TaskBuilderHelper::setCashier(QStringLiteral("O'Brien"), QStringLiteral("1")));
    QCOMPARE(frame.mid(3, frame.size() - 5), QByteArray("<SET CASHIER='O&apos;Brien' INN='1'/>"));
}

QTEST_GUILESS_MAIN(TstNordekTaskBuilder)
#include "tst_nordektaskbuilder.moc"
