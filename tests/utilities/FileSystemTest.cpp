/*
 * Exercises the file system helpers on real files: listing, deleting, copying, atomic writing,
 * syncing, name lookup and joining names to a folder. The tests mostly build a small tree in a
 * TempDir and check both the returned value and what is left on disk, so a stray temporary file
 * shows up as well. Some go further: one copies on a disk that loses its power, and one starts
 * this same binary again through a link. For that second start a global initializer may end the
 * process before any test runs.
 */
#include "utilities/FileSystem.h"

#include "support/PowerCutDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::PowerCutDisk;
using testing_support::TempDir;

namespace {

// Started again through a link by the module-folder test, the test binary only reports what it sees.
const bool g_reportModuleDirectory = [] {
    // Runs while globals are initialized, ahead of main. The variable holds the path of the report
    // file and is set only around the child runs; without it the tests start as usual.
    if (const char* out = std::getenv("VALKO_REPORT_MODULE_DIRECTORY")) {
        // The stream is a temporary, closed at the end of this statement. That matters because
        // _Exit on the next line runs no destructors and flushes nothing.
        std::ofstream(out) << GetModuleDirectory();
        std::_Exit(0);
    }
    return false;
}();

// Directory entries come in no fixed order, so lists of more than one name are sorted before they
// are compared.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// status follows links, so for a linked path this is the mode of the target.
fs::perms PermissionsOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

TEST(FileSystemBasics, ExistsEnsureAndCreate)
{
    TempDir dir;
    EXPECT_TRUE(PathExists(dir.Str()));
    EXPECT_FALSE(PathExists(dir.Str() + "nothing"));
    EXPECT_FALSE(PathExists(""));

    EnsureDirectoryExists(dir.Str() + "a/b/c");
    EXPECT_TRUE(fs::is_directory(dir.Path() / "a/b/c"));

    // A backslash separates folders just as a slash does: "w\\x/y" makes three nested folders, not
    // one named with a backslash.
    CreateDirectoryTree(dir.Str() + "w\\x/y");
    EXPECT_TRUE(fs::is_directory(dir.Path() / "w/x/y"));
    CreateDirectoryTree(dir.Str() + "w/x/y");  // existing: nothing happens

    const std::string file = dir.Str() + "logs/stall/log.txt";
    EnsureFileExists(file);
    EXPECT_TRUE(fs::is_regular_file(file));
    // Puts content into the file that was created empty, so a second call that truncated it would
    // be noticed.
    dir.Write("logs/stall/log.txt", "kept");
    EnsureFileExists(file);
    EXPECT_EQ("kept", dir.Read("logs/stall/log.txt"));
}

TEST(FileSystemBasics, RemoveFileReportsErrno)
{
    TempDir dir;
    const std::string file = dir.Write("f.txt", "x");
    // The result is the errno value itself, with 0 for success, and not -1 with errno set beside
    // it.
    EXPECT_EQ(0, RemoveFile(file));
    EXPECT_FALSE(dir.Exists("f.txt"));
    EXPECT_EQ(ENOENT, RemoveFile(file));
}

TEST(FileSystemBasics, MoveFileReplaceRenamesOverTheTarget)
{
    TempDir dir;
    const std::string from = dir.Write("new.json", "new");
    const std::string to = dir.Write("sub/old.json", "old");
    EXPECT_TRUE(MoveFileReplace(from, to));
    EXPECT_EQ("new", dir.Read("sub/old.json"));
    EXPECT_FALSE(dir.Exists("new.json"));
    // The first move took the source away, so the same call now has nothing to move and reports
    // that.
    EXPECT_FALSE(MoveFileReplace(from, to));
}

TEST(FileSystemBasics, MoveFileReplaceCopiesAcrossFileSystems)
{
    // /dev/shm is a separate tmpfs on Linux; skip where the two folders share a file system.
    TempDir dir;
    char shmPattern[] = "/dev/shm/valko-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array.
    if (!fs::is_directory("/dev/shm") || !mkdtemp(shmPattern))
        GTEST_SKIP() << "no /dev/shm";
    const std::string shm = shmPattern;
    struct stat a {
    }, b {};
    stat(shm.c_str(), &a);
    stat(dir.Path().c_str(), &b);
    // On one file system a plain rename would do and the copying would go untested. A rename
    // across two fails, which leaves only copying and then removing the source.
    if (a.st_dev == b.st_dev) {
        fs::remove_all(shm);
        GTEST_SKIP() << "same file system";
    }
    const std::string from = shm + "/moved.bin";
    std::ofstream(from) << "payload";
    // The mode is set to 0600 on the source, so the check below shows that the moved file carries
    // it over and doesn't keep the old target's mode.
    fs::permissions(from, fs::perms::owner_read | fs::perms::owner_write);
    const std::string to = dir.Write("target.bin", "old");
    const bool moved = MoveFileReplace(from, to);
    // Looked up before remove_all, which would make the source vanish whatever the move did.
    const bool sourceGone = !fs::exists(from);
    fs::remove_all(shm);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(sourceGone);
    EXPECT_EQ("payload", dir.Read("target.bin"));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, PermissionsOf(to));
    // A temporary copy left beside the target would appear in this list. The substr cuts off the
    // trailing slash of Str().
    EXPECT_EQ((std::vector<std::string> { "target.bin" }), ListFileNames(dir.Str().substr(0, dir.Str().size() - 1)));
}

