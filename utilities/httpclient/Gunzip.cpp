/*
 * Inflates gzip data with zlib, either piece by piece through CGzipInflater or from a stream into
 * a buffer in one call. Init must succeed before Inflate does any work. Inflate passes each piece
 * through a fixed area on the stack and hands the output to the sink, while the zlib state kept
 * between calls lets a piece end anywhere in the stream. GunzipToBuffer drives the same class with
 * a sink that appends to the buffer, and judges success by whether the stream had ended when the
 * input ran out.
 */
#include "utilities/httpclient/Gunzip.h"

#include "utilities/MemoryBuffer2.h"
#include "utilities/Stream.h"

#include <zlib.h>

#include <cstdint>

namespace {

constexpr int kGzipWindowBits = 31;
constexpr size_t kAreaBytes = 16384;

// Appends with Resize + Write; false when the buffer could not grow to hold the bytes.
bool Append(CMemoryBuffer2& output, const unsigned char* data, size_t count)
{
    const size_t oldSize = output.GetSize();
    output.Resize(oldSize + count);
    return output.Write(oldSize, data, count) == count;
}

}  // namespace

struct CGzipInflater::State {
    z_stream stream{};
    // True while inflateEnd is still owed for the stream.
    bool initialised = false;
};

CGzipInflater::CGzipInflater() : m_state(std::make_unique<State>()) {}

CGzipInflater::~CGzipInflater()
{
    if (m_state->initialised) {
        inflateEnd(&m_state->stream);
    }
}

int CGzipInflater::Init(size_t maxOutput)
{
    if (m_state->initialised) {
        // Frees what zlib holds for the earlier stream before its record is overwritten, so Init
        // can be called again to start afresh.
        inflateEnd(&m_state->stream);
        m_state->initialised = false;
    }
    m_state->stream = z_stream{};
    m_finished = false;
    m_maxOutput = maxOutput;
    m_produced = 0;
    const int result = inflateInit2(&m_state->stream, kGzipWindowBits);
    m_state->initialised = result == Z_OK;
    return result;
}

CGzipInflater::Result CGzipInflater::Inflate(const void* data, size_t length, const Sink& sink)
{
    if (!m_state->initialised) {
        return Result::Corrupt;
    }
    z_stream& stream = m_state->stream;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = static_cast<uInt>(length);
    unsigned char area[kAreaBytes];
    for (;;) {
        if (m_finished && stream.avail_in > 0) {
            // Another gzip member follows the one that ended.
            inflateReset(&stream);
            m_finished = false;
        }
        stream.next_out = area;
        stream.avail_out = kAreaBytes;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = kAreaBytes - stream.avail_out;
        if (produced > 0) {
            // Compares with what is left of the limit, so no sum can overflow: with limit 100 and
            // 90 produced, 11 more bytes are refused before the sink sees them.
            if (produced > m_maxOutput - m_produced) {
                return Result::TooLarge;
            }
            m_produced += produced;
            if (!sink(area, produced)) {
                return Result::OutOfMemory;
            }
        }
        switch (status) {
        case Z_STREAM_END:
            m_finished = true;
            break;
        case Z_OK:
            break;
        case Z_BUF_ERROR:
            // No progress possible: every byte of the piece has been taken and nothing more is pending.
            return Result::More;
        case Z_MEM_ERROR:
            return Result::OutOfMemory;
        default:
            return Result::Corrupt;
        }
        // A completely filled area may mean that more output is pending, so the loop goes on even
        // when the input is used up.
        if (stream.avail_in == 0 && stream.avail_out != 0) {
            return m_finished ? Result::Finished : Result::More;
        }
    }
}

int GunzipToBuffer(CStream& input, CMemoryBuffer2& output)
{
    CGzipInflater inflater;
    // The inflater sets no practical limit here; the buffer's own growth is what can stop the
    // output.
    const int setup = inflater.Init(SIZE_MAX);
    if (setup != Z_OK) {
        return setup;
    }
    output.Resize(0);
    unsigned char chunk[kAreaBytes];
    while (input.HasData()) {
        const int count = input.Read(chunk, static_cast<int>(sizeof(chunk)));
        if (count <= 0) {
            break;
        }
        const auto append = [&output](const unsigned char* data, size_t produced) {
            return Append(output, data, produced);
        };
        switch (inflater.Inflate(chunk, static_cast<size_t>(count), append)) {
        case CGzipInflater::Result::More:
        case CGzipInflater::Result::Finished:
            break;
        case CGzipInflater::Result::OutOfMemory:
        case CGzipInflater::Result::TooLarge:
            return Z_MEM_ERROR;
        case CGzipInflater::Result::Corrupt:
            return Z_DATA_ERROR;
        }
    }
    // Input that is empty or stops before the trailer leaves the stream unfinished and counts as
    // bad data.
    return inflater.IsFinished() ? Z_OK : Z_DATA_ERROR;
}
