#pragma once

#include <QByteArray>

// A fixed-capacity byte ring for scanning a byte stream for patterns: when
// full, each new byte overwrites the oldest. Logical position 0 is the oldest
// held byte.
class RingBuffer
{
public:
    // capacity must be positive (a smaller value is taken as 1).
    explicit RingBuffer(int capacity);

    void append(const char &byte);
    void append(const QByteArray &bytes);

    // Smallest logical position at which the held bytes equal the pattern;
    // -1 for an empty pattern, an empty buffer, a pattern longer than what
    // is held, or no match. A match never runs past the newest byte.
    int findCircular(const QByteArray &pattern) const;

    // The newest min(n, held) bytes, oldest first.
    QByteArray last(int n) const;

    // count bytes from a logical position: a negative position counts from
    // the newest byte, a negative count runs up to the newest byte; a count
    // larger than what is held reads on around the storage.
    QByteArray mid(int position, int count) const;

    // Empties the buffer (storage zeroed, positions reset; capacity kept).
    void clear();

    int capacity() const { return m_capacity; }
    int size() const;
    bool isFull() const { return m_full; }

private:
    char at(int logical) const { return m_storage.at((m_head + logical) % m_capacity); }

    int m_capacity;
    int m_head = 0;
    int m_tail = 0;
    bool m_full = false;
    QByteArray m_storage;
};
