#include "platform/process/Process.h"

#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include "support/BuildPaths.h"

namespace {

namespace fs = std::filesystem;

using testing_support::WaitFor;

std::set<int> Pids(const std::vector<ProcessEntry>& entries)
{
    std::set<int> pids;
    for (const ProcessEntry& entry : entries)
        pids.insert(entry.pid);
    return pids;
}

// Copies of the idle program under names no other process on the machine has, in the test's own folder;
// whatever it started is killed at the end.
class ProcessTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (int pid : m_started) {
            std::vector<ProcessEntry> entries;
            for (const std::string& name : m_names) {
                ListProcessesByName(name, entries);
                for (const ProcessEntry& entry : entries) {
                    if (entry.pid == pid)
                        CProcessHandle(entry).Terminate(9);
                }
            }
        }
    }

    std::string Name(const std::string& stem)
    {
        std::string name = stem + "-" + m_dir.Path().filename().string();
        m_names.push_back(name);
        return name;
    }

    std::string Install(const std::string& relativePath)
    {
        const fs::path target = m_dir.Path() / relativePath;
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(testing_support::BuildFolder()) / "tests/platform/process/idle_program/process_idle_program", target);
        return target.string();
    }

    int Start(const std::string& path)
    {
        int pid = 0;
        EXPECT_EQ(StartProgram(path, &pid), 0) << path;
        m_started.push_back(pid);
        return pid;
    }

    std::set<int> Listed(const std::string& name)
    {
        std::vector<ProcessEntry> entries;
        EXPECT_TRUE(ListProcessesByName(name, entries));
        return Pids(entries);
    }

    testing_support::TempDir m_dir;
    std::vector<int> m_started;
    std::vector<std::string> m_names;
};

