#include "support/OwnNetwork.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testing_support {

namespace {

constexpr int kNoNamespace = 77;
constexpr const char* kTable = "inet valko_test";

bool WriteProcFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

// The folder holding the socket of the run's X server (cmake/run-with-xvfb.sh); unset without one.
const char* RunsXSockets()
{
    const char* folder = std::getenv("VALKO_X11_SOCKETS");
    return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

// The test's user becomes root of a user namespace that owns a new network, so that the programs it starts
// there (nft) keep the right to change that network. Where the run has an X server, the namespace gets mounts of
// its own as well.
bool EnterOwnNetwork()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET | (RunsXSockets() != nullptr ? CLONE_NEWNS : 0)) != 0) {
        return false;
    }
    return WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// The server's abstract socket belongs to the run's network; from this one its programs connect through the
// socket file in /tmp/.X11-unix, where a server of any other network may have put its own under the same display
// number. They see the run's own folder there instead.
bool SeeRunsXServer()
{
    const char* folder = RunsXSockets();
    return folder == nullptr || (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                                 mount(folder, "/tmp/.X11-unix", nullptr, MS_BIND, nullptr) == 0);
}

// Runs `change` on a request naming the loopback, through a socket of its own; its answer.
bool ChangeLoopback(const std::function<bool(int, ifreq&)>& change)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool ok = change(fd, request);
    close(fd);
    return ok;
}

bool BringLoopbackUp()
{
    return ChangeLoopback([](int fd, ifreq& flags) {
        if (ioctl(fd, SIOCGIFFLAGS, &flags) != 0) {
            return false;
        }
        flags.ifr_flags = static_cast<short>(flags.ifr_flags | IFF_UP | IFF_RUNNING);
        return ioctl(fd, SIOCSIFFLAGS, &flags) == 0;
    });
}

// One nft command (nft joins its arguments into one line); what it printed goes to `output`.
bool Nft(const std::string& command, std::string* output = nullptr)
{
    const std::string program = std::filesystem::exists("/usr/sbin/nft") ? "/usr/sbin/nft" : "nft";
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    std::string name = program;
    std::string text = command;
    char* argv[] = { name.data(), text.data(), nullptr };
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string printed;
    char chunk[4096];
    for (;;) {
        const ssize_t count = read(pipeEnds[0], chunk, sizeof(chunk));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        printed.append(chunk, static_cast<size_t>(count));
    }
    close(pipeEnds[0]);
    int status = -1;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "nft " << command << " failed: " << (spawned != 0 ? std::strerror(spawned) : printed);
        return false;
    }
    if (output) {
        *output = printed;
    }
    return true;
}

std::string PortMatch(int from, int to)
{
    std::string match;
    if (from > 0) {
        match += " tcp sport " + std::to_string(from);
    }
    if (to > 0) {
        match += " tcp dport " + std::to_string(to);
    }
    return match;
}

std::string CounterName(int from, int to) { return "from" + std::to_string(from) + "to" + std::to_string(to); }

}  // namespace

void RunInOwnNetwork(const std::function<void()>& body, const std::function<void()>& atEnd)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!EnterOwnNetwork()) {
            _exit(kNoNamespace);
        }
        if (!BringLoopbackUp()) {
            ADD_FAILURE() << "the own network's loopback did not come up";
        } else if (!SeeRunsXServer()) {
            ADD_FAILURE() << "the run's X server socket folder " << RunsXSockets()
                          << " is not seen in the own network: " << std::strerror(errno);
        } else {
            body();
        }
        if (atEnd) {
            atEnd();
        }
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == kNoNamespace) {
        GTEST_SKIP() << "no network namespace here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

bool SetLoopbackMtu(int mtu)
{
    return ChangeLoopback([mtu](int fd, ifreq& request) {
        request.ifr_mtu = mtu;
        return ioctl(fd, SIOCSIFMTU, &request) == 0;
    });
}

PacketFilter::PacketFilter()
{
    // Counted before anything is lost.
    m_ready = Nft(std::string("add table ") + kTable) &&
              Nft(std::string("add chain ") + kTable + " count { type filter hook input priority -10 ; }") &&
              Nft(std::string("add chain ") + kTable + " lose { type filter hook input priority 0 ; }");
}

bool PacketFilter::Drop(int from, int to)
{
    return (from > 0 || to > 0) && Nft(std::string("add rule ") + kTable + " lose" + PortMatch(from, to) + " drop");
}

bool PacketFilter::DropSome(int from, int to, int percent)
{
    return (from > 0 || to > 0) && percent > 0 &&
           Nft(std::string("add rule ") + kTable + " lose" + PortMatch(from, to) + " numgen random mod 100 < " +
               std::to_string(percent) + " drop");
}

bool PacketFilter::Restore() { return Nft(std::string("flush chain ") + kTable + " lose"); }

bool PacketFilter::Count(int from, int to, const std::string& match)
{
    const std::string name = CounterName(from, to);
    return from > 0 && to > 0 && Nft(std::string("add counter ") + kTable + " " + name) &&
           Nft(std::string("add rule ") + kTable + " count" + PortMatch(from, to) + " " + match + " counter name " +
               name);
}

long PacketFilter::Counted(int from, int to) const
{
    std::string listed;
    if (!Nft(std::string("list counter ") + kTable + " " + CounterName(from, to), &listed)) {
        return -1;
    }
    const std::string packets = "packets ";
    const size_t at = listed.find(packets);
    return at == std::string::npos ? -1 : std::stol(listed.substr(at + packets.size()));
}

}  // namespace testing_support
