/*
 * Builds text and writes files without heap, locks or stdio, for use while a crash is being
 * handled. CSignalSafeText keeps a terminated string and its running size in the caller's buffer;
 * the number formatters build their digits in small local arrays, and everything ends in the
 * Append that takes a length, where the capacity is enforced. The file functions open, write whole
 * blocks and close, and report errors as errno values or through errno.
 */
#include "utilities/crash_handler/SignalSafeText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

constexpr size_t kMaxPathLength = PATH_MAX;

// Creates each missing folder above the file named by path.
void CreateParentFolders(const char* path)
{
    char folder[kMaxPathLength];
    size_t length = 0;
    // A path longer than the buffer is cut, so just the folders within the copied part are made.
    while (path[length] != '\0' && length + 1 < sizeof(folder)) {
        folder[length] = path[length];
        ++length;
    }
    folder[length] = '\0';
    // Starting at 1 skips the root slash. For /var/crash/dump.txt this makes /var, then
    // /var/crash; the file name has no slash after it and is left alone.
    for (size_t i = 1; i < length; ++i) {
        if (folder[i] != '/') {
            continue;
        }
        folder[i] = '\0';
        // The result is ignored: a folder that already exists fails here too, and a real failure
        // shows when the file is opened again.
        mkdir(folder, 0755);
        folder[i] = '/';
    }
}

}  // namespace

CSignalSafeText::CSignalSafeText(char* buffer, size_t capacity)
    : m_buffer(buffer)
    , m_capacity(capacity)
{
    Clear();
}

void CSignalSafeText::Clear()
{
    m_size = 0;
    m_truncated = false;
    if (m_capacity > 0) {
        m_buffer[0] = '\0';
    }
}

CSignalSafeText& CSignalSafeText::Append(const char* text)
{
    if (!text) {
        return *this;
    }
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return Append(text, length);
}

CSignalSafeText& CSignalSafeText::Append(const char* text, size_t length)
{
    if (m_capacity == 0) {
        m_truncated = m_truncated || length > 0;
        return *this;
    }
    // One byte is held back for the terminator: capacity 8 with size 5 leaves room for 2.
    const size_t room = m_capacity - 1 - m_size;
    const size_t taken = length < room ? length : room;
    for (size_t i = 0; i < taken; ++i) {
        m_buffer[m_size + i] = text[i];
    }
    m_size += taken;
    m_buffer[m_size] = '\0';
    // Once set, the mark stays until Clear, even if a later piece fits.
    m_truncated = m_truncated || taken < length;
    return *this;
}

CSignalSafeText& CSignalSafeText::AppendChar(char c)
{
    return Append(&c, 1);
}

CSignalSafeText& CSignalSafeText::AppendDigits(const char* digits, int count, int minDigits)
{
    for (int pad = count; pad < minDigits; ++pad) {
        AppendChar('0');
    }
    return Append(digits, static_cast<size_t>(count));
}

CSignalSafeText& CSignalSafeText::AppendUnsigned(uint64_t value, int minDigits)
{
    // Enough for the largest 64-bit value, 18446744073709551615, which has 20 digits.
    char reversed[20];
    int count = 0;
    // Zero still yields one digit because the test comes last. 305 is collected as 5, 0, 3 and
    // turned round below.
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char digits[20];
    for (int i = 0; i < count; ++i) {
        digits[i] = reversed[count - 1 - i];
    }
    return AppendDigits(digits, count, minDigits);
}

CSignalSafeText& CSignalSafeText::AppendDecimal(int64_t value, int minDigits)
{
    if (value < 0) {
        AppendChar('-');
        // Negating in unsigned arithmetic keeps INT64_MIN exact.
        return AppendUnsigned(0 - static_cast<uint64_t>(value), minDigits);
    }
    return AppendUnsigned(static_cast<uint64_t>(value), minDigits);
}

CSignalSafeText& CSignalSafeText::AppendHex(uint64_t value, int minDigits)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    char digits[16];
    int count = 0;
    for (int shift = 60; shift >= 0; shift -= 4) {
        const auto nibble = static_cast<unsigned>((value >> shift) & 0xF);
        // Skips leading zeros but keeps the last digit, so 0x1F gives 1F and 0 gives 0.
        if (count == 0 && nibble == 0 && shift != 0) {
            continue;
        }
        digits[count++] = kHexDigits[nibble];
    }
    return AppendDigits(digits, count, minDigits);
}

int WriteAllSignalSafe(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const long written = syscall(SYS_write, fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // Without this a write that takes nothing would be repeated forever.
        if (written == 0) {
            return EIO;
        }
        // A short write moves on: of 100 bytes with 60 written, the next turn sends the other 40.
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int OpenForWritingSignalSafe(const char* path, unsigned mode, bool createFolders)
{
    if (!path || path[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    int fd = open(path, kFlags, mode);
    if (fd < 0 && errno == ENOENT && createFolders) {
        CreateParentFolders(path);
        fd = open(path, kFlags, mode);
    }
    return fd;
}

void CloseSignalSafe(int fd)
{
    if (fd >= 0) {
        close(fd);
    }
}
