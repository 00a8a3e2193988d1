#pragma once

#include <cstddef>
#include <cstdint>

// Text built in a caller's fixed buffer without allocating or locking, so a signal handler can use it.
// Text beyond the capacity is dropped; the buffer always holds a terminated string.
class CSignalSafeText {
public:
    CSignalSafeText(char* buffer, size_t capacity);

    CSignalSafeText& Append(const char* text);
    CSignalSafeText& Append(const char* text, size_t length);
    CSignalSafeText& AppendChar(char c);
    CSignalSafeText& AppendDecimal(int64_t value, int minDigits = 1);
    CSignalSafeText& AppendUnsigned(uint64_t value, int minDigits = 1);
    // Upper-case digits, no prefix, padded with zeros to minDigits.
    CSignalSafeText& AppendHex(uint64_t value, int minDigits = 1);

    void Clear();
    const char* Text() const { return m_buffer; }
    size_t Size() const { return m_size; }
    bool Truncated() const { return m_truncated; }

private:
    CSignalSafeText& AppendDigits(const char* digits, int count, int minDigits);

    char* m_buffer = nullptr;
    size_t m_capacity = 0;
    size_t m_size = 0;
    bool m_truncated = false;
};

// Writes the whole block with the raw system call, which no sanitizer intercepts (the crashed stack it
// copies holds poisoned bytes); EINTR retried.
// 0 on success, else the errno value; EFAULT when the block is not readable memory.
int WriteAllSignalSafe(int fd, const void* data, size_t size);

// Opens a file for writing, created anew, close-on-exec; -1 on failure with errno set.
// With createFolders, missing folders above the file are made first when the open finds none.
int OpenForWritingSignalSafe(const char* path, unsigned mode, bool createFolders);
void CloseSignalSafe(int fd);
