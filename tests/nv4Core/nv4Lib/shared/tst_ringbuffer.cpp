/*
 * Checks RingBuffer, a byte buffer of fixed capacity in which new bytes push out the oldest.
 * Positions in mid() and findCircular() count from the oldest byte held, not from the start of the
 * storage, and the tests exercise that difference by appending more than fits. Partly filled,
 * empty and cleared buffers are covered as well.
 */
#include <QTest>

#include "shared/ringbuffer.h"

class TstRingBuffer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wrapped();
    void young();
    void empty();
    void findCircular_data();
    void findCircular();
    void mid_data();
    void mid();
    void clear();
};

void TstRingBuffer::wrapped()
{
    RingBuffer ring(4);
    // Six bytes go into four places, so "ab" is lost and "cdef" remains.
    ring.append(QByteArray("abcdef"));
    QCOMPARE(ring.size(), 4);
    QVERIFY(ring.isFull());
    QCOMPARE(ring.last(4), QByteArray("cdef"));
    QCOMPARE(ring.last(2), QByteArray("ef"));
    QCOMPARE(ring.mid(0, 2), QByteArray("cd"));
    QCOMPARE(ring.findCircular("ef"), 2);
    // In storage the bytes lie as "efcd", so f and c are neighbours there. The search must not
    // match from the newest byte on to the oldest.
    QCOMPARE(ring.findCircular("fc"), -1);
    QCOMPARE(ring.findCircular("cdef"), 0);
}

void TstRingBuffer::young()
{
    RingBuffer ring(4);
    ring.append(QByteArray("ab"));
    QCOMPARE(ring.size(), 2);
    QVERIFY(!ring.isFull());
    // last() is cut to the two bytes held.
    QCOMPARE(ring.last(10), QByteArray("ab"));
    QCOMPARE(ring.mid(-1, 1), QByteArray("b"));
    QCOMPARE(ring.mid(1, -1), QByteArray("b"));
    // The third byte is the never-written storage byte after them.
    const QByteArray three = ring.mid(0, 3);
    QCOMPARE(three.size(), 3);
    QCOMPARE(three.left(2), QByteArray("ab"));
    QCOMPARE(three.at(2), '\0');
}

void TstRingBuffer::empty()
{
    RingBuffer ring(4);
    QCOMPARE(ring.findCircular("a"), -1);
    QCOMPARE(ring.mid(0, 2), QByteArray());
    QCOMPARE(ring.mid(-3, -1), QByteArray());
    QCOMPARE(ring.last(3), QByteArray());
    // Appending nothing to an empty buffer must leave its size at 0.
    ring.append(QByteArray());
    QCOMPARE(ring.size(), 0);
}

void TstRingBuffer::findCircular_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("position");
    QTest::newRow("empty pattern") << 4 << QByteArray("abc") << QByteArray() << -1;
    QTest::newRow("longer than held") << 8 << QByteArray("abc") << QByteArray("abcd") << -1;
    QTest::newRow("first of two") << 8 << QByteArray("xabab") << QByteArray("ab") << 1;
    // The buffer holds "34567", stored as "67345", so the match at position 1 starts near the end
    // of the storage and continues at its beginning.
    QTest::newRow("across the storage end") << 5 << QByteArray("1234567") << QByteArray("4567") << 1;
    // The bytes 1 and 2 have been overwritten and must not be found.
    QTest::newRow("absent") << 5 << QByteArray("1234567") << QByteArray("12") << -1;
    QTest::newRow("single byte buffer") << 1 << QByteArray("xyz") << QByteArray("z") << 0;
}

void TstRingBuffer::findCircular()
{
    QFETCH(int, capacity);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, pattern);
    QFETCH(int, position);
    RingBuffer ring(capacity);
    // Feeds the single-byte append(), whereas the other tests pass whole arrays.
    for (char c : input)
        ring.append(c);
    QCOMPARE(ring.findCircular(pattern), position);
}

void TstRingBuffer::mid_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");
    // Buffer of capacity 5 holding "34567" (storage "67345").
    QTest::newRow("from start") << 0 << 2 << QByteArray("34");
    QTest::newRow("across the storage end") << 2 << 3 << QByteArray("567");
    // A negative position counts back from the end: 5 - 2 = 3, which is the byte 6.
    QTest::newRow("negative position") << -2 << 2 << QByteArray("67");
    // -9 reaches past the oldest byte and is held at position 0.
    QTest::newRow("very negative position") << -9 << 1 << QByteArray("3");
    QTest::newRow("to the newest") << 3 << -1 << QByteArray("67");
    // Position 6 wraps to 6 - 5 = 1, the byte 4.
    QTest::newRow("position past the end wraps") << 6 << 1 << QByteArray("4");
    // The count isn't cut at the newest byte: after 6 and 7 the reading goes on with 3 and 4.
    QTest::newRow("count past the held bytes reads on") << 3 << 4 << QByteArray("6734");
    QTest::newRow("zero count") << 1 << 0 << QByteArray();
}

void TstRingBuffer::mid()
{
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);
    RingBuffer ring(5);
    ring.append(QByteArray("1234567"));
    QCOMPARE(ring.mid(position, count), expected);
}

void TstRingBuffer::clear()
{
    RingBuffer ring(3);
    ring.append(QByteArray("abcd"));
    // clear() drops the bytes but keeps the capacity, and later positions count from the first
    // byte appended afterwards.
    ring.clear();
    QCOMPARE(ring.size(), 0);
    QCOMPARE(ring.capacity(), 3);
    QCOMPARE(ring.last(3), QByteArray());
    ring.append(QByteArray("xyz"));
    QCOMPARE(ring.last(3), QByteArray("xyz"));
    QCOMPARE(ring.findCircular("yz"), 1);
}

QTEST_GUILESS_MAIN(TstRingBuffer)
#include "tst_ringbuffer.moc"
