#pragma once

#include <QByteArray>

#include <sys/mman.h>

#include <cstddef>

// Bytes of a large file without the memory: a private anonymous mapping reads as zeros, and its
// pages take memory only once they are written, which nothing here does. Tests and fuzz targets
// use it to reach the sizes near the limits of the reader's arithmetic; a read that passes them
// must fail before it touches more than a page.
class VirtualBytes {
public:
    explicit VirtualBytes(qsizetype size) : length(size)
    {
        void *mapped = mmap(nullptr, size_t(size), PROT_READ,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped != MAP_FAILED) {
            start = static_cast<const char *>(mapped);
            bytes = QByteArray::fromRawData(start, int(size));
        }
    }
    ~VirtualBytes()
    {
        bytes = QByteArray();
        if (start)
            munmap(const_cast<char *>(start), size_t(length));
    }
    VirtualBytes(const VirtualBytes &) = delete;
    VirtualBytes &operator=(const VirtualBytes &) = delete;

    // False where the system gave no such mapping (an address space limit).
    bool isValid() const { return start != nullptr; }
    const QByteArray &data() const { return bytes; }

private:
    qsizetype length;
    const char *start = nullptr;
    QByteArray bytes;
};
