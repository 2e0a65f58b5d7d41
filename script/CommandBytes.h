#pragma once

#include <QByteArray>
#include <QtAlgorithms>

#include <algorithm>
#include <atomic>
#include <cstring>

// The byte arrays that command bytes are ranges of, held by the process and named by a 32-bit
// number, so that a range takes 12 bytes (number, begin, length) on every toolkit version, where
// a byte array alone takes 8 or 24. Each buffer counts its own references; the last release
// frees it. Any thread may add, reference and release buffers.
namespace CommandBuffers {

struct Buffer {
    std::atomic<int> references{0};
    quint32 nextFree = 0;
    const char *data = nullptr;
    int size = 0;
    QByteArray bytes;
};

// The buffers live in blocks that never move: block b holds the numbers 2^b to 2^(b+1) - 1.
// 0 names no buffer.
constexpr int BlockCount = 32;
extern std::atomic<Buffer *> blocks[BlockCount];

inline Buffer &buffer(quint32 id)
{
    const int block = 31 - int(qCountLeadingZeroBits(id));
    return blocks[block].load(std::memory_order_acquire)[id - (quint32(1) << block)];
}

// A new buffer sharing bytes, holding one reference.
quint32 add(const QByteArray &bytes);
inline void reference(quint32 id, int count)
{
    buffer(id).references.fetch_add(count, std::memory_order_relaxed);
}
void freeBuffer(quint32 id);
inline void release(quint32 id, int count)
{
    if (buffer(id).references.fetch_sub(count, std::memory_order_acq_rel) == count)
        freeBuffer(id);
}
// The buffers alive: for tests that a release frees what it should.
int liveBuffers();

} // namespace CommandBuffers

// The bytes of one command: a range of a byte array that the range shares. A walk hands the
// model every command as a range of the script's one copy, so that a model of a million
// commands makes no allocation per command; a command built elsewhere shares its own array.
// It reads like a QByteArray and turns into one where one is needed (a copy, unless the range is
// the whole array).
class CommandBytes {
public:
    CommandBytes() = default;
    // Implicit, so that a byte array stands wherever a command's bytes are expected.
    CommandBytes(const QByteArray &bytes) : CommandBytes(bytes, 0, int(bytes.size())) {}
    // The range [begin, begin + length) of buffer, cut to what buffer holds.
    CommandBytes(const QByteArray &buffer, int begin, int length)
    {
        const int size = int(buffer.size());
        this->begin = qBound(0, begin, size);
        this->length = qBound(0, length, size - this->begin);
        if (size > 0)
            id = CommandBuffers::add(buffer);
    }
    CommandBytes(const CommandBytes &other) noexcept
        : id(other.id), begin(other.begin), length(other.length)
    {
        if (id)
            CommandBuffers::reference(id, 1);
    }
    CommandBytes(CommandBytes &&other) noexcept
        : id(other.id), begin(other.begin), length(other.length)
    {
        other.id = 0;
        other.begin = other.length = 0;
    }
    CommandBytes &operator=(const CommandBytes &other) noexcept
    {
        CommandBytes copy(other);
        swap(copy);
        return *this;
    }
    CommandBytes &operator=(CommandBytes &&other) noexcept
    {
        CommandBytes taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~CommandBytes()
    {
        if (id)
            CommandBuffers::release(id, 1);
    }
    void swap(CommandBytes &other) noexcept
    {
        std::swap(id, other.id);
        std::swap(begin, other.begin);
        std::swap(length, other.length);
    }

    const char *constData() const
    {
        return id ? CommandBuffers::buffer(id).data + begin : emptyBytes();
    }
    int size() const { return length; }
    bool isEmpty() const { return length == 0; }
    char at(int i) const { return constData()[i]; }
    char operator[](int i) const { return at(i); }

    QByteArray toByteArray() const
    {
        if (!id)
            return QByteArray();
        const CommandBuffers::Buffer &whole = CommandBuffers::buffer(id);
        if (begin == 0 && length == whole.size)
            return whole.bytes;
        return QByteArray(whole.data + begin, length);
    }
    operator QByteArray() const { return toByteArray(); }
    QByteArray left(int n) const { return mid(0, n); }
    QByteArray mid(int pos, int n = -1) const
    {
        pos = qBound(0, pos, length);
        if (n < 0 || n > length - pos)
            n = length - pos;
        return QByteArray(constData() + pos, n);
    }
    // The part [pos, pos + n) of these bytes, cut to what they hold, sharing their buffer.
    CommandBytes range(int pos, int n) const
    {
        CommandBytes part(*this);
        part.begin += qBound(0, pos, length);
        part.length = qBound(0, n, length - (part.begin - begin));
        return part;
    }

    friend bool operator==(const CommandBytes &a, const CommandBytes &b)
    {
        return sameBytes(a.constData(), a.length, b.constData(), int(b.size()));
    }
    friend bool operator!=(const CommandBytes &a, const CommandBytes &b) { return !(a == b); }
    friend bool operator==(const CommandBytes &a, const QByteArray &b)
    {
        return sameBytes(a.constData(), a.length, b.constData(), int(b.size()));
    }
    friend bool operator==(const QByteArray &a, const CommandBytes &b) { return b == a; }
    friend bool operator!=(const CommandBytes &a, const QByteArray &b) { return !(a == b); }
    friend bool operator!=(const QByteArray &a, const CommandBytes &b) { return !(b == a); }

private:
    friend class CommandRanges;
    // Takes over a reference to buffer id that the caller holds already.
    CommandBytes(quint32 id, int begin, int length) noexcept : id(id), begin(begin), length(length)
    {
    }
    static const char *emptyBytes() { return ""; }
    static bool sameBytes(const char *a, int aSize, const char *b, int bSize)
    {
        return aSize == bSize && (aSize == 0 || std::memcmp(a, b, size_t(aSize)) == 0);
    }

    quint32 id = 0;
    int begin = 0;
    int length = 0;
};
Q_DECLARE_TYPEINFO(CommandBytes, Q_MOVABLE_TYPE);

// Ranges of one buffer handed out by the thousand, as a walk does, without an atomic operation
// each: the references are taken in batches and those left over are given back when the source
// goes. A copy of a source shares the buffer and has taken nothing yet.
class CommandRanges {
public:
    CommandRanges() = default;
    // Ranges of whole; the first batch is of expected references.
    explicit CommandRanges(const CommandBytes &whole, int expected = 0)
        : whole(whole), batch(std::max(expected, MinBatch))
    {
    }
    CommandRanges(const CommandRanges &other) : whole(other.whole) {}
    CommandRanges &operator=(const CommandRanges &other)
    {
        if (this != &other) {
            giveBack();
            whole = other.whole;
        }
        return *this;
    }
    ~CommandRanges() { giveBack(); }

    // The part [pos, pos + n) of the whole, cut to what it holds.
    CommandBytes range(int pos, int n)
    {
        if (!whole.id)
            return CommandBytes();
        if (taken == 0) {
            CommandBuffers::reference(whole.id, batch);
            taken = batch;
            batch = MinBatch;
        }
        --taken;
        const int begin = whole.begin + qBound(0, pos, whole.length);
        return CommandBytes(whole.id, begin, qBound(0, n, whole.begin + whole.length - begin));
    }
    // Gives the references not handed out back.
    void giveBack()
    {
        if (taken > 0)
            CommandBuffers::release(whole.id, taken);
        taken = 0;
    }

private:
    static constexpr int MinBatch = 4096;
    CommandBytes whole;
    int taken = 0;
    int batch = MinBatch;
};
