/*
 * Checks how LabelTipFactory turns a tip system's type, a general code, a staff code, a sum and a
 * table into a payment link, label texts and a list of print blocks. The link tests pin the path
 * and query for each system, and the label tests pin the texts and whether a bottom part is
 * printed. The block test then compares the printed list with the values the same object returns
 * from those methods. Types outside the four known ones are covered as well, since they still
 * produce a printable result.
 */
#include <QTest>

#include <QUrl>
#include <QUrlQuery>

#include "kkt/printing/primitives.h"
#include "services/printing/labeltipfactory.h"

using namespace Printing;

class TstLabelTipFactory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void urls_data();
    void urls();
    void labels_data();
    void labels();
    void cyrillicTableIsPercentEncoded();
    void blocks_data();
    void blocks();
};

void TstLabelTipFactory::urls_data()
{
    // The sum is given in hundredths and appears in the link with two decimals. An empty staff
    // code makes the path end with the general code, G1.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("staff");
    QTest::addColumn<int>("sum");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("hasQuestionMark");

    // 12345 becomes s=123.45, and the table follows it as Tn=5.
    QTest::newRow("netmonet, sum and table") << "netmonet" << "S7" << 12345 << "5" << "/tip/S7" << "o=3&s=123.45&Tn=5" << true;
    // A zero sum and an empty table drop their parameters, while the fixed o=3 stays.
    QTest::newRow("netmonet, nothing") << "netmonet" << "S7" << 0 << "" << "/tip/S7" << "o=3" << true;
    QTest::newRow("netmonet, general code") << "netmonet" << "" << 100 << "" << "/tip/G1" << "o=3&s=1.00" << true;
    // Sums below one unit keep their leading zeros: 5 becomes 0.05.
    QTest::newRow("plavno") << "plavno" << "S7" << 5 << "2" << "/tip/S7" << "orderSum=0.05&Tn=2" << true;
    // With no parameters left, the link still ends in a bare question mark, which the last column
    // records.
    QTest::newRow("plavno, nothing") << "plavno" << "S7" << 0 << "" << "/tip/S7" << "" << true;
    QTest::newRow("yandex") << "yandex" << "S7" << 990 << "A" << "/guest/payment/S7" << "sum=9.90&table_name=A" << true;
    QTest::newRow("yandex, nothing") << "yandex" << "S7" << 0 << "" << "/guest/payment/S7" << "" << true;
    // For sber, neither the sum nor the table gets into the link, and there is no question mark.
    QTest::newRow("sber with sum and table") << "sber" << "S7" << 12345 << "5" << "/tip/S7" << "" << false;
    QTest::newRow("sber, general code") << "sber" << "" << 0 << "" << "/tip/G1" << "" << false;
}

void TstLabelTipFactory::urls()
{
    QFETCH(QString, type);
    QFETCH(QString, staff);
    QFETCH(int, sum);
    QFETCH(QString, table);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(bool, hasQuestionMark);
    const QString text = LabelTipFactory(type, QStringLiteral("G1"), staff, sum, table).buildUrl();
    const QUrl url(text);
    QVERIFY2(url.isValid(), qPrintable(text));
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    // The host is only required to be present; its value is not pinned here.
    QVERIFY(!url.host().isEmpty());
    QCOMPARE(url.path(), path);
    QCOMPARE(url.query(QUrl::FullyEncoded), query);
    // QUrl::query() is empty both for a link without a query and for one that ends in "?", so the
    // raw text has to be searched to tell the two apart.
    QCOMPARE(text.contains(QLatin1Char('?')), hasQuestionMark);
    if (hasQuestionMark && query.isEmpty())
        QVERIFY(text.endsWith(QLatin1Char('?')));
}

void TstLabelTipFactory::labels_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("bottom");
    QTest::newRow("netmonet") << "netmonet" << "НЕТМОНЕТ" << true;
    QTest::newRow("plavno") << "plavno" << "PLAVNO" << false;
    QTest::newRow("yandex") << "yandex" << "YANDEX.EDA" << true;
    QTest::newRow("sber") << "sber" << "СБЕРЧАЕВЫЕ" << true;
    // Types are matched exactly: "Sber" is treated like an unknown system, with no name and no
    // bottom part.
    QTest::newRow("case matters") << "Sber" << "" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void TstLabelTipFactory::labels()
{
    QFETCH(QString, type);
    QFETCH(QString, display);
    QFETCH(bool, bottom);
    const LabelTipFactory tips(type, QStringLiteral("G1"), QStringLiteral("S7"), 100, QStringLiteral("1"));
    QCOMPARE(tips.topLabel(), QStringLiteral("Чтобы оставить чаевые или отзыв\nнаведите камеру на QR-код"));
    QCOMPARE(tips.tipSystem(), display);
    QCOMPARE(tips.isPrintBottom(), bottom);
    QCOMPARE(tips.tipCode(), QStringLiteral("S7"));
    if (bottom) {
        // The site named is the payment page's host.
        const QString host = QUrl(tips.buildUrl()).host();
        QCOMPARE(tips.bottomLabel(),
                 QStringLiteral("или зайдите на сайт ") + host + QStringLiteral("\nи введите код сотрудника:"));
    } else {
        QVERIFY(tips.bottomLabel().isEmpty());
    }
    // An empty display name marks the unknown types, for which buildUrl() returns this fixed text
    // in place of a link.
    if (display.isEmpty())
        QCOMPARE(tips.buildUrl(), QStringLiteral("unknown tip system"));
}