TEST(FileSystemListing, NamesOfFilesAndFolders)
{
    TempDir dir;
    dir.Write("f/a.txt", "");
    dir.Write("f/b", "");
    dir.Write("f/sub/c.txt", "");
    fs::create_directory(dir.Path() / "f/empty");
    const std::string folder = dir.Str() + "f";

    EXPECT_EQ((std::vector<std::string> { "a.txt", "b" }), Sorted(ListFileNames(folder)));
    // The two folder listings differ: ListFolderNames includes "." and "..", while
    // ListSubdirectories leaves them out.
    EXPECT_EQ((std::vector<std::string> { ".", "..", "empty", "sub" }), Sorted(ListFolderNames(folder)));
    EXPECT_EQ((std::vector<std::string> { "empty", "sub" }), Sorted(ListSubdirectories(folder + "/")));

    EXPECT_EQ((std::vector<std::string> { ".", ".." }), Sorted(ListFolderNames(folder + "/empty")));
    // A folder that isn't there lists as empty, so callers can't tell it from an empty one by the
    // result.
    EXPECT_TRUE(ListFileNames(dir.Str() + "missing").empty());
    EXPECT_TRUE(ListFolderNames(dir.Str() + "missing").empty());
    EXPECT_TRUE(ListSubdirectories(dir.Str() + "missing/").empty());
}

TEST(FileSystemListing, LinkedPackageFolderCountsAsAFolder)
{
    TempDir dir;
    dir.Write("real/Scripts/main.ss", "");
    fs::create_directories(dir.Path() / "LKResources");
    fs::create_directory_symlink(dir.Path() / "real", dir.Path() / "LKResources/linked");
    // The entry itself is a link, so the listing has to go by what the link leads to.
    EXPECT_EQ((std::vector<std::string> { "linked" }), ListSubdirectories(dir.Str() + "LKResources/"));
}

TEST(DeleteDirectoryTest, RecursiveDeletesEverythingIncludingReadOnlyFiles)
{
    TempDir dir;
    dir.Write("pkg/a.txt", "");
    const std::string readOnly = dir.Write("pkg/sub/deeper/ro.txt", "");
    // Removing a file takes write permission on its folder and not on the file, so a read-only
    // file must be no obstacle.
    fs::permissions(readOnly, fs::perms::owner_read);
    EXPECT_EQ(0, DeleteDirectory(dir.Str() + "pkg", true));
    EXPECT_FALSE(dir.Exists("pkg"));
}

