// Response bodies marked gzip, as a picture host may send them: random bytes inflated whole by GunzipToBuffer and
// piece by piece as the client's reads cut them, and random bytes gzipped and inflated back. Whatever the bytes,
// the two inflations agree, the output limit holds, and what was packed comes back whole.

#include "utilities/MemoryBuffer2.h"
#include "utilities/Stream.h"
#include "utilities/httpclient/Gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "gunzip_fuzz: %s\n", what);
    std::abort();
}

// GunzipToBuffer over a memory stream of the bytes; the status, and the output in out.
int InflateWhole(const std::string& packed, std::string& out)
{
    auto* block = new uint8_t[packed.size() + 1];
    std::memcpy(block, packed.data(), packed.size());
    CMemoryStream input(block, static_cast<int>(packed.size()), 512);
    CMemoryBuffer2 output(0);
    const int status = GunzipToBuffer(input, output);
    out.clear();
    if (output.GetSize() > 0) {
        out.assign(static_cast<const char*>(output.GetData()), output.GetSize());
    }
    return status;
}

// One inflater fed the bytes in pieces of the given size. True when every piece was taken and the stream ended.
bool InflatePieces(const std::string& packed, size_t piece, size_t limit, std::string& out, CGzipInflater::Result& last)
{
    CGzipInflater inflater;
    if (inflater.Init(limit) != Z_OK) {
        Fail("the inflater does not set up");
    }
    out.clear();
    const auto sink = [&out](const unsigned char* data, size_t count) {
        out.append(reinterpret_cast<const char*>(data), count);
        return true;
    };
    last = CGzipInflater::Result::More;
    for (size_t at = 0; at < packed.size(); at += piece) {
        const size_t count = std::min(piece, packed.size() - at);
        last = inflater.Inflate(packed.data() + at, count, sink);
        if (last != CGzipInflater::Result::More && last != CGzipInflater::Result::Finished) {
            return false;
        }
    }
    return inflater.IsFinished();
}

std::string Gzip(const std::string& data, int level)
{
    z_stream stream {};
    if (deflateInit2(&stream, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        Fail("deflate does not set up");
    }
    std::string out(deflateBound(&stream, data.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        Fail("deflate does not finish");
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void CheckAgreement(const std::string& packed, size_t piece)
{
    std::string whole;
    const int status = InflateWhole(packed, whole);
    std::string pieces;
    CGzipInflater::Result last;
    const bool finished = InflatePieces(packed, piece, SIZE_MAX, pieces, last);
    if ((status == Z_OK) != finished) {
        Fail("whole and piecewise inflation disagree on success");
    }
    if (finished && whole != pieces) {
        Fail("whole and piecewise inflation give different bytes");
    }
    if (status != Z_OK && status != Z_DATA_ERROR) {
        Fail("an unexpected status");
    }
    // Any limit below the whole output is reported, never passed; at or above it nothing changes.
    if (finished) {
        const size_t limit = whole.size() / 2;
        std::string bounded;
        const bool boundedFinished = InflatePieces(packed, piece, limit, bounded, last);
        if (!whole.empty() && (boundedFinished || last != CGzipInflater::Result::TooLarge)) {
            Fail("output over the limit was not refused");
        }
        if (bounded.size() > limit) {
            Fail("the limit was passed");
        }
        if (!InflatePieces(packed, piece, whole.size(), bounded, last) || bounded != whole) {
            Fail("output at the limit was refused");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the read size and the compression level; the rest is the body.
    const size_t piece = 1 + data[0] % 97;
    const int level = data[0] % 10;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    CheckAgreement(body, piece);

    const std::string packed = Gzip(body, level);
    std::string back;
    if (InflateWhole(packed, back) != Z_OK || back != body) {
        Fail("a gzipped body does not come back whole");
    }
    CheckAgreement(packed, piece);
    // Two members one after the other are one body.
    if (InflateWhole(packed + Gzip("tail", 1), back) != Z_OK || back != body + "tail") {
        Fail("a second member is lost");
    }
    return 0;
}