void TstLabelTipFactory::cyrillicTableIsPercentEncoded()
{
    const QString text =
        LabelTipFactory(QStringLiteral("netmonet"), QString(), QStringLiteral("S"), 0, QStringLiteral("Стол 5")).buildUrl();
    // A Cyrillic letter takes two bytes in UTF-8, so the first letter becomes %D0%A1. The space
    // has to be %20 and not a plus sign, which QUrlQuery would not decode back to a space in the
    // next check.
    QVERIFY2(text.endsWith(QStringLiteral("?o=3&Tn=%D0%A1%D1%82%D0%BE%D0%BB%205")), qPrintable(text));
    QCOMPARE(QUrlQuery(QUrl(text)).queryItemValue(QStringLiteral("Tn"), QUrl::FullyDecoded), QStringLiteral("Стол 5"));
}

void TstLabelTipFactory::blocks_data()
{
    // Six blocks are common to every system. Those with a bottom part add two more, the bottom
    // label and the code.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("staff");
    QTest::addColumn<int>("count");
    QTest::newRow("netmonet") << "netmonet" << "S7" << 8;
    QTest::newRow("sber, general code") << "sber" << "" << 8;
    QTest::newRow("plavno ends with the name") << "plavno" << "S7" << 6;
    QTest::newRow("unknown") << "other" << "S7" << 6;
}

void TstLabelTipFactory::blocks()
{
    QFETCH(QString, type);
    QFETCH(QString, staff);
    QFETCH(int, count);
    const LabelTipFactory tips(type, QStringLiteral("G1"), staff, 2500, QStringLiteral("3"));
    const QList<Primitive *> block = tips.build();
    // The test owns the returned blocks. The guard frees them even when a failed QCOMPARE leaves
    // the function early.
    const auto cleanup = qScopeGuard([&block] { qDeleteAll(block); });
    QCOMPARE(block.size(), count);

    QList<int> kinds;
    for (const Primitive *primitive : block)
        kinds << primitive->kind;
    // Kind 5 is the QR code at index 3, and kind 0 is text.
    QList<int> expectedKinds{0, 0, 0, 5, 0, 0};
    if (count == 8)
        expectedKinds << 0 << 0;
    QCOMPARE(kinds, expectedKinds);

    // The cast is unchecked. It relies on the comparison of kinds above, which ends the test if a
    // block is of another type.
    const auto text = [&block](int index) { return static_cast<const Text *>(block.at(index)); };
    for (int index : {0, 2, 4})
        QCOMPARE(text(index)->text, QStringLiteral("\n"));
    QCOMPARE(text(1)->text, tips.topLabel());
    for (int index = 0; index < count; ++index) {
        // Index 3 is the QR code, which has no text properties and is checked separately below.
        if (index == 3)
            continue;
        QCOMPARE(text(index)->align.toInt(), 0x84);
        // Only the system's name, at index 5, is printed in double size.
        QCOMPARE(text(index)->doubleWidth, index == 5);
        QCOMPARE(text(index)->doubleHeight, index == 5);
    }
    QCOMPARE(text(5)->text, tips.tipSystem());

    const auto *qr = static_cast<const QrCode *>(block.at(3));
    QCOMPARE(qr->data, tips.buildUrl().toUtf8());
    QCOMPARE(qr->width, 300);
    QCOMPARE(qr->height, 300);
    QCOMPARE(qr->align.toInt(), 0x84);
    // An unknown system keeps the six-block layout: the QR code carries the fallback text and the
    // name block is empty.
    if (type == QLatin1String("other")) {
        QCOMPARE(qr->data, QByteArray("unknown tip system"));
        QVERIFY(text(5)->text.isEmpty());
    }
    if (count == 8) {
        QCOMPARE(text(6)->text, tips.bottomLabel());
        // The printed code follows the same fallback as the link: G1 when no staff code is given.
        QCOMPARE(text(7)->text, staff.isEmpty() ? QStringLiteral("G1") : staff);
    }
}

QTEST_MAIN(TstLabelTipFactory)
#include "tst_labeltipfactory.moc"
