#pragma once

#include "utilities/Stream.h"

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVIOContext;

// An FFmpeg input read from an already open CStream through custom read and seek functions, for the
// decoder and the probe alike. The stream stays with the caller and must outlive this object.
class CStreamInput {
public:
    explicit CStreamInput(CStream& stream);
    // Closes the input and frees the I/O context.
    ~CStreamInput();
    CStreamInput(const CStreamInput&) = delete;
    CStreamInput& operator=(const CStreamInput&) = delete;

    // Opens the input (no format hint, no options); FFmpeg's result, 0 on success.
    int Open();
    // Null until Open succeeds.
    AVFormatContext* GetFormatContext() const { return m_format; }

    // FFmpeg's text for an error code.
    static std::string ErrorText(int code);

private:
    static int ReadPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekStream(void* opaque, int64_t offset, int whence);

    CStream& m_stream;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
};
