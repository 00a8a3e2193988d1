/*
 * Exercises a text builder that formats into a caller's fixed buffer, and the file helpers that
 * write such text out without stdio. The builder tests compare formatted numbers and the behaviour
 * at the end of the buffer. The file tests check that failures come back as errno values and read
 * the written files back through the temporary folder.
 */
#include "utilities/crash_handler/SignalSafeText.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <string>

namespace {

struct NumberCase {
    const char* name;
    // Held as a function so that each case appends to a fresh buffer inside the loop.
    std::function<void(CSignalSafeText&)> append;
    const char* expected;
};

TEST(SignalSafeText, FormatsNumbersLikeTheReportFormats)
{
    // The second argument is a minimum width: 0x7FFF12345678 padded to 8 still prints its 12
    // digits. INT64_MIN is listed because its magnitude does not fit in int64_t, so plain negation
    // would overflow.
    const NumberCase cases[] = {
        {"hex zero padded to 8", [](CSignalSafeText& t) { t.AppendHex(0, 8); }, "00000000"},
        {"hex upper case", [](CSignalSafeText& t) { t.AppendHex(0xC0000005); }, "C0000005"},
        {"hex wider than padding", [](CSignalSafeText& t) { t.AppendHex(0x7FFF12345678, 8); }, "7FFF12345678"},
        {"hex full width", [](CSignalSafeText& t) { t.AppendHex(UINT64_MAX, 16); }, "FFFFFFFFFFFFFFFF"},
        {"decimal zero", [](CSignalSafeText& t) { t.AppendDecimal(0); }, "0"},
        {"decimal padded", [](CSignalSafeText& t) { t.AppendDecimal(7, 2); }, "07"},
        {"decimal negative", [](CSignalSafeText& t) { t.AppendDecimal(-42); }, "-42"},
        {"decimal lowest", [](CSignalSafeText& t) { t.AppendDecimal(INT64_MIN); }, "-9223372036854775808"},
        {"unsigned highest", [](CSignalSafeText& t) { t.AppendUnsigned(UINT64_MAX); }, "18446744073709551615"},
    };
    for (const NumberCase& c : cases) {
        char buffer[64];
        CSignalSafeText text(buffer, sizeof(buffer));
        c.append(text);
        EXPECT_STREQ(text.Text(), c.expected) << c.name;
        EXPECT_EQ(text.Size(), std::string(c.expected).size()) << c.name;
    }
}

TEST(SignalSafeText, DropsWhatDoesNotFitAndStaysTerminated)
{
    char buffer[8];
    buffer[7] = 'x';
    // The text is told of 6 of the 8 bytes, which leaves 5 characters and the terminator. "abc"
    // fits, "DEAD" is cut to "DE" and '!' is dropped; buffer[7] lies beyond the limit and must
    // keep its 'x'.
    CSignalSafeText text(buffer, 6);
    text.Append("abc").AppendHex(0xDEAD).AppendChar('!');
    EXPECT_STREQ(text.Text(), "abcDE");
    EXPECT_EQ(text.Size(), 5u);
    EXPECT_TRUE(text.Truncated());
    EXPECT_EQ(buffer[7], 'x');

    // Clearing also resets the truncation flag, so the buffer can be used again.
    text.Clear();
    text.Append("ok");
    EXPECT_STREQ(text.Text(), "ok");
    EXPECT_FALSE(text.Truncated());
}

TEST(SignalSafeText, WriteReportsUnreadableMemoryInsteadOfFaulting)
{
    testing_support::TempDir dir;
    const int fd = open((dir.Str() + "out").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // A page without read access: write() answers EFAULT for it, where reading it in user code
    // would raise SIGSEGV.
    void* guard = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(guard, MAP_FAILED);

    EXPECT_EQ(WriteAllSignalSafe(fd, guard, page), EFAULT);
    EXPECT_EQ(WriteAllSignalSafe(fd, "text", 4), 0);
    EXPECT_EQ(WriteAllSignalSafe(-1, "text", 4), EBADF);
    munmap(guard, page);
    close(fd);
    // The failed write left nothing behind in the file.
    EXPECT_EQ(dir.Read("out"), "text");
}

TEST(SignalSafeText, OpenCreatesMissingFoldersOnlyWhenAsked)
{
    testing_support::TempDir dir;
    const std::string path = dir.Str() + "data/stall/reports/crash_record.txt";

    EXPECT_LT(OpenForWritingSignalSafe(path.c_str(), 0644, false), 0);
    EXPECT_EQ(errno, ENOENT);
    // Three folder levels are missing here: data, stall and reports.
    const int fd = OpenForWritingSignalSafe(path.c_str(), 0644, true);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WriteAllSignalSafe(fd, "new", 3), 0);
    CloseSignalSafe(fd);
    EXPECT_EQ(dir.Read("data/stall/reports/crash_record.txt"), "new");

    // Created anew: an older, longer content is gone.
    dir.Write("old.txt", "older and longer");
    const int again = OpenForWritingSignalSafe((dir.Str() + "old.txt").c_str(), 0644, false);
    ASSERT_GE(again, 0);
    WriteAllSignalSafe(again, "x", 1);
    CloseSignalSafe(again);
    EXPECT_EQ(dir.Read("old.txt"), "x");
}

}  // namespace