TEST(DeleteDirectoryTest, NonRecursiveKeepsSubFoldersAndTheFolder)
{
    TempDir dir;
    dir.Write("pkg/a.txt", "");
    dir.Write("pkg/b.txt", "");
    dir.Write("pkg/sub/c.txt", "");
    // Only the files at the top go. The folder stays because sub is still in it, and that counts
    // as success; the flat folder below ends up empty and is removed as well.
    EXPECT_EQ(0, DeleteDirectory(dir.Str() + "pkg", false));
    EXPECT_FALSE(dir.Exists("pkg/a.txt"));
    EXPECT_FALSE(dir.Exists("pkg/b.txt"));
    EXPECT_TRUE(dir.Exists("pkg/sub/c.txt"));

    dir.Write("flat/a.txt", "");
    EXPECT_EQ(0, DeleteDirectory(dir.Str() + "flat", false));
    EXPECT_FALSE(dir.Exists("flat"));
}

TEST(DeleteDirectoryTest, MissingFolderIsNoErrorAndLinksAreNotFollowed)
{
    TempDir dir;
    EXPECT_EQ(0, DeleteDirectory(dir.Str() + "missing", true));

    dir.Write("outside/keep.txt", "");
    fs::create_directories(dir.Path() / "victim");
    // The link has to be removed as an entry of its own; going through it would delete keep.txt,
    // which lies outside the deleted folder.
    fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "victim/link");
    EXPECT_EQ(0, DeleteDirectory(dir.Str() + "victim", true));
    EXPECT_FALSE(dir.Exists("victim"));
    EXPECT_TRUE(dir.Exists("outside/keep.txt"));
}

TEST(DeleteDirectoryTest, ReportsTheErrorOfAFileThatCannotGo)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root may delete anything";
    TempDir dir;
    dir.Write("pkg/locked/f.txt", "");
    // Read and execute permission let the folder be listed and entered, but without write
    // permission its entry can't be removed, hence EACCES.
    fs::permissions(dir.Path() / "pkg/locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(EACCES, DeleteDirectory(dir.Str() + "pkg", true));
    EXPECT_TRUE(dir.Exists("pkg/locked/f.txt"));
}

TEST(CopyDirectoryTest, CopiesTheTreeReplacingFilesAndSkipsListedPathsInAnyCase)
{
    TempDir dir;
    dir.Write("inbox/42/package.done", "");
    dir.Write("inbox/42/install.bat", "new script");
    dir.Write("inbox/42/bin/stall", "binary");
    dir.Write("inbox/42/bin/package.done", "copied: only the top one is skipped");
    dir.Write("data/42/install.bat", "old script");
    const std::string from = dir.Str() + "inbox/42/";
    const std::string to = dir.Str() + "data/42/";

    // The skip list holds whole paths and is compared without regard to case. The package.done
    // inside bin has a different path, so it is copied.
    EXPECT_TRUE(CopyDirectory(from, to, { dir.Str() + "INBOX/42/Package.Done" }));
    EXPECT_FALSE(dir.Exists("data/42/package.done"));
    EXPECT_EQ("new script", dir.Read("data/42/install.bat"));
    EXPECT_EQ("binary", dir.Read("data/42/bin/stall"));
    EXPECT_TRUE(dir.Exists("data/42/bin/package.done"));
}

TEST(CopyDirectoryTest, CreatesMissingTargetParents)
{
    TempDir dir;
    dir.Write("src/a.txt", "a");
    fs::create_directories(dir.Path() / "src/empty");
    // An empty folder has no file to bring it along, so the copy has to create folders in their
    // own right, besides the missing parents of the target.
    EXPECT_TRUE(CopyDirectory(dir.Str() + "src/", dir.Str() + "deep/er/dst/", {}));
    EXPECT_EQ("a", dir.Read("deep/er/dst/a.txt"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "deep/er/dst/empty"));
}

