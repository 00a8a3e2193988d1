/*
 * Pins the byte format and status rules that the streams share, then the memory blocks. Raw Read
 * and Write return a byte count, while the typed and text forms return kOk, kShort or kTooLong.
 * Both directions move one common position, so a round trip has to seek back before it reads. The
 * block tests contrast two policies: CByteBuffer refuses a copy that does not fit, and
 * CMemoryBuffer2 cuts it down to what fits.
 */
#include "utilities/ByteBuffer.h"
#include "utilities/MemoryBuffer2.h"
#include "utilities/Stream.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A memory stream over a copy of the given bytes, positioned at the start.
CMemoryStream* MakeStream(const std::string& bytes, int growStep = 16)
{
    // The array is handed over to the stream and not deleted here. Detach is the way to take it
    // back, as the detach test shows.
    auto* data = new uint8_t[bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    // The caller owns the stream; the tests hold it in a unique_ptr.
    return new CMemoryStream(data, static_cast<int>(bytes.size()), growStep);
}

std::string Contents(CMemoryStream& stream)
{
    // Uses the content length and not the block size, because the block grows in whole steps and
    // can be larger than what was written.
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer().GetData()),
                       static_cast<size_t>(stream.GetLength()));
}

std::string LengthPrefix(int32_t length)
{
    // Copies the integer as it lies in memory, which is also how the stream stores it, so a
    // negative length can be built as well.
    return std::string(reinterpret_cast<const char*>(&length), 4);
}

TEST(StreamTest, TextIsLengthPrefixedAndRoundTrips)
{
    CMemoryStream stream(nullptr, 0, 16);
    EXPECT_EQ(stream.Write(std::string("abc")), CStream::kOk);
    // Four length bytes and three letters. The explicit 7 keeps the zero bytes, and the split
    // literal stops the last hex escape from swallowing the "a".
    EXPECT_EQ(Contents(stream), std::string("\x03\x00\x00\x00" "abc", 7));

    stream.Seek(0, CStream::kFromBeginning);
    std::string text;
    EXPECT_EQ(stream.Read(text), CStream::kOk);
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(stream.HasData());

    // The empty text is a zero length and nothing else.
    CMemoryStream empty(nullptr, 0, 16);
    EXPECT_EQ(empty.Write(std::string()), CStream::kOk);
    EXPECT_EQ(Contents(empty), std::string(4, '\0'));
}

