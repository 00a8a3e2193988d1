/*
 * Feeds made-up listings in the format of /proc/self/maps to ReadMemoryStatus and checks the
 * totals it derives. Mapped ranges count as committed or, without access rights, as reserved; the
 * gaps between them up to kUserAddressTop count as free.
 */
#include "utilities/crash_handler/CrashReport.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

CMemoryStatus StatusOf(const testing_support::TempDir& dir, const std::string& maps)
{
    const std::string path = dir.Write("maps", maps);
    const int fd = open(path.c_str(), O_RDONLY);
    // An ASSERT_ macro cannot stand here, because it returns void from a function that has a
    // result.
    EXPECT_GE(fd, 0);
    const CMemoryStatus status = ReadMemoryStatus(fd);
    close(fd);
    return status;
}

TEST(MemoryStatus, SplitsTheAddressSpaceIntoReservedCommittedAndFree)
{
    testing_support::TempDir dir;
    // A path longer than one read makes a line span two reads; the kernel's region above user space is left out.
    const std::string maps = "00001000-00003000 r-xp 00000000 08:01 42 /usr/bin/stall\n"
                             "00003000-00004000 ---p 00000000 00:00 0 \n"
                             "00010000-00011000 rw-p 00000000 00:00 0 /" +
                             std::string(5000, 'p') +
                             "\n"
                             "00011000-00013000 rw-p 00000000 00:00 0 [stack]\n"
                             "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0 [vsyscall]\n";
    const CMemoryStatus status = StatusOf(dir, maps);

    // The r-xp range and the two rw-p ranges; the ---p range is the reserved 0x1000 below.
    EXPECT_EQ(status.committed, 0x2000u + 0x1000u + 0x2000u);
    EXPECT_EQ(status.reserved, 0x1000u);
    const uint64_t topGap = kUserAddressTop - 0x13000;
    // The gaps are 0 to 0x1000, 0x4000 to 0x10000 (0xC000) and 0x13000 to the top.
    EXPECT_EQ(status.free, 0x1000u + 0xC000u + topGap);
    EXPECT_EQ(status.largestFree, topGap);
}

TEST(MemoryStatus, AnEmptyListingIsAllFree)
{
    testing_support::TempDir dir;
    const CMemoryStatus status = StatusOf(dir, "");
    EXPECT_EQ(status.free, kUserAddressTop);
    EXPECT_EQ(status.largestFree, kUserAddressTop);
    EXPECT_EQ(status.committed + status.reserved, 0u);
}

}  // namespace