TEST(CopyDirectoryTest, SourceThatCannotBeListedIsAFailure)
{
    TempDir dir;
    EXPECT_FALSE(CopyDirectory(dir.Str() + "missing/", dir.Str() + "dst/", {}));
    // The path exists but is a plain file, so listing it fails just as for the missing folder
    // above.
    const std::string file = dir.Write("plain.txt", "not a folder");
    EXPECT_FALSE(CopyDirectory(file + "/", dir.Str() + "dst2/", {}));
}

TEST(CopyDirectoryTest, FailedFileCopyMakesTheResultFalse)
{
    TempDir dir;
    dir.Write("src/a.txt", "a");
    fs::create_directories(dir.Path() / "dst/a.txt");  // a folder where the file should go
    EXPECT_FALSE(CopyDirectory(dir.Str() + "src/", dir.Str() + "dst/", {}));
}

// On a disk whose power drops the moment the call returns: a copy, and a tree synced after it was written,
// come back whole, nested folders, a link and an empty folder included.
TEST(CopyDirectoryPowerCutTest, TheCopyAndASyncedTreeAreWholeOnTheDiskWhenTheCallReturns)
{
    TempDir dir;
    PowerCutDisk disk(dir.Str());
    ASSERT_TRUE(disk.Ready()) << disk.Why();
    const std::string inbox = disk.Mount() + "inbox/pkg/";
    const std::string content(30000, 'x');
    // Takes a folder path ending in a slash. The link is relative to bin, so in each copied tree
    // it leads to that tree's own install.bat.
    const auto lay = [&](const std::string& folder) {
        fs::create_directories(folder + "bin/deeper");
        fs::create_directories(folder + "empty");
        std::ofstream(folder + "install.bat") << content;
        std::ofstream(folder + "bin/deeper/stall") << content;
        fs::create_symlink("../install.bat", folder + "bin/link");
    };
    lay(inbox);
    std::ofstream(inbox + "package.done");
    ASSERT_TRUE(disk.Settle()) << disk.Why();
    // No sync follows the copy, as CopyDirectory has to put its own result on the disk. The second
    // tree is written by plain streams and so needs the SyncTree call.
    ASSERT_TRUE(CopyDirectory(inbox, disk.Mount() + "staging/pkg/", { inbox + "package.done" }));
    lay(disk.Mount() + "versions/v2/");
    ASSERT_TRUE(SyncTree(disk.Mount() + "versions/v2/"));
    ASSERT_EQ(1u, disk.TakeImages({ 0 }).size()) << disk.Why();
    // The order matters: the image is taken first, then the disk is unplugged and booted from it,
    // and only after that do the checks read through the mount again.
    ASSERT_TRUE(disk.Unplug()) << disk.Why();
    ASSERT_TRUE(disk.Boot("cut-0s")) << disk.Why();
    for (const std::string folder : { "staging/pkg/", "versions/v2/" }) {
        SCOPED_TRACE(folder);
        const std::string copy = disk.Mount() + folder;
        // Sizes are compared because a file's name can survive a power cut without its content.
        EXPECT_EQ(content.size(), testing_support::ReadFile(copy + "install.bat").size());
        EXPECT_EQ(content.size(), testing_support::ReadFile(copy + "bin/deeper/stall").size());
        // Reading goes through the link, so this shows that the relative target came across intact
        // too.
        EXPECT_EQ(content.size(), testing_support::ReadFile(copy + "bin/link").size());
        EXPECT_TRUE(fs::is_directory(copy + "empty"));
    }
    EXPECT_FALSE(fs::exists(disk.Mount() + "staging/pkg/package.done"));
}

TEST(CopyDirectoryTest, SyncTreeFailsOnAFolderThatIsNotThere)
{
    TempDir dir;
    EXPECT_FALSE(SyncTree(dir.Str() + "missing/"));
    dir.Write("tree/a.txt", "a");
    EXPECT_TRUE(SyncTree(dir.Str() + "tree/"));
    // The trailing slash makes no difference to SyncTree.
    EXPECT_TRUE(SyncTree(dir.Str() + "tree"));
}

