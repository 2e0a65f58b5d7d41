#include "script/CommandBytes.h"

#include <mutex>
#include <utility>

namespace CommandBuffers {

std::atomic<Buffer *> blocks[BlockCount] = {};

namespace {

// Adding and freeing take turns; reading a buffer's bytes needs no lock, since a number is only
// read by someone who holds a reference to it.
std::mutex lock;
quint32 firstFree = 0;
quint32 nextUnused = 1;
int live = 0;

Buffer &unlockedBuffer(quint32 id)
{
    const int block = 31 - int(qCountLeadingZeroBits(id));
    Buffer *first = blocks[block].load(std::memory_order_relaxed);
    if (!first) {
        first = new Buffer[size_t(1) << block];
        blocks[block].store(first, std::memory_order_release);
    }
    return first[id - (quint32(1) << block)];
}

} // namespace

quint32 add(const QByteArray &bytes)
{
    const std::lock_guard<std::mutex> locked(lock);
    quint32 id = firstFree;
    if (id)
        firstFree = buffer(id).nextFree;
    else
        id = nextUnused++;
    Buffer &added = unlockedBuffer(id);
    added.bytes = bytes;
    added.data = added.bytes.constData();
    added.size = int(added.bytes.size());
    added.nextFree = 0;
    added.references.store(1, std::memory_order_relaxed);
    ++live;
    return id;
}

void freeBuffer(quint32 id)
{
    QByteArray gone;
    {
        const std::lock_guard<std::mutex> locked(lock);
        Buffer &freed = buffer(id);
        gone = std::exchange(freed.bytes, QByteArray());
        freed.data = nullptr;
        freed.size = 0;
        freed.nextFree = firstFree;
        firstFree = id;
        --live;
    }
    // The bytes go outside the lock: freeing a large script takes a while.
}

int liveBuffers()
{
    const std::lock_guard<std::mutex> locked(lock);
    return live;
}

} // namespace CommandBuffers
