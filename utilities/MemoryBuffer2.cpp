/*
 * Keeps a resizable heap block and copies bytes in and out, clamped to its size. The constructor
 * and later size changes go through Resize, which may move the block, so pointers from GetData or
 * GetPointer must be fetched again afterwards.
 */
#include "utilities/MemoryBuffer2.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

CMemoryBuffer2::CMemoryBuffer2(size_t size)
{
    Resize(size);
}

CMemoryBuffer2::~CMemoryBuffer2()
{
    std::free(m_data);
}

size_t CMemoryBuffer2::Read(size_t offset, void* dst, size_t dstCapacity, size_t count) const
{
    if (offset > m_size) {
        return 0;
    }
    // The check above keeps m_size - offset from wrapping.
    const size_t n = std::min({count, dstCapacity, m_size - offset});
    if (n) {
        std::memcpy(dst, static_cast<const uint8_t*>(m_data) + offset, n);
    }
    return n;
}

size_t CMemoryBuffer2::Write(size_t offset, const void* src, size_t count)
{
    if (offset > m_size) {
        return 0;
    }
    const size_t n = std::min(count, m_size - offset);
    if (n) {
        std::memcpy(static_cast<uint8_t*>(m_data) + offset, src, n);
    }
    return n;
}

void CMemoryBuffer2::Resize(size_t size)
{
    // Handled apart because realloc with size 0 varies between platforms.
    if (size == 0) {
        std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        return;
    }
    void* data = std::realloc(m_data, size);
    if (!data) {
        return;
    }
    m_data = data;
    m_size = size;
}

void* CMemoryBuffer2::GetPointer(size_t offset)
{
    if (offset > m_size || !m_data) {
        return nullptr;
    }
    return static_cast<uint8_t*>(m_data) + offset;
}