TEST(WriteFileAtomicallyTest, ReplacesContentWithPermissionsAndCreatesFolders)
{
    TempDir dir;
    const std::string path = dir.Str() + "conf/stall/setup-config.json";
    // Starts at a value the call can't produce here, so a count that was never set would be
    // noticed.
    size_t written = 99;
    EXPECT_TRUE(WriteFileAtomically(path, "{ \"a\" : 1 }\n", 0600, &written));
    // The content is 12 bytes long, its line break included.
    EXPECT_EQ(12u, written);
    EXPECT_EQ("{ \"a\" : 1 }\n", dir.Read("conf/stall/setup-config.json"));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, PermissionsOf(path));

    // Empty content is a valid write, and the count may be left out with nullptr. The mode comes
    // from the argument and not from the file being replaced, so 0600 becomes 0640.
    EXPECT_TRUE(WriteFileAtomically(path, "", 0640, nullptr));
    EXPECT_EQ("", dir.Read("conf/stall/setup-config.json"));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, PermissionsOf(path));
    EXPECT_EQ((std::vector<std::string> { "setup-config.json" }), ListFileNames(dir.Str() + "conf/stall"));
}

TEST(WriteFileAtomicallyTest, FailureLeavesTheTargetAndNoTemporaryFile)
{
    TempDir dir;
    // A folder standing at the target makes the final rename fail after the write.
    fs::create_directories(dir.Path() / "conf/app-config.json/x");
    size_t written = 99;
    EXPECT_FALSE(WriteFileAtomically(dir.Str() + "conf/app-config.json", "abc", 0600, &written));
    // The count tells what reached the temporary file, not whether the call succeeded: all 3 bytes
    // were written before the rename failed. In the second case no file could be made, so it is 0.
    EXPECT_EQ(3u, written);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "conf/app-config.json/x"));
    EXPECT_TRUE(ListFileNames(dir.Str() + "conf").empty());

    written = 99;
    // A plain file stands where the parent folder should be, so that folder can't be created.
    dir.Write("file", "");
    EXPECT_FALSE(WriteFileAtomically(dir.Str() + "file/below", "abc", 0600, &written));
    EXPECT_EQ(0u, written);
}

// Without the sync: the same result, and a failed rename still leaves no temporary file; SyncFile then syncs
// what the path holds, through a link too, and says when there is nothing to sync.
TEST(WriteFileAtomicallyTest, UnsyncedReplacesAndCleansUpAlikeAndSyncFileFollows)
{
    TempDir dir;
    dir.Write("data/resolution.json", "old");
    EXPECT_TRUE(WriteFileAtomicallyUnsynced(dir.Str() + "data/resolution.json", "new", 0600));
    EXPECT_EQ("new", dir.Read("data/resolution.json"));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, PermissionsOf(dir.Str() + "data/resolution.json"));
    EXPECT_TRUE(WriteFileAtomicallyUnsynced(dir.Str() + "fresh/resolution.json", "created", 0600));
    EXPECT_EQ("created", dir.Read("fresh/resolution.json"));

    // A file can't be renamed over a folder, so the write fails at its last step. The folder isn't
    // among the file names listed below, but a leftover temporary file would be.
    fs::create_directories(dir.Path() / "data/folder.json/x");
    EXPECT_FALSE(WriteFileAtomicallyUnsynced(dir.Str() + "data/folder.json", "abc", 0600));
    EXPECT_EQ((std::vector<std::string> { "resolution.json" }), ListFileNames(dir.Str() + "data"));

    EXPECT_TRUE(SyncFile(dir.Str() + "data/resolution.json"));
    fs::create_symlink(dir.Path() / "data/resolution.json", dir.Path() / "linked.json");
    EXPECT_TRUE(SyncFile(dir.Str() + "linked.json"));
    EXPECT_FALSE(SyncFile(dir.Str() + "data/missing.json"));
    EXPECT_FALSE(SyncFile(""));
    EXPECT_EQ("new", dir.Read("data/resolution.json"));
}

