/*
 * Checks that PromoImageModel reads the promo_image table and publishes the result as one JSON
 * object through updated(). Every test starts with a new temporary database holding that table,
 * which insertImage() fills. A load reports its end through the future of update() and its data
 * through the signal, so tests wait for the future first and then allow the signal time to arrive.
 * A failed load shows only in the future.
 */
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "catalogschemafixture.h"
#include "models/promoimagemodel.h"
#include "modelsupport.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "testsupport.h"

using modelsupport::LogCapture;
using modelsupport::runOnPool;
using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

// Keeps the published order, so comparisons also check the sorting. A missing key gives an empty
// list, just as an empty array does.
QStringList uuidsOf(const QJsonObject &published)
{
    QStringList out;
    for (const QJsonValue &v : published.value(QStringLiteral("promo_images")).toArray())
        out.append(v.toObject().value(QStringLiteral("uuid")).toString());
    return out;
}

} // namespace

class TstPromoImageModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void declaresItself();
    void emptyTablePublishesEmptyList();
    void publishesOrderScreenImages();
    void failedQueryFailsTheFuture();
    void loadFromPoolThread();
    void destroyedDuringLoad();

private:
    // A default QVariant is bound as NULL, so by default the image is active and not deleted.
    void insertImage(const QVariant &uuid, const QVariant &orderScreen, const QVariant &active = 1,
                     const QVariant &deletedAt = QVariant());
    std::unique_ptr<TempDatabase> m_db;
};

void TstPromoImageModel::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(catalogschemafixture::createTables(m_db->db(), {"promo_image"}));
}

void TstPromoImageModel::cleanup()
{
    // The order matters: loads still running on the pool may use the database, so they end first,
    // then their queued calls are delivered, and only then is the database dropped.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    m_db.reset();
}

void TstPromoImageModel::insertImage(const QVariant &uuid, const QVariant &orderScreen, const QVariant &active,
                                     const QVariant &deletedAt)
{
    // The schedule goes in as JSON text and created_by as the text '7', which lets a test see them
    // come out as an object and a number.
    AsyncSQLQuery::run(m_db->db(),
                       QStringLiteral("INSERT INTO `promo_image` (uuid, name, is_active, image, is_order_screen, "
                                      "schedule, timeout, created_by, deleted_at) "
                                      "VALUES (?, 'promo', ?, 'img.png', ?, '{\"from\":\"10:00\"}', 5, '7', ?)"),
                       {uuid, active, orderScreen, deletedAt});
}

void TstPromoImageModel::declaresItself()
{
    PromoImageModel model;
    const QMetaObject *mo = model.metaObject();
    QCOMPARE(QByteArray(mo->className()), QByteArray("PromoImageModel"));
    QCOMPARE(QByteArray(mo->superClass()->className()), QByteArray("QObject"));
    // A lookup that fails gives -1, and inherited methods lie below methodOffset(), so these
    // checks require both to be declared by the class itself. Signals are numbered before slots.
    const int signal = mo->indexOfSignal("updated(QJsonObject)");
    const int slot = mo->indexOfSlot("update()");
    QVERIFY(signal >= mo->methodOffset());
    QVERIFY(slot > signal);
    // Adding any further signal, slot or invokable method to the model breaks this count.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), 2);
}

void TstPromoImageModel::emptyTablePublishesEmptyList()
{
    // The table has a row, but none for the order screen; the key must still be published, with an
    // empty array.
    insertImage("not-for-orders", 0);
    PromoImageModel model;
    QSignalSpy spy(&model, &PromoImageModel::updated);
    QFuture<void> f = model.update();
    QVERIFY(waitForFinished(f));
    // The helper above only waits; this call rethrows an exception if the load failed.
    f.waitForFinished();
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toJsonObject(), QJsonObject({{"promo_images", QJsonArray()}}));
}