TEST(StreamTest, TextReadStatusesByStoredLength)
{
    // The position after the read shows how far it got. A refused length stops right after the
    // prefix, at 4. A short body is still consumed, so "ab" leaves 4 + 2 = 6. A length of exactly
    // 0x100000 passes the limit and fails only for want of bytes, at 4 + 1 = 5. With an embedded
    // zero all three bytes are consumed, but the text ends at the zero.
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        int positionAfter;
        std::string text;  // target starts as "keep"
    };
    const Case cases[] = {
        {"over the limit", LengthPrefix(0x00100001) + "abc", CStream::kTooLong, 4, "keep"},
        {"negative", LengthPrefix(-1) + "abc", CStream::kTooLong, 4, "keep"},
        {"short prefix", std::string("\x03\x00", 2), CStream::kShort, 2, "keep"},
        {"short body", LengthPrefix(5) + "ab", CStream::kShort, 6, "keep"},
        {"embedded zero", LengthPrefix(3) + std::string("a\0b", 3), CStream::kOk, 7, "a"},
        {"exactly the limit but short", LengthPrefix(0x100000) + "x", CStream::kShort, 5, "keep"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMemoryStream> stream(MakeStream(c.bytes));
        // Set afresh for each case, so that a failed read which touched its target would show.
        std::string text = "keep";
        EXPECT_EQ(stream->Read(text), c.status) << c.name;
        EXPECT_EQ(stream->GetPosition(), c.positionAfter) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(StreamTest, TextReadIntoCTStringEmptiesTargetOnFailure)
{
    // With no bytes at all even the prefix is short. The std::string form above keeps its old text
    // on failure, while this form clears it.
    std::unique_ptr<CMemoryStream> stream(MakeStream(""));
    CTString text("old");
    EXPECT_EQ(stream->Read(text), CStream::kShort);
    EXPECT_EQ(text, "");
}

TEST(StreamTest, TextWriteLimitsAndZeroTermination)
{
    CMemoryStream stream(nullptr, 0, 16);
    // One byte above the limit of 0x100000. The check comes before any output, so not even a
    // prefix is left in the stream.
    EXPECT_EQ(stream.Write(std::string(0x100001, 'x')), CStream::kTooLong);
    EXPECT_EQ(stream.GetLength(), 0);

    // Only the part before the zero is stored: a length of 1 and one letter, five bytes in all.
    EXPECT_EQ(stream.Write(CTString(std::string("a\0b", 3))), CStream::kOk);
    EXPECT_EQ(Contents(stream), std::string("\x01\x00\x00\x00" "a", 5));
}

TEST(StreamTest, TypedValuesRoundTripInMemoryOrder)
{
    // A step of 4 makes the block grow several times during the writes, and the int32 at offset 3
    // crosses the first boundary.
    CMemoryStream stream(nullptr, 0, 4);
    EXPECT_EQ(stream.Write(true), CStream::kOk);
    EXPECT_EQ(stream.Write('c'), CStream::kOk);
    EXPECT_EQ(stream.Write(static_cast<unsigned char>(0xFE)), CStream::kOk);
    EXPECT_EQ(stream.Write(int32_t{0x01020304}), CStream::kOk);
    EXPECT_EQ(stream.Write(uint32_t{0xFFFFFFFF}), CStream::kOk);
    EXPECT_EQ(stream.Write(static_cast<signed char>(-2)), CStream::kOk);
    EXPECT_EQ(stream.Write(int64_t{-5}), CStream::kOk);
    EXPECT_EQ(stream.Write(uint64_t{0x1122334455667788}), CStream::kOk);
    // The sum, 28, leaves no room for padding or type marks. A reader has to ask for the same
    // types in the same order.
    ASSERT_EQ(stream.GetLength(), 1 + 1 + 1 + 4 + 4 + 1 + 8 + 8);
    // Offset 3 lies just after the three one-byte values. The lowest byte comes first because the
    // value is stored in the memory order of a little-endian machine.
    EXPECT_EQ(Contents(stream).substr(3, 4), std::string("\x04\x03\x02\x01", 4));

    stream.Seek(0, CStream::kFromBeginning);
    bool b = false;
    char c = 0;
    unsigned char uc = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    signed char sc = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    EXPECT_EQ(stream.Read(b), CStream::kOk);
    EXPECT_EQ(stream.Read(c), CStream::kOk);
    EXPECT_EQ(stream.Read(uc), CStream::kOk);
    EXPECT_EQ(stream.Read(i32), CStream::kOk);
    EXPECT_EQ(stream.Read(u32), CStream::kOk);
    EXPECT_EQ(stream.Read(sc), CStream::kOk);
    EXPECT_EQ(stream.Read(i64), CStream::kOk);
    EXPECT_EQ(stream.Read(u64), CStream::kOk);
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(uc, 0xFE);
    EXPECT_EQ(i32, 0x01020304);
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    EXPECT_EQ(sc, -2);
    EXPECT_EQ(i64, -5);
    EXPECT_EQ(u64, 0x1122334455667788u);

    // Past the end: short, value untouched.
    EXPECT_EQ(stream.Read(i32), CStream::kShort);
    // The four bytes were not there, so the variable still holds the value from the earlier read.
    EXPECT_EQ(i32, 0x01020304);
}

TEST(StreamTest, BoolReadAcceptsAnyNonZeroByte)
{
    std::unique_ptr<CMemoryStream> stream(MakeStream(std::string("\x00\x07", 2)));
    // Starts as true so that the zero byte has to change it. The 7 that follows is not 1 and still
    // reads as true.
    bool value = true;
    EXPECT_EQ(stream->Read(value), CStream::kOk);
    EXPECT_FALSE(value);
    EXPECT_EQ(stream->Read(value), CStream::kOk);
    EXPECT_TRUE(value);
}

TEST(MemoryStreamTest, SeekClampsToTheContent)
{
    std::unique_ptr<CMemoryStream> stream(MakeStream("0123456789"));
    struct Step {
        int offset;
        int origin;
        int position;
    };
    // The order of the rows matters, because a move from the current position builds on the row
    // before: 10 - 4 = 6, then 6 + 20 is held at the length of 10. Results below zero are held at
    // 0.
    const Step steps[] = {
        {-3, CStream::kFromEnd, 7},       {4, CStream::kFromEnd, 10},      {-4, CStream::kFromCurrent, 6},
        {20, CStream::kFromCurrent, 10},  {-5, CStream::kFromBeginning, 0}, {3, CStream::kFromBeginning, 3},
        {-20, CStream::kFromCurrent, 0},  {-20, CStream::kFromEnd, 0},
    };
    for (const Step& s : steps) {
        stream->Seek(s.offset, s.origin);
        EXPECT_EQ(stream->GetPosition(), s.position) << s.offset << " from " << s.origin;
    }
    stream->Seek(5, CStream::kFromBeginning);
    // An unknown origin is reported with a non-zero result and leaves the position alone.
    EXPECT_NE(stream->Seek(1, 9), 0);
    EXPECT_EQ(stream->GetPosition(), 5);

    char buffer[8] = {};
    stream->Seek(7, CStream::kFromBeginning);
    // Only three of the ten bytes remain after position 7, so the count returned is smaller than
    // the one asked for.
    EXPECT_EQ(stream->Read(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(stream->Read(buffer, 8), 0);
    // A negative count moves nothing and returns 0, in both directions.
    EXPECT_EQ(stream->Read(buffer, -1), 0);
    EXPECT_EQ(stream->Write(buffer, -1), 0);

    // A position set beyond the content reads nothing.
    stream->Seek(50, CStream::kFromBeginning);
    EXPECT_EQ(stream->Read(buffer, 8), 0);
}

TEST(MemoryStreamTest, GrowsInWholeStepsAndZeroFillsGaps)
{
    CMemoryStream stream(new uint8_t[512](), 512, 512);
    std::vector<char> bytes(1500, 'x');
    stream.Seek(0, CStream::kFromBeginning);
    EXPECT_EQ(stream.Write(bytes.data(), 1500), 1500);
    // 1500 bytes need three steps of 512, so the block is 1536 bytes while the length stays at
    // 1500.
    EXPECT_EQ(stream.GetBuffer().GetSize(), 1536u);
    EXPECT_EQ(stream.GetLength(), 1500);

    CMemoryStream gap(nullptr, 0, 8);
    // From the beginning, a target past the content is not pulled back. The write then starts at
    // 5, bytes 0 to 4 become zero, and the length is 5 + 2 = 7.
    gap.Seek(5, CStream::kFromBeginning);
    EXPECT_EQ(gap.Write("ab", 2), 2);
    EXPECT_EQ(gap.GetLength(), 7);
    EXPECT_EQ(gap.GetPosition(), 7);
    EXPECT_EQ(Contents(gap), std::string("\0\0\0\0\0ab", 7));
}

TEST(MemoryStreamTest, DetachedBufferIsKeptAndReadsStaySafe)
{
    auto* data = new uint8_t[4]{1, 2, 3, 4};
    uint8_t* kept = nullptr;
    {
        CMemoryStream stream(data, 4, 4);
        // From here the test owns the array. The stream still exists but has no block to read
        // from, so the read below gives 0 instead of following a stale pointer.
        kept = stream.GetBuffer().Detach();
        char buffer[4] = {};
        EXPECT_EQ(stream.Read(buffer, 4), 0);
    }
    // Checked after the stream has been destroyed: a destructor that still held the array would
    // have freed it by now.
    EXPECT_EQ(kept, data);
    EXPECT_EQ(kept[3], 4);
    delete[] kept;
}

class FileStreamTest : public ::testing::Test {
protected:
    testing_support::TempDir m_dir;
};

TEST_F(FileStreamTest, UnknownModeHoldsNoFile)
{
    const std::string path = m_dir.Write("a.bin", "abc");
    // No file is held for mode 5, although the path exists. The calls below show how a stream
    // without a file answers: Close succeeds, Read gives 0 bytes and Seek reports an error.
    CFileStream stream(path, 5);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(stream.Open(path, 5));
    EXPECT_FALSE(stream.Open(m_dir.Str() + "missing.bin", CFileStream::kRead));
    EXPECT_EQ(stream.Close(), 0);
    char c = 0;
    EXPECT_EQ(stream.Read(&c, 1), 0);
    EXPECT_NE(stream.Seek(0, CStream::kFromBeginning), 0);
}

TEST_F(FileStreamTest, WritesReadsAndSeeks)
{
    const std::string path = m_dir.Str() + "data.bin";
    {
        CFileStream out(path, CFileStream::kWrite);
        ASSERT_TRUE(out.IsOpen());
        // A stream that is already open refuses a second Open and keeps its file, as the writes
        // below show.
        EXPECT_FALSE(out.Open(path, CFileStream::kWrite));
        EXPECT_EQ(out.Write(std::string("hello")), CStream::kOk);
        EXPECT_EQ(out.Write(int32_t{77}), CStream::kOk);
        EXPECT_EQ(out.Close(), 0);
    }
    {
        CFileStream append(path, CFileStream::kAppend);
        // Close is not called here. The length checked below includes this byte, so the destructor
        // has to get it to the file.
        EXPECT_EQ(append.Write("!", 1), 1);
    }
    CFileStream in(path, CFileStream::kRead);
    ASSERT_TRUE(in.IsOpen());
    // Prefix, "hello", the int32 and the appended byte: 14 in all.
    EXPECT_EQ(in.GetLength(), 4 + 5 + 4 + 1);
    EXPECT_EQ(in.GetPosition(), 0);

    CTString text;
    int32_t number = 0;
    EXPECT_EQ(in.Read(text), CStream::kOk);
    // Asking for the length in mid-file must not move the position, which stays at 4 + 5 = 9 for
    // the next read.
    EXPECT_EQ(in.GetLength(), 14);
    EXPECT_EQ(in.GetPosition(), 9);
    EXPECT_EQ(in.Read(number), CStream::kOk);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(number, 77);
    EXPECT_EQ(in.GetRemaining(), 1);

    EXPECT_EQ(in.Seek(-1, CStream::kFromEnd), 0);
    char c = 0;
    EXPECT_EQ(in.Read(&c, 1), 1);
    EXPECT_EQ(c, '!');
    EXPECT_FALSE(in.HasData());
    // Offset 4 is the "h" after the prefix, and one further is the "e" that is read next.
    EXPECT_EQ(in.Seek(4, CStream::kFromBeginning), 0);
    EXPECT_EQ(in.Seek(1, CStream::kFromCurrent), 0);
    EXPECT_EQ(in.Read(&c, 1), 1);
    EXPECT_EQ(c, 'e');
    // Origin 0 is none of the three accepted origins.
    EXPECT_NE(in.Seek(0, 0), 0);

    // Read-only: writes report that nothing was stored.
    EXPECT_EQ(in.Write(int32_t{1}), CStream::kShort);
    EXPECT_EQ(in.Write(std::string("x")), CStream::kShort);
}

TEST_F(FileStreamTest, UpdateModesKeepOrTruncate)
{
    const std::string path = m_dir.Write("u.bin", "abcdef");
    {
        // Opens the file without emptying it, so two bytes are overwritten in place and "cdef"
        // survives. The other update mode below starts from length 0.
        CFileStream update(path, CFileStream::kReadWrite);
        ASSERT_TRUE(update.IsOpen());
        EXPECT_EQ(update.Write("XY", 2), 2);
    }
    EXPECT_EQ(m_dir.Read("u.bin"), "XYcdef");
    {
        CFileStream fresh(path, CFileStream::kReadWriteNew);
        ASSERT_TRUE(fresh.IsOpen());
        EXPECT_EQ(fresh.GetLength(), 0);
        EXPECT_EQ(fresh.Write("q", 1), 1);
        // The write left the position behind the "q", so it has to go back before the byte can be
        // read.
        fresh.Seek(0, CStream::kFromBeginning);
        char c = 0;
        EXPECT_EQ(fresh.Read(&c, 1), 1);
        EXPECT_EQ(c, 'q');
    }
    EXPECT_EQ(m_dir.Read("u.bin"), "q");
}

TEST(FileStreamFullDeviceTest, ReportsWritesThatAreNotStored)
{
    {
        // This Linux device accepts an open but fails each write for lack of space.
        CFileStream full("/dev/full", CFileStream::kWrite);
        if (!full.IsOpen()) {
            GTEST_SKIP() << "no /dev/full";
        }
        std::vector<char> big(1 << 20, 'x');
        // A megabyte is too much to wait in a buffer, so the failure already shows in the count
        // that Write returns.
        EXPECT_LT(full.Write(big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
        full.Close();
    }
    CFileStream full("/dev/full", CFileStream::kWrite);
    // Buffered: the failure shows when the bytes are flushed.
    EXPECT_EQ(full.Write("abc", 3), 3);
    // For a small write, Close is the first call that can report the loss. Its result must be
    // checked before the data is taken as stored.
    EXPECT_NE(full.Close(), 0);
}

// The end of a file and a failed read both read nothing; only the failure is an error.
TEST_F(FileStreamTest, TellsAFailedReadFromTheEnd)
{
    CFileStream file(m_dir.Write("a.bin", "abc"), CFileStream::kRead);
    char buffer[16] = {};
    // Getting fewer bytes than asked for is normal near the end and does not count as an error.
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 3);
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);
    EXPECT_FALSE(file.HasError());

    // This process's memory file fails at its first byte, which is never mapped.
    CFileStream memory("/proc/self/mem", CFileStream::kRead);
    ASSERT_TRUE(memory.IsOpen());
    EXPECT_EQ(memory.Read(buffer, sizeof(buffer)), 0);
    EXPECT_TRUE(memory.HasError());
}

TEST(ByteBufferTest, CopiesRefuseRangesOutsideTheBlock)
{
    CByteBuffer buffer(8);
    const char src[4] = {'a', 'b', 'c', 'd'};
    char dst[4] = {};
    // 6 + 2 ends exactly at the size of 8 and fits. One byte more is refused as a whole, and so is
    // a count of zero.
    EXPECT_TRUE(buffer.Write(6, src, 2));
    EXPECT_FALSE(buffer.Write(6, src, 3));
    EXPECT_FALSE(buffer.Write(0, src, 0));
    EXPECT_FALSE(buffer.Write(SIZE_MAX, src, 2));  // offset + count wraps
    EXPECT_FALSE(buffer.Write(9, src, 1));

    // The arguments are the offset, the target, the target's size and the count. The count is held
    // against both sizes, so three bytes into a target of two fail below.
    EXPECT_TRUE(buffer.Read(6, dst, sizeof dst, 2));
    EXPECT_EQ(std::string(dst, 2), "ab");
    EXPECT_FALSE(buffer.Read(0, dst, sizeof dst, 0));
    EXPECT_FALSE(buffer.Read(0, dst, 2, 3));
    EXPECT_FALSE(buffer.Read(7, dst, sizeof dst, 2));
    // The sum wraps round to 2, which a plain check of offset plus count against 8 would let
    // through.
    EXPECT_FALSE(buffer.Read(SIZE_MAX - 1, dst, sizeof dst, 4));

    // A size of zero means no block at all, so the data pointer is null and each copy is refused.
    CByteBuffer none(0);
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_FALSE(none.Write(0, src, 1));
    EXPECT_FALSE(none.Read(0, dst, sizeof dst, 1));
}

TEST(ByteBufferTest, ResizeCloneAndDetach)
{
    CByteBuffer buffer(4);
    buffer.Write(0, "wxyz", 4);
    // Growing keeps the old bytes and fills the new ones with zero. Shrinking, further down, keeps
    // the front part.
    buffer.Resize(6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 6), std::string("wxyz\0\0", 6));
    buffer.Resize(2);
    EXPECT_EQ(buffer.GetSize(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 2), "wx");

    std::unique_ptr<CByteBuffer> clone(buffer.Clone());
    // Changes the original after cloning; the clone must still show "w", which proves that it has
    // a block of its own.
    buffer.Write(0, "Q", 1);
    EXPECT_EQ(clone->GetSize(), 2u);
    EXPECT_EQ(clone->GetData()[0], 'w');

    // Ownership passes to the caller, who frees the block with delete[]. The buffer is left empty
    // but can still be resized.
    uint8_t* block = buffer.Detach();
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(block[0], 'Q');
    delete[] block;

    buffer.Resize(0);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST(MemoryBuffer2Test, CopiesClampToTheBlock)
{
    CMemoryBuffer2 buffer(8);
    const char src[5] = {'a', 'b', 'c', 'd', 'e'};
    char dst[8] = {};
    // Two bytes fit between offset 6 and the end at 8, so two of the five are copied and the
    // result says so. At the end or beyond it the result is 0.
    EXPECT_EQ(buffer.Write(6, src, 5), 2u);
    EXPECT_EQ(buffer.Write(8, src, 5), 0u);
    EXPECT_EQ(buffer.Write(100, src, 5), 0u);  // beyond the block: nothing, never out of bounds

    EXPECT_EQ(buffer.Read(6, dst, sizeof dst, 5), 2u);
    EXPECT_EQ(std::string(dst, 2), "ab");
    // The target's size limits the copy too: eight bytes are asked for, but only three fit.
    EXPECT_EQ(buffer.Read(0, dst, 3, 8), 3u);
    EXPECT_EQ(buffer.Read(100, dst, sizeof dst, 1), 0u);

    EXPECT_EQ(static_cast<char*>(buffer.GetPointer(6))[0], 'a');
    EXPECT_EQ(buffer.GetPointer(9), nullptr);
}

TEST(MemoryBuffer2Test, AppendsByResizeThenWrite)
{
    CMemoryBuffer2 buffer(0);
    EXPECT_EQ(buffer.GetSize(), 0u);
    for (const std::string piece : {"abc", "de", "f"}) {
        // The old size is where the new piece goes, so it has to be read before Resize changes it.
        // Resize must also come before Write, which would otherwise find no room and copy nothing.
        // The size runs 3, 5, 6.
        const size_t old = buffer.GetSize();
        buffer.Resize(old + piece.size());
        EXPECT_EQ(buffer.Write(old, piece.data(), piece.size()), piece.size());
    }
    EXPECT_EQ(std::string(static_cast<char*>(buffer.GetData()), buffer.GetSize()), "abcdef");
    buffer.Resize(2);
    EXPECT_EQ(std::string(static_cast<char*>(buffer.GetData()), buffer.GetSize()), "ab");
    buffer.Resize(0);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

}  // namespace
