#include "script/CommandBytes.h"

#include <mutex>
#include <utility>

namespace CommandBuffers {

std::atomic<Buffer *> blocks[BlockCount] = {};

namespace {

// The numbers of one kind: those below RangedBuffers, or the others.
struct Numbers {
    quint32 firstFree;
    quint32 nextUnused;
    quint32 end;
};

// Adding and freeing take turns; reading a buffer's bytes needs no lock, since a number is only
// read by someone who holds a reference to it. The lock and what it guards fill a cache line of
// their own: every thread that adds or frees writes it, and a read-mostly static beside it (a
// codec, say) would be fetched again by every other thread after each write.
struct alignas(64) Pool {
    std::mutex lock;
    Numbers ranged{0, 1, RangedBuffers};
    Numbers other{0, RangedBuffers, NumbersEnd};
    int live = 0;
};
Pool pool;

Buffer &unlockedBuffer(quint32 id)
{
    const int block = 31 - int(qCountLeadingZeroBits(id | 1));
    Buffer *first = blocks[block].load(std::memory_order_relaxed);
    if (!first) {
        first = new Buffer[size_t(1) << block];
        blocks[block].store(first, std::memory_order_release);
    }
    return first[id - (quint32(1) << block)];
}

quint32 take(Numbers &numbers)
{
    const quint32 id = numbers.firstFree;
    if (id) {
        numbers.firstFree = buffer(id).nextFree;
        return id;
    }
    if (numbers.nextUnused == numbers.end)
        return 0;
    return numbers.nextUnused++;
}

} // namespace

quint32 add(const QByteArray &bytes, int begin, int size, bool asRanged)
{
    const std::lock_guard<std::mutex> locked(pool.lock);
    quint32 id = asRanged ? take(pool.ranged) : 0;
    if (!id)
        id = take(pool.other);
    if (!id)
        throw std::bad_alloc();
    Buffer &added = unlockedBuffer(id);
    added.bytes = bytes;
    added.data = added.bytes.constData() + begin;
    added.size = size;
    added.nextFree = 0;
    added.references.store(1, std::memory_order_relaxed);
    ++pool.live;
    return id;
}

void freeBuffer(quint32 id)
{
    QByteArray gone;
    {
        const std::lock_guard<std::mutex> locked(pool.lock);
        Buffer &freed = buffer(id);
        gone = std::exchange(freed.bytes, QByteArray());
        freed.data = nullptr;
        freed.size = 0;
        Numbers &numbers = id < RangedBuffers ? pool.ranged : pool.other;
        freed.nextFree = numbers.firstFree;
        numbers.firstFree = id;
        --pool.live;
    }
    // The bytes go outside the lock: freeing a large script takes a while.
}

int liveBuffers()
{
    const std::lock_guard<std::mutex> locked(pool.lock);
    return pool.live;
}

} // namespace CommandBuffers

void CommandBytes::holdWhole(quint32 id, int begin, int length)
{
    const CommandBuffers::Buffer &whole = CommandBuffers::buffer(id);
    if (begin + length == whole.size) {
        handle = Whole | id;
        return;
    }
    // A buffer of its own for the range, sharing the same array.
    handle = 0;
    quint32 own = 0;
    try {
        own = CommandBuffers::add(whole.bytes, int(whole.data - whole.bytes.constData()) + begin,
                                  length, false);
    } catch (...) {
        CommandBuffers::release(id, 1);
        throw;
    }
    CommandBuffers::release(id, 1);
    handle = Whole | own;
    this->begin = 0;
}