// Every image for the order screen, inactive and deleted ones included, in
// the order the table gives; rows without a uuid are skipped.
void TstPromoImageModel::publishesOrderScreenImages()
{
    // Of these seven rows three are published: p-off (0) and p-null (NULL) are not for the order
    // screen, and the NULL and empty uuids are skipped.
    insertImage("p-1", 1);
    insertImage("p-off", 0);
    insertImage("p-null", QVariant());
    insertImage("p-2", 1, 0);
    insertImage(QVariant(), 1);
    insertImage("", 1);
    insertImage("p-3", 1, 1, "2024-06-01T00:00:00Z");

    PromoImageModel model;
    QSignalSpy spy(&model, &PromoImageModel::updated);
    QVERIFY(waitForFinished(model.update()));
    QTRY_COMPARE(spy.count(), 1);
    const QJsonObject published = spy.first().first().toJsonObject();
    QCOMPARE(published.keys(), QStringList({"promo_images"}));
    QCOMPARE(uuidsOf(published), QStringList({"p-1", "p-2", "p-3"}));

    const QJsonArray images = published.value("promo_images").toArray();
    const QJsonObject inactive = images.at(1).toObject();
    QCOMPARE(inactive.value("is_active"), QJsonValue(false));
    // A NULL column is published as an empty string, not as a JSON null.
    QCOMPARE(inactive.value("deleted_at"), QJsonValue(""));
    QCOMPARE(inactive.value("schedule"), QJsonValue(QJsonObject({{"from", "10:00"}})));
    QCOMPARE(inactive.value("created_by"), QJsonValue(7));
    QCOMPARE(inactive.value("timeout"), QJsonValue(5));
    QCOMPARE(inactive.value("start_at"), QJsonValue(""));
    QCOMPARE(images.at(2).toObject().value("deleted_at"), QJsonValue("2024-06-01T00:00:00Z"));
    QCOMPARE(images.at(0).toObject().size(), 14);

    // Each load publishes a complete list afresh.
    AsyncSQLQuery::run(m_db->db(), QStringLiteral("DELETE FROM `promo_image` WHERE uuid = 'p-1'"));
    // The deleted p-1 must be gone from the second list, so nothing is carried over from the
    // first.
    QVERIFY(waitForFinished(model.update()));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(uuidsOf(spy.at(1).first().toJsonObject()), QStringList({"p-2", "p-3"}));
}

void TstPromoImageModel::failedQueryFailsTheFuture()
{
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE `promo_image`")));
    PromoImageModel model;
    QSignalSpy spy(&model, &PromoImageModel::updated);
    LogCapture log;
    QFuture<void> f = model.update();
    QVERIFY(waitForFinished(f));
    bool failed = false;
    try {
        f.waitForFinished();
    } catch (const DBException &e) {
        failed = e.description().contains(QStringLiteral("no such table"));
    }
    QVERIFY(failed);
    // Delivers a signal that might have been queued, so that the zero below means none was
    // emitted.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(spy.count(), 0);
    // The failure reaches the caller through the future alone; the model writes no log record of
    // its own.
    QVERIFY(log.records().isEmpty());
}

// Called on a pool thread, the load runs there; a receiver on this thread
// gets the object through a queued call.
void TstPromoImageModel::loadFromPoolThread()
{
    insertImage("p-1", 1);
    PromoImageModel model;
    QJsonObject received;
    QThread *receivedOn = nullptr;
    // Lives on this thread, so a signal emitted on the pool thread is queued to it and the lambda
    // can write the locals without a lock.
    QObject receiver;
    connect(&model, &PromoImageModel::updated, &receiver, [&](const QJsonObject &images) {
        received = images;
        receivedOn = QThread::currentThread();
    });
    // isFinished() is asked on the pool thread right after update() returns, so true means the
    // load ran inside the call.
    const bool finishedOnReturn = runOnPool([&model]() { return model.update().isFinished(); });
    QVERIFY(finishedOnReturn);
    QTRY_COMPARE(uuidsOf(received), QStringList({"p-1"}));
    QCOMPARE(receivedOn, QThread::currentThread());
}

void TstPromoImageModel::destroyedDuringLoad()
{
    for (int i = 0; i < 20; ++i)
        insertImage(QStringLiteral("p-%1").arg(i), 1);
    // The moment of deletion relative to the load varies from run to run, so several rounds give
    // more chances to hit different stages.
    for (int round = 0; round < 10; ++round) {
        auto *model = new PromoImageModel;
        QFuture<void> f = model->update();
        delete model;
        QVERIFY(waitForFinished(f));
        // Deleting the model must not turn the load into a failure: an exception here would fail
        // the test.
        f.waitForFinished();
        QCoreApplication::sendPostedEvents();
    }
}

QTEST_GUILESS_MAIN(TstPromoImageModel)
#include "tst_promoimagemodel.moc"
