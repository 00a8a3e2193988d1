// The power-cut disk itself: its images hold what the disk held, not what the programs wrote, and it leaves
// nothing mounted or attached behind.

#include "support/PowerCutDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::PowerCutDisk;
using testing_support::ReadFile;
using testing_support::TempDir;

void WriteFile(const std::string& path, const std::string& content, bool sync)
{
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << path;
    ASSERT_EQ(static_cast<ssize_t>(content.size()), write(file, content.data(), content.size()));
    if (sync) {
        ASSERT_EQ(0, fsync(file));
    }
    close(file);
}

// As on Debian's default ext4: the data of a file written without a sync is not on the disk, while its name
// and a synced file beside it are, also after the journal has committed them.
TEST(PowerCutDiskTest, AnImageHoldsTheSyncedFileWholeAndTheUnsyncedOneEmpty)
{
    TempDir dir;
    PowerCutDisk disk(dir.Str());
    ASSERT_TRUE(disk.Ready()) << disk.Why();
    const std::string content(100000, 'c');
    WriteFile(disk.Mount() + "unsynced", content, false);
    WriteFile(disk.Mount() + "synced", content, true);
    const std::vector<std::string> images = disk.TakeImages({ 0, 6 });
    ASSERT_EQ(2u, images.size()) << disk.Why();
    // The running disk itself still shows both whole.
    EXPECT_EQ(content, ReadFile(disk.Mount() + "unsynced"));
    ASSERT_TRUE(disk.Unplug()) << disk.Why();
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        ASSERT_TRUE(disk.Boot(image)) << disk.Why();
        EXPECT_NE(std::string::npos, disk.FsckReport(image).find("Pass 5")) << disk.FsckReport(image);
        EXPECT_EQ(content, ReadFile(disk.Mount() + "synced"));
        ASSERT_TRUE(fs::exists(disk.Mount() + "unsynced"));
        EXPECT_EQ(0u, fs::file_size(disk.Mount() + "unsynced"));
        // A booted image takes writes like a disk.
        WriteFile(disk.Mount() + "after", "x", false);
        EXPECT_EQ("x", ReadFile(disk.Mount() + "after"));
        ASSERT_TRUE(disk.Eject()) << disk.Why();
    }
}

// Whatever a test left mounted goes with the helper, and so do the loop devices of its files, and only those.
TEST(PowerCutDiskTest, NothingStaysMountedOrAttachedOnceItGoes)
{
    TempDir dir;
    const auto holdsOurs = [&] {
        const std::string mounts = ReadFile("/proc/self/mountinfo");
        bool attached = false;
        for (const auto& device : fs::directory_iterator("/sys/block")) {
            const std::string backing = ReadFile(device.path() / "loop" / "backing_file");
            attached = attached || backing.rfind(dir.Str(), 0) == 0;
        }
        return attached || mounts.find(" " + dir.Str() + "disk ") != std::string::npos;
    };
    {
        PowerCutDisk disk(dir.Str());
        ASSERT_TRUE(disk.Ready()) << disk.Why();
        ASSERT_TRUE(holdsOurs());
        ASSERT_EQ(1u, disk.TakeImages({ 0 }).size()) << disk.Why();
        ASSERT_TRUE(disk.Unplug()) << disk.Why();
        ASSERT_TRUE(disk.Boot("cut-0s")) << disk.Why();
        ASSERT_TRUE(holdsOurs());
    }
    EXPECT_FALSE(holdsOurs());
}

}  // namespace