// A linked file (a setup file kept elsewhere) is replaced where it lies, atomically there, and stays linked.
TEST(WriteFileAtomicallyTest, WritesThroughLinksToTheirTarget)
{
    TempDir dir;
    dir.Write("shared/real.json", "old");
    fs::create_directories(dir.Path() / "conf");
    // A relative target counts from the folder the link lies in, here conf, and not from the
    // working directory.
    fs::create_symlink("../shared/real.json", dir.Path() / "conf/relative.json");
    // Two links in a row: chain.json leads to relative.json and that one to real.json, so
    // resolving a single step would replace the second link.
    fs::create_symlink(dir.Path() / "conf/relative.json", dir.Path() / "conf/chain.json");
    // Neither the file nor its folder exists yet, so the write has to create both where the link
    // points.
    fs::create_symlink(dir.Path() / "elsewhere/new.json", dir.Path() / "conf/dangling.json");

    const std::pair<const char*, const char*> cases[] = {
        { "conf/relative.json", "shared/real.json" },
        { "conf/chain.json", "shared/real.json" },
        { "conf/dangling.json", "elsewhere/new.json" },
    };
    for (const auto& [link, target] : cases) {
        // The text differs for each link, because two of them end at real.json and the second
        // write must not pass on the first one's content.
        const std::string contents = std::string("written through ") + link;
        EXPECT_TRUE(WriteFileAtomically(dir.Str() + link, contents, 0600, nullptr)) << link;
        EXPECT_TRUE(fs::is_symlink(dir.Path() / link)) << link;
        EXPECT_EQ(contents, dir.Read(target)) << link;
        EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, PermissionsOf(dir.Str() + target)) << link;
    }
    // No temporary file is left beside the links or the targets.
    EXPECT_EQ((std::vector<std::string> { "real.json" }), ListFileNames(dir.Str() + "shared"));
    EXPECT_EQ((std::vector<std::string> { "new.json" }), ListFileNames(dir.Str() + "elsewhere"));
    EXPECT_EQ((std::vector<std::string> { "chain.json", "dangling.json", "relative.json" }),
              Sorted(ListFileNames(dir.Str() + "conf")));

    // A loop of links names no file to write.
    fs::create_symlink("b.json", dir.Path() / "conf/a.json");
    fs::create_symlink("a.json", dir.Path() / "conf/b.json");
    EXPECT_FALSE(WriteFileAtomically(dir.Str() + "conf/a.json", "x", 0600, nullptr));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "conf/a.json"));
}

TEST(ResolveFileNameNoCaseTest, ExactNameFirstThenAnyCaseInTheSameFolder)
{
    TempDir dir;
    const std::string exact = dir.Write("media/Promo.MP4", "");
    EXPECT_EQ(exact, ResolveFileNameNoCase(exact));
    EXPECT_EQ(exact, ResolveFileNameNoCase(dir.Str() + "media/promo.mp4"));
    // Without a match the path comes back as it was asked for, not empty.
    EXPECT_EQ(dir.Str() + "media/none.mp4", ResolveFileNameNoCase(dir.Str() + "media/none.mp4"));
    // Only the leaf is matched without case.
    EXPECT_EQ(dir.Str() + "MEDIA/promo.mp4", ResolveFileNameNoCase(dir.Str() + "MEDIA/promo.mp4"));
}

