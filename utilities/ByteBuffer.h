#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// A fixed-size owned block (from new[]). Copies in and out refuse out-of-range offsets instead of
// clamping them. The storage of CMemoryStream and of "BLOB" values.
class CByteBuffer {
public:
    // size bytes, zeroed; no block for 0.
    explicit CByteBuffer(size_t size = 0)
        : m_data(size ? new uint8_t[size]() : nullptr)
        , m_size(size)
    {
    }
    // Takes over a block allocated with new[] of size bytes.
    CByteBuffer(void* data, size_t size)
        : m_data(static_cast<uint8_t*>(data))
        , m_size(data ? size : 0)
    {
    }
    ~CByteBuffer() { delete[] m_data; }
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    // False when count is 0, count exceeds dstCapacity, or the range leaves the block.
    bool Read(size_t offset, void* dst, size_t dstCapacity, size_t count) const
    {
        if (count == 0 || count > dstCapacity || !InRange(offset, count)) {
            return false;
        }
        std::memcpy(dst, m_data + offset, count);
        return true;
    }

    // False when count is 0 or the range leaves the block.
    bool Write(size_t offset, const void* src, size_t count)
    {
        if (count == 0 || !InRange(offset, count)) {
            return false;
        }
        std::memcpy(m_data + offset, src, count);
        return true;
    }

    // A new block of size bytes holding the old bytes up to the smaller size; new bytes are zero.
    void Resize(size_t size)
    {
        uint8_t* data = size ? new uint8_t[size]() : nullptr;
        if (m_data && data) {
            std::memcpy(data, m_data, std::min(m_size, size));
        }
        delete[] m_data;
        m_data = data;
        m_size = size;
    }

    CByteBuffer* Clone() const
    {
        auto* copy = new CByteBuffer(m_size);
        if (m_size) {
            std::memcpy(copy->m_data, m_data, m_size);
        }
        return copy;
    }

    // Hands the block (from new[]) to the caller and leaves this buffer empty.
    uint8_t* Detach()
    {
        m_size = 0;
        return std::exchange(m_data, nullptr);
    }

    uint8_t* GetData() { return m_data; }
    const uint8_t* GetData() const { return m_data; }
    size_t GetSize() const { return m_size; }

private:
    bool InRange(size_t offset, size_t count) const { return count <= m_size && offset <= m_size - count; }

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};