// Listing finds the user's processes by executable file name in any letter case, and nothing else; a terminated
// child is gone and reaped.
TEST_F(ProcessTest, ListsByExecutableNameAndTerminatesOnlyTheOneOpened)
{
    const std::string name = Name("idle");
    const std::string program = Install("a/" + name);
    const std::string upperCase = Install("b/" + std::string(name).replace(0, 4, "IDLE"));
    const std::string otherName = Install("a/" + Name("other"));

    const int first = Start(program);
    const int second = Start(program);
    const int third = Start(upperCase);
    const int fourth = Start(otherName);

    ASSERT_TRUE(WaitFor([&] { return Listed(name) == std::set<int> { first, second, third }; }));
    std::vector<ProcessEntry> entries;
    ASSERT_TRUE(ListProcessesByName(name, entries));
    for (const ProcessEntry& entry : entries) {
        EXPECT_EQ(entry.executablePath, ResolveExecutablePath(entry.pid == third ? upperCase : program));
        EXPECT_EQ(entry.executableName, fs::path(entry.executablePath).filename().string());
    }
    std::vector<ProcessEntry> foreign;
    ASSERT_TRUE(ListProcessesByName(name, static_cast<unsigned>(geteuid()) + 1, foreign));
    EXPECT_TRUE(foreign.empty());

    const auto firstEntry = std::find_if(entries.begin(), entries.end(), [&](const ProcessEntry& e) { return e.pid == first; });
    ASSERT_NE(firstEntry, entries.end());
    CProcessHandle handle(*firstEntry);
    ASSERT_TRUE(handle.IsOpen());
    EXPECT_TRUE(handle.Terminate(9));

    // Reaped: the id is no longer a child of ours, and the listing does not show it.
    int status = 0;
    EXPECT_EQ(waitpid(first, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(Listed(name), (std::set<int> { second, third }));
    EXPECT_EQ(Listed(fs::path(otherName).filename().string()), std::set<int> { fourth });
}

// An entry is opened only while its id still runs the listed executable for this user.
TEST_F(ProcessTest, AStaleEntryIsNotOpened)
{
    const std::string name = Name("idle");
    const std::string program = Install(name);
    const int pid = Start(program);
    ASSERT_TRUE(WaitFor([&] { return Listed(name).count(pid) == 1; }));

    const std::string path = ResolveExecutablePath(program);
    EXPECT_FALSE(CProcessHandle(ProcessEntry { pid, name, path + "-elsewhere" }).IsOpen());
    EXPECT_FALSE(CProcessHandle(ProcessEntry { static_cast<int>(getpid()), "self", fs::read_symlink("/proc/self/exe").string() }).IsOpen());

    CProcessHandle handle(ProcessEntry { pid, name, path });
    ASSERT_TRUE(handle.IsOpen());
    ASSERT_TRUE(handle.Terminate(9));
    EXPECT_FALSE(CProcessHandle(ProcessEntry { pid, name, path }).IsOpen());
}

TEST_F(ProcessTest, AProgramThatCannotBeStartedGivesTheReason)
{
    EXPECT_EQ(StartProgram(m_dir.Str() + "missing"), ENOENT);
    const std::string notExecutable = m_dir.Write("plain", "#!/bin/sh\n");
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(StartProgram(notExecutable), EACCES);
}

// The child gets standard input, output and error only, even from descriptors left open without close-on-exec.
TEST_F(ProcessTest, TheChildInheritsNoOtherDescriptors)
{
    int leaked[2];
    ASSERT_EQ(pipe(leaked), 0);
    const std::string name = Name("idle");
    const int pid = Start(Install(name));
    const std::string fdsFile = name + "-" + std::to_string(pid) + ".fds";
    ASSERT_TRUE(WaitFor([&] { return m_dir.Read(fdsFile).size() > 0; }));
    close(leaked[0]);
    close(leaked[1]);

    std::string descriptors = m_dir.Read(fdsFile);
    std::set<std::string> seen;
    for (size_t start = 0, end; (end = descriptors.find('\n', start)) != std::string::npos; start = end + 1)
        seen.insert(descriptors.substr(start, end - start));
    for (const std::string& fd : seen)
        EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2") << "inherited descriptor " << fd;
}

// A child that ends on its own is reaped by the next call of the layer, never left a zombie.
TEST_F(ProcessTest, AChildThatEndsOnItsOwnIsReaped)
{
    int pid = 0;
    ASSERT_EQ(StartProgram("/bin/true", &pid), 0);
    // A zombie keeps its /proc entry until it is reaped.
    ASSERT_TRUE(WaitFor([&] {
        ReapExitedChildren();
        return !fs::exists("/proc/" + std::to_string(pid));
    }));
}

// The shared start of any child, also the system command runner's: PATH lookup when asked, the child's own
// status for the caller to collect, and nothing of the caller's descriptors or ignored signals passed on.
TEST_F(ProcessTest, SpawnedChildrenStartCleanAndAreLeftForTheCallerToCollect)
{
    int leaked[2];
    ASSERT_EQ(pipe(leaked), 0);
    const sighandler_t oldPipe = signal(SIGPIPE, SIG_IGN);
    const std::string leakedFd = std::to_string(leaked[1]);

    struct Case {
        const char* name;
        std::vector<std::string> argv;
        int exitStatus;  // -1: ended by the signal
        int signal;
    };
    const Case cases[] = {
        { "exit status", { "sh", "-c", "exit 7" }, 7, 0 },
        { "ignored signal not inherited", { "sh", "-c", "kill -PIPE $$" }, -1, SIGPIPE },
        { "no inherited descriptor", { "sh", "-c", "test ! -e /proc/self/fd/" + leakedFd }, 0, 0 },
    };
    for (const Case& c : cases) {
        int pid = 0;
        ASSERT_EQ(SpawnProgram(c.argv, true, pid), 0) << c.name;
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid) << c.name;
        if (c.exitStatus >= 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitStatus) << c.name;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name;
        }
    }
    signal(SIGPIPE, oldPipe);
    close(leaked[0]);
    close(leaked[1]);

    int pid = 0;
    EXPECT_EQ(SpawnProgram({ "valko-no-such-program" }, true, pid), ENOENT);
    EXPECT_EQ(SpawnProgram({ "sh" }, false, pid), ENOENT);  // no PATH lookup
    EXPECT_EQ(SpawnProgram({}, true, pid), EINVAL);
}

}  // namespace

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// A ".bat" runs with /bin/sh in its own folder, its variables in its environment alone, its output in the log.
TEST(BatchScriptTest, RunsInItsFolderWithItsVariablesAndLog)
{
    TempDir dir;
    const std::string script = dir.Write("pkg/install.bat", "echo \"$BATCH_DIRECTORY|$(pwd)\"\necho oops >&2\n"
                                                            "read line && echo \"stdin:$line\"\nexit 102\n");
    int exitCode = -1;
    ASSERT_EQ(0, RunBatchScript(script, dir.Str() + "install.log", { { "BATCH_DIRECTORY", "/x/y/" } }, exitCode));
    EXPECT_EQ(102, exitCode);
    EXPECT_EQ("/x/y/|" + fs::canonical(dir.Path() / "pkg").string() + "\noops\n", ReadFile(dir.Str() + "install.log"));
    EXPECT_EQ(nullptr, getenv("BATCH_DIRECTORY"));
}

TEST(BatchScriptTest, ReportsWhatKeepsAScriptFromStarting)
{
    TempDir dir;
    const std::string script = dir.Write("run.bat", "exit 0\n");
    int exitCode = -1;
    EXPECT_EQ(ENOENT, RunBatchScript(dir.Str() + "missing.bat", dir.Str() + "a.log", {}, exitCode));
    EXPECT_EQ(EISDIR, RunBatchScript(dir.Str(), dir.Str() + "a.log", {}, exitCode));
    EXPECT_EQ(ENOENT, RunBatchScript(script, dir.Str() + "no/such/a.log", {}, exitCode));
    // A log another holds exclusively.
    const int held = open((dir.Str() + "held.log").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    EXPECT_EQ(EWOULDBLOCK, RunBatchScript(script, dir.Str() + "held.log", {}, exitCode));
    close(held);
    // A signal ends it with 128 + the signal.
    const std::string killed = dir.Write("killed.bat", "kill -TERM $$\n");
    ASSERT_EQ(0, RunBatchScript(killed, dir.Str() + "a.log", {}, exitCode));
    EXPECT_EQ(128 + SIGTERM, exitCode);
}

}  // namespace
