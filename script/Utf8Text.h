#pragma once

#include <QByteArray>
#include <QStringView>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// Printed text held as UTF-8 bytes, the form in which the command-line tool writes it. Its
// length is also counted in UTF-16 code units, the unit of QString::size: the walk's output
// limit and piece size are set in those, so that a walk into this text stops and hands on
// exactly where a walk into a QString does.
class Utf8Text {
public:
    Utf8Text() = default;
    ~Utf8Text() { std::free(buffer); }
    Utf8Text(const Utf8Text &) = delete;
    Utf8Text &operator=(const Utf8Text &) = delete;

    // The length in UTF-16 code units.
    qint64 size() const { return units; }
    bool isEmpty() const { return used == 0; }
    const char *constData() const { return buffer; }
    qint64 byteCount() const { return used; }
    QByteArray toByteArray() const { return QByteArray(buffer, int(used)); }

    // Empties the text and keeps its room.
    void clear()
    {
        used = 0;
        units = 0;
    }
    void reserveBytes(qint64 count)
    {
        if (count > capacity)
            reallocate(count);
    }

    // Appends count bytes of UTF-8 that stand for unitCount UTF-16 code units.
    void appendUtf8(const char *bytes, qint64 count, qint64 unitCount)
    {
        std::memcpy(room(count), bytes, size_t(count));
        commit(count, unitCount);
    }
    void appendAscii(const char *bytes, qint64 count) { appendUtf8(bytes, count, count); }
    // The same for bytes that may be read up to BlockSize bytes past their end: copied in whole
    // blocks, which is quicker than a copy of any length for the short texts a walk prints.
    static constexpr int BlockSize = 16;
    void appendInBlocks(const char *bytes, qint64 count, qint64 unitCount)
    {
        char *const dst = room(count + BlockSize);
        for (qint64 i = 0; i < count; i += BlockSize)
            std::memcpy(dst + i, bytes + i, BlockSize);
        commit(count, unitCount);
    }
    void appendAscii(char c)
    {
        *room(1) = c;
        commit(1, 1);
    }
    // Appends the text encoded as QString::toUtf8 encodes it, halves of surrogate pairs that
    // stand alone included.
    void appendUtf16(QStringView text);

    // Room for count more bytes at the end, which the caller writes and then commits.
    char *room(qint64 count)
    {
        if (capacity - used < count)
            reallocate(std::max({capacity * 2, used + count, qint64(4096)}));
        return buffer + used;
    }
    void commit(qint64 count, qint64 unitCount)
    {
        used += count;
        units += unitCount;
    }

private:
    void reallocate(qint64 newCapacity)
    {
        char *grown = static_cast<char *>(std::realloc(buffer, size_t(newCapacity)));
        if (!grown)
            throw std::bad_alloc();
        buffer = grown;
        capacity = newCapacity;
    }

    char *buffer = nullptr;
    qint64 used = 0;
    qint64 capacity = 0;
    qint64 units = 0;
};
