/*
 * Compresses files with GzipFile and checks the result by unpacking it again, then checks that
 * failing streams are reported. CompressThroughFiles carries text through real files, because
 * GzipFile works on open FILE streams and leaves closing them to the caller.
 */
#include "utilities/log_manager/Log_Manager.h"

#include "LogTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using testing_support::TempDir;

// Returns the compressed bytes and hands GzipFile's return value out through result.
std::string CompressThroughFiles(const TempDir& dir, const std::string& plain, int chunkDelayMs, int chunksPerPause,
                                 int* result)
{
    const std::string plainPath = dir.Write("in.txt", plain);
    const std::string gzipPath = dir.Str() + "out.gz";
    FILE* input = std::fopen(plainPath.c_str(), "rb");
    FILE* output = std::fopen(gzipPath.c_str(), "wb");
    *result = GzipFile(input, output, 9, chunkDelayMs, chunksPerPause);
    std::fclose(input);
    // Closing flushes what stdio still buffers; reading the file back before this could give a cut
    // stream.
    std::fclose(output);
    return dir.Read("out.gz");
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated and both large
// cases compress equal input of 3 * 16384 + 1000 = 50152 bytes.
std::string RandomBytes(size_t count)
{
    std::mt19937 generator(7);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator());
    }
    return bytes;
}

TEST(GzipFile, RoundTripsThroughAValidGzipStream)
{
    struct Case {
        const char* name;
        std::string plain;
        int chunksPerPause;
    };
    // Random bytes do not shrink, so the 16384-byte output buffer fills and must be drained more than once.
    const Case cases[] = {
        {"empty file", "", 0},
        {"one line", "2024-05-14 08:09:10 | Info | thread=1 | a.cpp:1 | hello\n", 0},
        {"several chunks with pauses", RandomBytes(3 * 16384 + 1000), 1},
        {"several chunks without pauses", RandomBytes(3 * 16384 + 1000), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Starts at a value other than 0, the one that means success.
        int result = 1;
        const std::string compressed = CompressThroughFiles(dir, c.plain, 0, c.chunksPerPause, &result);
        EXPECT_EQ(result, 0);
        ASSERT_GE(compressed.size(), 2u);
        // 0x1f 0x8b is the signature that opens a gzip stream. An empty input must yield it too,
        // as it still becomes a complete stream.
        EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x1f);
        EXPECT_EQ(static_cast<unsigned char>(compressed[1]), 0x8b);
        EXPECT_EQ(log_test::Gunzip(compressed), c.plain);
    }
}

TEST(GzipFile, ReportsReadAndWriteErrors)
{
    TempDir dir;
    const std::string plainPath = dir.Write("in.txt", "some text\n");

    // A folder opens for reading here but every read of it fails.
    FILE* folder = std::fopen(dir.Path().c_str(), "rb");
    ASSERT_NE(folder, nullptr);
    FILE* output = std::fopen((dir.Str() + "a.gz").c_str(), "wb");
    EXPECT_EQ(GzipFile(folder, output, 9, 0, 0), -1);
    std::fclose(folder);
    std::fclose(output);

    FILE* input = std::fopen(plainPath.c_str(), "rb");
    // The input is readable this time, so the -1 has to come from writing to a stream opened for
    // reading.
    FILE* readOnly = std::fopen(plainPath.c_str(), "rb");
    EXPECT_EQ(GzipFile(input, readOnly, 9, 0, 0), -1);
    std::fclose(input);
    std::fclose(readOnly);
}

}  // namespace
