#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class CMemoryBuffer2;
class CStream;

// One gzip stream inflated piece by piece as its bytes arrive, so a body split across reads or chunks
// comes out whole.
class CGzipInflater {
public:
    enum class Result {
        More,        // the piece was taken; the stream has not ended yet
        Finished,    // the stream's trailer has been read
        Corrupt,     // not gzip, a bad checksum, or bytes after the end
        TooLarge,    // the output would pass the limit
        OutOfMemory, // the sink could not store the output
    };
    // Takes each run of inflated bytes; false when it cannot store them.
    using Sink = std::function<bool(const unsigned char* data, size_t count)>;

    CGzipInflater();
    ~CGzipInflater();
    CGzipInflater(const CGzipInflater&) = delete;
    CGzipInflater& operator=(const CGzipInflater&) = delete;

    // zlib's set-up code (0 when ready). Window bits 31: the gzip wrapper only. The whole stream may
    // inflate to at most maxOutput bytes.
    int Init(size_t maxOutput);
    // Inflates one more piece into the sink.
    Result Inflate(const void* data, size_t length, const Sink& sink);
    bool IsFinished() const { return m_finished; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    size_t m_maxOutput = 0;
    size_t m_produced = 0;
    bool m_finished = false;
};

// Inflates the rest of input, a whole gzip stream, into output (resized to the bytes produced).
// 0 on success; zlib's set-up code when it fails; -3 for input that is not a whole gzip stream;
// -4 when output cannot grow.
int GunzipToBuffer(CStream& input, CMemoryBuffer2& output);