// The folder reported is that of the link and not of the binary behind it. The test starts the
// binary twice through a link and reads what each run wrote to the report file.
TEST(GetModuleDirectoryTest, FolderOfTheLinkTheProgramWasStartedBy)
{
    TempDir dir;
    fs::create_directories(dir.Path() / "bin");
    const std::string link = dir.Str() + "bin/stall";
    // The target of /proc/self/exe is the path of the running binary, so the link starts this same
    // program.
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), link);
    const std::string report = dir.Str() + "module-dir.txt";
    // Both children inherit the variable and take the reporting branch at start-up. It is removed
    // again after the second run.
    setenv("VALKO_REPORT_MODULE_DIRECTORY", report.c_str(), 1);

    // Started by absolute path, and by a relative one from inside the temporary folder.
    const int absolute = std::system(("'" + link + "'").c_str());
    // Read before the second start, which writes to the same file.
    const std::string byAbsolute = dir.Read("module-dir.txt");
    const int relative = std::system(("cd '" + dir.Str() + "' && ./bin/stall").c_str());
    const std::string byRelative = dir.Read("module-dir.txt");
    unsetenv("VALKO_REPORT_MODULE_DIRECTORY");

    ASSERT_EQ(0, absolute);
    ASSERT_EQ(0, relative);
    EXPECT_EQ(dir.Str() + "bin/", byAbsolute);
    // A relative start can only be completed with the working directory, which the kernel gives
    // without links, so the expected folder is made canonical first.
    EXPECT_EQ(fs::canonical(dir.Path()).string() + "/bin/", byRelative);
}

TEST(GetModuleDirectoryTest, OwnFolderEndsInSeparator)
{
    const std::string folder = GetModuleDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ('/', folder.front());
    EXPECT_EQ('/', folder.back());
    EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace

TEST(JoinInsideFolderTest, JoinsPlainNamesAndRefusesNamesThatLeaveTheFolder)
{
    TempDir dir;
    const std::string root = dir.Str() + "pkg";
    fs::create_directories(root + "/sub");
    fs::create_directories(dir.Str() + "outside");
    // Two links lead to things that exist outside the folder, dangling to a path outside that
    // doesn't exist, and insidelink to a folder within. Only the last may be used.
    fs::create_symlink(dir.Str() + "outside", root + "/out");
    std::ofstream(dir.Str() + "outside/file") << "x";
    fs::create_symlink("../outside/file", root + "/outfile");
    fs::create_symlink(dir.Str() + "missing", root + "/dangling");
    fs::create_symlink("sub", root + "/insidelink");

    const struct {
        const char* relative;
        // Holds what is expected after the root, so each joined text also shows the cleaning up:
        // "./sub//a.txt" comes back as "/sub/a.txt", while a link inside the folder keeps its own
        // name.
        const char* joined;  // nullptr: refused
    } cases[] = {
        { "a.txt", "/a.txt" },
        { "sub/a.txt", "/sub/a.txt" },
        { "sub\\deep\\a.txt", "/sub/deep/a.txt" },
        { "./sub//a.txt", "/sub/a.txt" },
        { "new/folders/a.txt", "/new/folders/a.txt" },
        { "insidelink/a.txt", "/insidelink/a.txt" },
        { "a..b.txt", "/a..b.txt" },
        { "", nullptr },
        { ".", nullptr },
        { "/etc/passwd", nullptr },
        { "\\etc\\passwd", nullptr },
        { "..", nullptr },
        { "../outside/x", nullptr },
        { "sub/../../x", nullptr },
        { "sub\\..\\a.txt", nullptr },
        { "out", nullptr },
        { "out/x.txt", nullptr },
        { "out/deeper/x.txt", nullptr },
        { "outfile", nullptr },
        { "dangling", nullptr },
        { "dangling/x.txt", nullptr },
    };
    // A ".." between separators is refused even where the result would stay inside, as with
    // "sub\\..\\a.txt". In "a..b.txt" the dots are part of a name and pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const std::optional<std::string> joined = JoinInsideFolder(root, c.relative);
        if (c.joined == nullptr)
            EXPECT_FALSE(joined.has_value()) << *joined;
        else
            EXPECT_EQ(joined.value_or("(refused)"), root + c.joined);
    }
    // A root that already ends in a slash must not give a double one.
    EXPECT_EQ(JoinInsideFolder(root + "/", "a.txt").value_or(""), root + "/a.txt");
    // The explicit length of 10 keeps the zero byte and what follows it; a plain literal would end
    // at "sub". Such a name is refused, as C file functions would see only the part before the
    // zero.
    EXPECT_FALSE(JoinInsideFolder(root, std::string("sub\0/a.txt", 10)).has_value());
    EXPECT_FALSE(JoinInsideFolder(root, std::string("\0", 1)).has_value());
    // The folder itself need not exist for a name to be joined to it.
    EXPECT_EQ(JoinInsideFolder(dir.Str() + "not-yet", "a/b.txt").value_or(""), dir.Str() + "not-yet/a/b.txt");
}

