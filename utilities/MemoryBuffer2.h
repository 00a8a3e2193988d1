#pragma once

#include <cstddef>

// A block grown by reallocation whose copies clamp to the block instead of refusing. The unit of
// socket input and output and of message bodies; handed between threads through ring queues.
class CMemoryBuffer2 {
public:
    // size bytes, not initialised; an allocation failure leaves an empty buffer.
    explicit CMemoryBuffer2(size_t size);
    ~CMemoryBuffer2();
    CMemoryBuffer2(const CMemoryBuffer2&) = delete;
    CMemoryBuffer2& operator=(const CMemoryBuffer2&) = delete;

    // Copies min(count, dstCapacity, size - offset) bytes from offset; 0 when offset lies beyond the block.
    size_t Read(size_t offset, void* dst, size_t dstCapacity, size_t count) const;
    // Copies min(count, size - offset) bytes to offset; 0 when offset lies beyond the block.
    size_t Write(size_t offset, const void* src, size_t count);

    // Exactly size bytes, keeping the content up to the smaller size. When the allocation fails the
    // old block and size stay, so a following Write copies fewer bytes than asked.
    void Resize(size_t size);

    void* GetData() { return m_data; }
    const void* GetData() const { return m_data; }
    size_t GetSize() const { return m_size; }
    // data + offset; null when offset lies beyond the block.
    void* GetPointer(size_t offset);

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};
