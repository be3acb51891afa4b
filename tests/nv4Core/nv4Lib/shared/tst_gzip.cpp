#include <QRandomGenerator>
#include <QTest>

#include <sys/resource.h>
#include <zlib.h>

#include "gzipbomb.h"

#include "sanitizers.h"
#include "shared/gzip.h"

// gzip bodies: what decompresses, what gives nothing, and the round trip.
class TstGzip : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // First: it reads the process's peak memory, which the others raise.
    void inflatingHoldsNoMoreThanTheBound();
    void decompress_data();
    void decompress();
    void roundTrip_data();
    void roundTrip();
    void compressWritesOneGzipMember();
    void inflatingIsBounded_data();
    void inflatingIsBounded();
};

namespace {

const QByteArray json = R"({"timestamp":1700000000,"tables":{"orders":[{"uuid":"a"}]}})";

// Bytes that do not compress well (over several inflate and deflate steps).
QByteArray noise(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(42);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

} // namespace

void TstGzip::decompress_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray member = Gzip::compress(json);
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("4 bytes of a gzip header") << member.left(4) << QByteArray();
    QTest::newRow("plain json") << json << QByteArray();
    QTest::newRow("truncated member") << member.left(member.size() - 6) << QByteArray();
    QTest::newRow("header only") << member.left(10) << QByteArray();
    QTest::newRow("corrupt deflate data") << member.left(10) + QByteArray(20, '\xff') << QByteArray();
    QTest::newRow("one member") << member << json;
    QTest::newRow("member then trailing bytes") << member + QByteArray("trailing garbage") << json;
    QTest::newRow("member then a second member") << member + Gzip::compress("other") << json;
    QTest::newRow("empty content") << Gzip::compress(QByteArray()) << QByteArray();
}

void TstGzip::decompress()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(Gzip::decompress(input), expected);
}

void TstGzip::roundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("json") << json;
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("repetitive, larger than one inflate step") << QByteArray(100000, 'a');
    QTest::newRow("incompressible, larger than one deflate step") << noise(70000);
}

void TstGzip::roundTrip()
{
    QFETCH(QByteArray, data);
    const QByteArray packed = Gzip::compress(data);
    QVERIFY(packed.size() > 4);
    QCOMPARE(Gzip::decompress(packed), data);
}

void TstGzip::compressWritesOneGzipMember()
{
    const QByteArray packed = Gzip::compress(json);
    // The gzip magic bytes and the deflate method.
    QCOMPARE(quint8(packed.at(0)), quint8(0x1f));
    QCOMPARE(quint8(packed.at(1)), quint8(0x8b));
    QCOMPARE(quint8(packed.at(2)), quint8(8));

    // zlib itself reads it back.
    z_stream stream{};
    QCOMPARE(inflateInit2(&stream, 31), Z_OK);
    QByteArray out(json.size() + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    QCOMPARE(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.truncate(qsizetype(stream.total_out));
    inflateEnd(&stream);
    QCOMPARE(out, json);
}

void TstGzip::inflatingIsBounded_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qsizetype>("bound");
    QTest::addColumn<bool>("taken");

    const QByteArray zeros(8 * 1024 * 1024, '\0');
    QTest::newRow("a bomb: 8 MiB of zeros, bound 1 MiB") << zeros << qsizetype(1024 * 1024) << false;
    QTest::newRow("one byte over the bound") << noise(70000) << qsizetype(69999) << false;
    QTest::newRow("exactly the bound") << noise(70000) << qsizetype(70000) << true;
    QTest::newRow("well within the bound") << QByteArray(json) << qsizetype(1024) << true;
}

void TstGzip::inflatingIsBounded()
{
    QFETCH(QByteArray, content);
    QFETCH(qsizetype, bound);
    QFETCH(bool, taken);
    const QByteArray packed = Gzip::compress(content);
    bool tooLarge = !taken;
    const QByteArray inflated = Gzip::decompress(packed, bound, &tooLarge);
    QCOMPARE(tooLarge, !taken);
    QCOMPARE(inflated, taken ? content : QByteArray());
    // Corrupt data is no overflow.
    tooLarge = true;
    QVERIFY(Gzip::decompress(packed.left(10) + QByteArray(20, '\xff'), bound, &tooLarge).isEmpty());
    QVERIFY(!tooLarge);
}

void TstGzip::inflatingHoldsNoMoreThanTheBound()
{
    // A bomb inflated up to a large bound (an awaited answer's) holds about
    // the bound at the most, not twice it.
    if (sanitizers::thread || sanitizers::address)
        QSKIP("the sanitizer's own memory counts in the peak");
    constexpr qsizetype bound = 128 * 1024 * 1024;
    const QByteArray bomb = gziptest::zeroBomb(bound + 16 * 1024 * 1024);
    QVERIFY(!bomb.isEmpty());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    bool tooLarge = false;
    QVERIFY(Gzip::decompress(bomb, bound, &tooLarge).isEmpty());
    QVERIFY(tooLarge);
    getrusage(RUSAGE_SELF, &usage);
    const long grownKib = usage.ru_maxrss - before;
    QVERIFY2(grownKib < (bound + bound / 4) / 1024, qPrintable(QString::number(grownKib)));
}

QTEST_GUILESS_MAIN(TstGzip)
#include "tst_gzip.moc"