// The existence the join reports is only ever "yes" for a name that exists with no link along it; every other
// name is left to a full look.
TEST(JoinInsideFolderTest, SaysWhetherTheNameExistsWithoutALink)
{
    TempDir dir;
    const std::string root = dir.Str() + "pkg";
    fs::create_directories(root + "/sub");
    std::ofstream(root + "/sub/a.txt") << "x";
    fs::create_symlink("sub", root + "/insidelink");
    fs::create_symlink("sub/a.txt", root + "/filelink");
    // Each of these names is accepted by the join; only the reported existence differs.
    // "sub/A.TXT" is false because case counts, and the two link names are false although their
    // targets are there.
    const struct {
        const char* relative;
        bool exists;
    } cases[] = {
        { "sub/a.txt", true },      { "sub", true },
        { "sub/A.TXT", false },     { "sub/missing.txt", false },
        { "missing/a.txt", false }, { "insidelink/a.txt", false },
        { "filelink", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        // Starts with the opposite of the expected answer, so a call that leaves it unset fails in
        // both directions.
        bool exists = !c.exists;
        ASSERT_TRUE(JoinInsideFolder(root, c.relative, &exists).has_value());
        EXPECT_EQ(exists, c.exists);
    }
    // A refused name has to reset the flag too, even though this path, followed literally, leads
    // to an existing file.
    bool exists = true;
    EXPECT_FALSE(JoinInsideFolder(root, "../pkg/sub/a.txt", &exists).has_value());
    EXPECT_FALSE(exists);
}

// The snapshot answers "exists" only for names it saw as plain files or folders along the whole way; every
// other name is "not known", for the caller's usual look.
TEST(FolderSnapshotTest, AnswersOnlyForNamesListedWithoutALink)
{
    TempDir dir;
    const std::string root = dir.Str() + "media";
    fs::create_directories(root + "/sub");
    std::ofstream(root + "/a.png") << "x";
    std::ofstream(root + "/sub/b.png") << "x";
    fs::create_symlink("a.png", root + "/link.png");
    fs::create_symlink("sub", root + "/linkdir");
    // One snapshot answers the whole table and the late file below, so later questions meet what
    // it has already listed.
    CFolderSnapshot snapshot;
    // False doesn't mean absent: "link.png" and "sub/../a.png" both lead to a real file but are
    // left to the caller's own look. "a.png/b.png" fails because a file can't be a folder on the
    // way.
    const struct {
        const char* relative;
        bool exists;
    } cases[] = {
        { "a.png", true },
        { "sub/b.png", true },
        { "sub\\b.png", true },
        { "./sub//b.png", true },
        { "sub", true },
        { "A.PNG", false },
        { "missing.png", false },
        { "sub/missing.png", false },
        { "a.png/b.png", false },
        { "link.png", false },
        { "linkdir/b.png", false },
        { "../media/a.png", false },
        { "sub/../a.png", false },
        { "/a.png", false },
        { "", false },
        { ".", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(snapshot.ExistsWithoutLink(root, c.relative), c.exists);
    }
    // A file made after its folder was listed is not known to the snapshot; a new one sees it.
    std::ofstream(root + "/late.png") << "x";
    EXPECT_FALSE(snapshot.ExistsWithoutLink(root, "late.png"));
    EXPECT_TRUE(CFolderSnapshot().ExistsWithoutLink(root, "late.png"));
}
