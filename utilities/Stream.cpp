/*
 * Stores and loads length-prefixed texts, and provides two byte stores to hold them: a C library
 * file and a growing block of memory. The text functions move their bytes through the virtual Read
 * and Write, so a text has the same layout in either store. Reading checks the stored length
 * before it allocates memory for the text. Both stores report how many bytes they moved, and the
 * text functions turn a count that falls short into a status.
 */
#include "utilities/Stream.h"

#include <climits>
#include <cstring>
#include <vector>

int CStream::Read(CTString& text)
{
    // The local string stays empty unless the whole text arrives and is assigned whatever the
    // status, which is how a failed read clears the target.
    std::string read;
    const int status = Read(read);
    text = read;
    return status;
}

int CStream::Read(std::string& text)
{
    int32_t length = 0;
    if (Read(&length, 4) != 4) {
        return kShort;
    }
    // The cast turns a negative length into a huge one (-1 becomes 0xFFFFFFFF), so this single
    // comparison refuses negative and oversized lengths alike.
    if (static_cast<uint32_t>(length) > kMaxTextLength) {
        return kTooLong;
    }
    // The extra zero byte ends the text for the assignment below. A length of 0 moves 0 bytes,
    // which matches, and gives an empty text.
    std::vector<char> bytes(static_cast<size_t>(length) + 1, '\0');
    if (Read(bytes.data(), length) != length) {
        return kShort;
    }
    text = bytes.data();
    return kOk;
}

int CStream::Write(const CTString& text)
{
    return Write(std::string(text.c_str()));
}

int CStream::Write(const std::string& text)
{
    if (text.size() > kMaxTextLength) {
        return kTooLong;
    }
    const int32_t length = static_cast<int32_t>(text.size());
    if (Write(&length, 4) != 4) {
        return kShort;
    }
    if (length > 0 && Write(text.data(), length) != length) {
        return kShort;
    }
    return kOk;
}

namespace {

const char* FopenMode(int mode)
{
    // "e": no child process inherits the file.
    switch (mode) {
    case CFileStream::kRead: return "rbe";
    case CFileStream::kWrite: return "wbe";
    case CFileStream::kReadWriteNew: return "wb+e";
    case CFileStream::kReadWrite: return "r+be";
    case CFileStream::kAppend: return "abe";
    default: return nullptr;
    }
}

// Callers sort out negative values first. Where long has 64 bits, a 3 GiB file is reported as
// INT_MAX.
int ClampToInt(long value)
{
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

CFileStream::CFileStream(const std::string& path, int mode)
{
    Open(path, mode);
}

CFileStream::~CFileStream()
{
    Close();
}

bool CFileStream::Open(const std::string& path, int mode)
{
    const char* fopenMode = FopenMode(mode);
    if (!fopenMode || m_file) {
        return false;
    }
    m_file = std::fopen(path.c_str(), fopenMode);
    return m_file != nullptr;
}

int CFileStream::Close()
{
    if (!m_file) {
        return 0;
    }
    const int result = std::fclose(m_file);
    // fclose gives up the FILE even when it reports an error, so the pointer is dropped either way
    // and the destructor cannot close it twice.
    m_file = nullptr;
    return result;
}

int CFileStream::GetLength()
{
    if (!m_file) {
        return 0;
    }
    // The length is found by seeking to the end; going back to the saved position keeps the next
    // read or write where it was.
    const long position = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    const long length = std::ftell(m_file);
    std::fseek(m_file, position, SEEK_SET);
    return length < 0 ? 0 : ClampToInt(length);
}

int CFileStream::GetPosition()
{
    if (!m_file) {
        return 0;
    }
    const long position = std::ftell(m_file);
    return position < 0 ? 0 : ClampToInt(position);
}

int CFileStream::Read(void* buffer, int count)
{
    if (!m_file || count <= 0) {
        return 0;
    }
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), m_file));
}

int CFileStream::Write(const void* buffer, int count)
{
    if (!m_file || count <= 0) {
        return 0;
    }
    return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(count), m_file));
}

int CFileStream::Seek(int offset, int origin)
{
    int whence = 0;
    switch (origin) {
    case kFromBeginning: whence = SEEK_SET; break;
    case kFromEnd: whence = SEEK_END; break;
    case kFromCurrent: whence = SEEK_CUR; break;
    default: return -1;
    }
    if (!m_file) {
        return -1;
    }
    return std::fseek(m_file, offset, whence);
}

// m_length is taken from m_buffer, which works because the class declares the buffer first. A grow
// step of 0 or below becomes 1, since Write divides by it.
CMemoryStream::CMemoryStream(void* data, int length, int growStep)
    : m_buffer(data, data && length > 0 ? static_cast<size_t>(length) : 0)
    , m_growStep(growStep > 0 ? growStep : 1)
    , m_length(static_cast<int>(m_buffer.GetSize()))
{
}

int CMemoryStream::Read(void* buffer, int count)
{
    if (count <= 0 || m_position >= m_length) {
        return 0;
    }
    const int n = count < m_length - m_position ? count : m_length - m_position;
    // The buffer refuses a range it does not hold (after a Detach, say).
    if (!m_buffer.Read(static_cast<size_t>(m_position), buffer, static_cast<size_t>(n), static_cast<size_t>(n))) {
        return 0;
    }
    m_position += n;
    return n;
}

int CMemoryStream::Write(const void* buffer, int count)
{
    // Compared by subtraction because m_position + count could overflow an int.
    if (count <= 0 || count > INT_MAX - m_position) {
        return 0;
    }
    const int end = m_position + count;
    const size_t capacity = m_buffer.GetSize();
    if (static_cast<size_t>(end) > capacity) {
        // Rounds the shortage up to whole grow steps: with capacity 100, step 64 and end 170, the
        // 70 missing bytes take two steps and the capacity becomes 228.
        const size_t needed = static_cast<size_t>(end) - capacity;
        const size_t step = static_cast<size_t>(m_growStep);
        m_buffer.Resize(capacity + (needed + step - 1) / step * step);
    }
    if (!m_buffer.Write(static_cast<size_t>(m_position), buffer, static_cast<size_t>(count))) {
        return 0;
    }
    if (end > m_length) {
        m_length = end;
    }
    m_position = end;
    return count;
}

int CMemoryStream::Seek(int offset, int origin)
{
    switch (origin) {
    case kFromBeginning:
        m_position = offset < 0 ? 0 : offset;
        return offset;
    case kFromEnd:
        // With length 10, an offset of -3 gives position 7, -20 gives 0 and +5 gives 10.
        m_position = offset <= 0 ? (offset < -m_length ? 0 : m_length + offset) : m_length;
        return m_position;
    case kFromCurrent: {
        // Summed in 64 bits so that a large offset cannot overflow before it is clamped.
        const long long target = static_cast<long long>(m_position) + offset;
        m_position = target > m_length ? m_length : (target < 0 ? 0 : static_cast<int>(target));
        return m_position;
    }
    default:
        return -1;
    }
}
