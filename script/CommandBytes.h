#pragma once

#include <QByteArray>
#include <QtAlgorithms>

#include <algorithm>
#include <atomic>
#include <cstring>

// The byte arrays that command bytes are ranges of, held by the process and named by a 32-bit
// number, so that the bytes of a command take 8 bytes on every toolkit version, where a byte
// array alone takes 8 or 24 and a range of it 8 more. Each buffer counts its own references; the
// last release frees it. Any thread may add, reference and release buffers.
//
// A buffer is a range of a byte array that it shares: [data, data + size). The numbers below
// RangedBuffers name the buffers that commands are cut from in their thousands (a walked or a
// rebuilt script); a command's bytes carry such a number with their length in one word.
namespace CommandBuffers {

// A cache line each: the commands of the scripts that other threads build at the same time
// count their references in the buffers beside this one.
struct alignas(64) Buffer {
    std::atomic<int> references{0};
    quint32 nextFree = 0;
    const char *data = nullptr;
    int size = 0;
    QByteArray bytes;
};

constexpr quint32 RangedBuffers = 1u << 13;
// Every number lies below this: the bit above them marks a command's bytes (see CommandBytes).
constexpr quint32 NumbersEnd = 1u << 31;

// The buffers live in blocks that never move: block b holds the numbers 2^b to 2^(b+1) - 1.
// 0 names no buffer.
constexpr int BlockCount = 32;
extern std::atomic<Buffer *> blocks[BlockCount];

inline Buffer &buffer(quint32 id)
{
    // id | 1 has the same highest bit, and names block 0 for no buffer rather than none.
    const int block = 31 - int(qCountLeadingZeroBits(id | 1));
    return blocks[block].load(std::memory_order_acquire)[id - (quint32(1) << block)];
}

// A new buffer of the bytes [begin, begin + size) of bytes, holding one reference; ranged asks
// for a number below RangedBuffers, which it gets while one is free.
quint32 add(const QByteArray &bytes, int begin, int size, bool ranged);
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
        begin = qBound(0, begin, size);
        length = qBound(0, length, size - begin);
        if (length > 0)
            handle = Whole | CommandBuffers::add(buffer, begin, length, false);
    }
    CommandBytes(const CommandBytes &other) noexcept : handle(other.handle), begin(other.begin)
    {
        if (handle)
            CommandBuffers::reference(id(), 1);
    }
    CommandBytes(CommandBytes &&other) noexcept : handle(other.handle), begin(other.begin)
    {
        other.handle = 0;
        other.begin = 0;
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
        if (handle)
            CommandBuffers::release(id(), 1);
    }
    void swap(CommandBytes &other) noexcept
    {
        std::swap(handle, other.handle);
        std::swap(begin, other.begin);
    }

    const char *constData() const
    {
        return handle ? CommandBuffers::buffer(id()).data + begin : emptyBytes();
    }
    int size() const
    {
        if (!(handle & Whole))
            return int(handle >> IdBits);
        return CommandBuffers::buffer(id()).size - int(begin);
    }
    bool isEmpty() const { return handle == 0; }
    char at(int i) const { return constData()[i]; }
    char operator[](int i) const { return at(i); }

    QByteArray toByteArray() const
    {
        if (!handle)
            return QByteArray();
        const CommandBuffers::Buffer &whole = CommandBuffers::buffer(id());
        const int length = size();
        if (begin == 0 && length == whole.size && whole.data == whole.bytes.constData() &&
            length == whole.bytes.size())
            return whole.bytes;
        return QByteArray(constData(), length);
    }
    operator QByteArray() const { return toByteArray(); }
    QByteArray left(int n) const { return mid(0, n); }
    QByteArray mid(int pos, int n = -1) const
    {
        const int length = size();
        pos = qBound(0, pos, length);
        if (n < 0 || n > length - pos)
            n = length - pos;
        return QByteArray(constData() + pos, n);
    }
    // The part [pos, pos + n) of these bytes, cut to what they hold, sharing their buffer.
    CommandBytes range(int pos, int n) const
    {
        const int length = size();
        pos = qBound(0, pos, length);
        n = qBound(0, n, length - pos);
        if (n == 0)
            return CommandBytes();
        if (!(handle & Whole) || pos + n == length) {
            CommandBuffers::reference(id(), 1);
            return CommandBytes(id(), int(begin) + pos, n);
        }
        const CommandBuffers::Buffer &whole = CommandBuffers::buffer(id());
        return CommandBytes(whole.bytes, int((whole.data - whole.bytes.constData()) + begin + pos),
                            n);
    }

    friend bool operator==(const CommandBytes &a, const CommandBytes &b)
    {
        return sameBytes(a.constData(), a.size(), b.constData(), b.size());
    }
    friend bool operator!=(const CommandBytes &a, const CommandBytes &b) { return !(a == b); }
    friend bool operator==(const CommandBytes &a, const QByteArray &b)
    {
        return sameBytes(a.constData(), a.size(), b.constData(), int(b.size()));
    }
    friend bool operator==(const QByteArray &a, const CommandBytes &b) { return b == a; }
    friend bool operator!=(const CommandBytes &a, const QByteArray &b) { return !(a == b); }
    friend bool operator!=(const QByteArray &a, const CommandBytes &b) { return !(b == a); }

