/*
 * Keeps the newest bytes of a stream in fixed storage, the head at the oldest byte and the tail at
 * the next write. Appending moves both once the ring is full. Searching and copying read logical
 * positions modulo the capacity and change nothing.
 */
#include "ringbuffer.h"

#include <algorithm>

RingBuffer::RingBuffer(int capacity)
    : m_capacity(std::max(capacity, 1))
    , m_storage(m_capacity, '\0')
{
}

int RingBuffer::size() const
{
    // Head equals tail both when empty and when full; only this flag tells the two apart.
    if (m_full)
        return m_capacity;
    if (m_tail >= m_head)
        return m_tail - m_head;
    return m_tail + m_capacity - m_head;
}

void RingBuffer::append(const char &byte)
{
    m_storage[m_tail] = byte;
    m_tail = (m_tail + 1) % m_capacity;
    if (m_full)
        m_head = (m_head + 1) % m_capacity;
    m_full = (m_tail == m_head);
}

void RingBuffer::append(const QByteArray &bytes)
{
    for (const char byte : bytes)
        append(byte);
}

int RingBuffer::findCircular(const QByteArray &pattern) const
{
    const int held = size();
    const int len = int(pattern.size());
    if (len == 0 || held == 0 || len > held)
        return -1;
    for (int i = 0; i <= held - len; ++i) {
        int j = 0;
        while (j < len && at(i + j) == pattern.at(j))
            ++j;
        if (j == len)
            return i;
    }
    return -1;
}

QByteArray RingBuffer::last(int n) const
{
    const int k = std::min(std::max(n, 0), size());
    QByteArray out;
    out.reserve(k);
    // Adding the capacity keeps the remainder non-negative: tail 1, capacity 8 and k 3 start at
    // index 6.
    const int start = (m_tail + m_capacity - k) % m_capacity;
    for (int i = 0; i < k; ++i)
        out.append(m_storage.at((start + i) % m_capacity));
    return out;
}

QByteArray RingBuffer::mid(int position, int count) const
{
    const int held = size();
    if (count == 0 || held == 0)
        return {};
    if (position < 0) {
        position += held;
        if (position < 0)
            position = 0;
    }
    // With 5 bytes held, position -2 has become 3 here, so a negative count becomes 2.
    if (count < 0)
        count = held - (position % held);
    position %= held;
    QByteArray out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(at(position + i));
    return out;
}

void RingBuffer::clear()
{
    m_storage.fill('\0');
    m_head = 0;
    m_tail = 0;
    m_full = false;
}
