#pragma once

#include "utilities/ByteBuffer.h"
#include "utilities/TString.h"

#include <cstdint>
#include <cstdio>
#include <string>

// An abstract byte stream. Typed values are copied in memory order (little-endian here); texts are a
// 4-byte signed length followed by the bytes, without terminator.
class CStream {
public:
    // Status of the typed reads and writes.
    static constexpr int kOk = 0;
    static constexpr int kShort = 1;
    static constexpr int kTooLong = 2;
    // Longest text a stream reads or writes.
    static constexpr uint32_t kMaxTextLength = 0x100000;

    // Seek origins.
    static constexpr int kFromBeginning = 1;
    static constexpr int kFromEnd = 2;
    static constexpr int kFromCurrent = 3;

    virtual ~CStream() = default;

    virtual int GetLength() = 0;
    virtual int GetPosition() = 0;
    int GetRemaining() { return GetLength() - GetPosition(); }
    bool HasData() { return GetRemaining() != 0; }

    // Bytes moved; a count of 0 or below moves nothing.
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    virtual int Seek(int offset, int origin) = 0;

    // The target becomes "" when the read fails.
    int Read(CTString& text);
    // kShort when the stream ends early (the target is then unchanged), kTooLong when the stored length
    // exceeds kMaxTextLength (nothing more is read). An embedded zero byte ends the text.
    int Read(std::string& text);
    int Read(bool& value)
    {
        // Any byte but 0 is true; a bool never holds another bit pattern.
        unsigned char byte = 0;
        const int status = ReadValue(byte);
        if (status == kOk) {
            value = byte != 0;
        }
        return status;
    }
    int Read(char& value) { return ReadValue(value); }
    int Read(unsigned char& value) { return ReadValue(value); }
    int Read(int32_t& value) { return ReadValue(value); }
    int Read(uint32_t& value) { return ReadValue(value); }
    int Read(signed char& value) { return ReadValue(value); }
    int Read(int64_t& value) { return ReadValue(value); }
    int Read(uint64_t& value) { return ReadValue(value); }

    // Writes the text up to its first zero byte.
    int Write(const CTString& text);
    // kTooLong (nothing written) for a text over kMaxTextLength bytes.
    int Write(const std::string& text);
    int Write(bool value) { return WriteValue(value); }
    int Write(char value) { return WriteValue(value); }
    int Write(unsigned char value) { return WriteValue(value); }
    int Write(int32_t value) { return WriteValue(value); }
    int Write(uint32_t value) { return WriteValue(value); }
    int Write(signed char value) { return WriteValue(value); }
    int Write(int64_t value) { return WriteValue(value); }
    int Write(uint64_t value) { return WriteValue(value); }
    // A bare C string would silently pick the bool overload.
    int Write(const char* text) = delete;

private:
    template <typename T>
    int ReadValue(T& value)
    {
        T read{};
        if (Read(&read, static_cast<int>(sizeof(T))) != static_cast<int>(sizeof(T))) {
            return kShort;
        }
        value = read;
        return kOk;
    }
    template <typename T>
    int WriteValue(T value)
    {
        return Write(&value, static_cast<int>(sizeof(T))) == static_cast<int>(sizeof(T)) ? kOk : kShort;
    }
};

// A file opened with the C library. Modes: 0 "rb", 1 "wb", 2 "wb+", 3 "r+b", 4 "ab".
// Writes are buffered: a failure to store them may first show in Close's result.
class CFileStream : public CStream {
public:
    enum Mode { kRead = 0, kWrite = 1, kReadWriteNew = 2, kReadWrite = 3, kAppend = 4 };

    CFileStream() = default;
    // Opens at once; an unknown mode leaves the stream without a file.
    CFileStream(const std::string& path, int mode);
    ~CFileStream() override;
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    // False for an unknown mode, when the open fails, or when a file is already held.
    bool Open(const std::string& path, int mode);
    // fclose's result (non-zero when buffered bytes could not be stored), 0 when no file is held.
    int Close();
    bool IsOpen() const { return m_file != nullptr; }
    // True once a read or write failed; reaching the end of the file is no failure.
    bool HasError() const { return m_file && std::ferror(m_file) != 0; }

    int GetLength() override;
    int GetPosition() override;
    using CStream::Read;
    using CStream::Write;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    // fseek's result (0 = success); non-zero without seeking for an unknown origin or no file.
    int Seek(int offset, int origin) override;

private:
    FILE* m_file = nullptr;
};

// A growable block in memory; the capacity rises in whole multiples of the grow step.
class CMemoryStream : public CStream {
public:
    // Takes ownership of data, a new[] block of length bytes (may be null with length 0).
    CMemoryStream(void* data, int length, int growStep);

    int GetLength() override { return m_length; }
    int GetPosition() override { return m_position; }
    using CStream::Read;
    using CStream::Write;
    int Read(void* buffer, int count) override;
    // Writing beyond the length leaves zero bytes in between.
    int Write(const void* buffer, int count) override;
    // Returns the new position (for origin 1 the requested offset); the position never leaves 0..length,
    // except that origin 1 keeps a position beyond the length, where reads then give nothing.
    int Seek(int offset, int origin) override;

    // The storage; Detach its block to keep it past the stream.
    CByteBuffer& GetBuffer() { return m_buffer; }

private:
    CByteBuffer m_buffer;
    int m_growStep = 1;
    int m_length = 0;
    int m_position = 0;
};