private:
    friend class CommandRanges;
    // handle is 0 for no bytes. Otherwise either Whole and a buffer's number: the bytes run
    // from begin to the buffer's end; or a number below RangedBuffers and a length above it.
    static constexpr int IdBits = 13;
    static constexpr quint32 Whole = CommandBuffers::NumbersEnd;
    static constexpr int MaxRangeLength = int((Whole >> IdBits) - 1);
    static_assert(CommandBuffers::RangedBuffers == 1u << IdBits, "a number fits beside a length");

    // Takes over a reference to buffer id that the caller holds already.
    CommandBytes(quint32 id, int begin, int length)
        : handle(id | (quint32(length) << IdBits)), begin(quint32(begin))
    {
        if (id >= CommandBuffers::RangedBuffers || length > MaxRangeLength)
            holdWhole(id, begin, length);
    }
    // The bytes of a range that no handle of a number and a length holds.
    void holdWhole(quint32 id, int begin, int length);
    quint32 id() const
    {
        return handle & Whole ? handle & ~Whole : handle & (CommandBuffers::RangedBuffers - 1);
    }
    static const char *emptyBytes() { return ""; }
    static bool sameBytes(const char *a, int aSize, const char *b, int bSize)
    {
        return aSize == bSize && (aSize == 0 || std::memcmp(a, b, size_t(aSize)) == 0);
    }

    quint32 handle = 0;
    quint32 begin = 0;
};
Q_DECLARE_TYPEINFO(CommandBytes, Q_MOVABLE_TYPE);

// Ranges of one byte array handed out by the thousand, as a walk does, without an atomic
// operation each: the references are taken in batches and those left over are given back when
// the source goes. A copy of a source shares the array and has taken nothing yet.
class CommandRanges {
public:
    CommandRanges() = default;
    // Ranges of bytes; the first batch is of expected references.
    explicit CommandRanges(const QByteArray &bytes, int expected = 0)
        : length(int(bytes.size())), batch(std::max(expected, MinBatch))
    {
        if (length > 0)
            id = CommandBuffers::add(bytes, 0, length, true);
    }
    CommandRanges(const CommandRanges &other) : id(other.id), length(other.length)
    {
        if (id)
            CommandBuffers::reference(id, 1);
    }
    CommandRanges &operator=(const CommandRanges &other)
    {
        if (this != &other) {
            CommandRanges copy(other);
            std::swap(id, copy.id);
            std::swap(length, copy.length);
            std::swap(taken, copy.taken);
            std::swap(batch, copy.batch);
        }
        return *this;
    }
    ~CommandRanges()
    {
        giveBack();
        if (id)
            CommandBuffers::release(id, 1);
    }

    // The part [pos, pos + n) of the array, cut to what it holds.
    CommandBytes range(int pos, int n)
    {
        pos = qBound(0, pos, length);
        n = qBound(0, n, length - pos);
        if (n == 0)
            return CommandBytes();
        if (taken == 0) {
            CommandBuffers::reference(id, batch);
            taken = batch;
            batch = MinBatch;
        }
        --taken;
        return CommandBytes(id, pos, n);
    }
    // The whole array.
    const char *constData() const { return id ? CommandBuffers::buffer(id).data : nullptr; }
    int size() const { return length; }

    // Gives the references not handed out back.
    void giveBack()
    {
        if (taken > 0)
            CommandBuffers::release(id, taken);
        taken = 0;
    }

private:
    static constexpr int MinBatch = 4096;
    quint32 id = 0;
    int length = 0;
    int taken = 0;
    int batch = MinBatch;
};
