/*
 * Takes a test's file-backed disk through a power cut by running a shell script, one subcommand
 * per step. Run quotes the words, waits for the script and turns its exit status into a bool; a
 * failed step adds its output to m_why, which grows over the object's life. The order is:
 * construct, Settle while laying out, TakeImages, Unplug, then Boot and Eject for each image.
 */
#include "support/PowerCutDisk.h"

#include "support/BuildPaths.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace testing_support {

namespace {

// Between single quotes the shell takes everything literally but the quote itself, so that one is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Once per process: mounts made from here on are seen by this process and the programs it starts only, and go
// with them.
const std::string& OwnMountNamespace()
{
    static const std::string failure = []() -> std::string {
        if (unshare(CLONE_NEWNS) != 0) {
            return std::string("no mount namespace of its own (unshare: ") + std::strerror(errno) +
                   "; needs root, and no other thread yet)";
        }
        // A new namespace inherits the propagation of the old one, so shared mounts would still
        // reach the host. Done before unshare, this would change the host's own mounts.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("cannot make the mounts private: ") + std::strerror(errno);
        }
        return "";
    }();
    return failure;
}

}  // namespace

PowerCutDisk::PowerCutDisk(const std::string& folder, int sizeMegabytes)
    : m_folder(folder.empty() || folder.back() == '/' ? folder : folder + "/")
{
    m_why = OwnMountNamespace();
    m_ready = m_why.empty() && Run({ "check" }) && Run({ "make-disk", m_folder, std::to_string(sizeMegabytes) });
}

PowerCutDisk::~PowerCutDisk() { Run({ "close", m_folder }); }

bool PowerCutDisk::Settle()
{
    const int folder = open(Mount().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // syncfs flushes just the file system holding the open folder, not the host's other disks.
    const bool ok = folder >= 0 && syncfs(folder) == 0;
    if (folder >= 0) {
        close(folder);
    }
    if (!ok) {
        m_why += "syncfs on the disk failed; ";
    }
    return ok;
}

// A delay of 6 gives the name "cut-6s", from which BootForGood and FsckReport build "cut-6s.img"
// and "cut-6s.fsck.txt". A failed run gives an empty list.
std::vector<std::string> PowerCutDisk::TakeImages(const std::vector<int>& delaySeconds)
{
    std::vector<std::string> arguments { "images", m_folder };
    std::vector<std::string> names;
    for (const int delay : delaySeconds) {
        arguments.push_back(std::to_string(delay));
        names.push_back("cut-" + std::to_string(delay) + "s");
    }
    if (!Run(arguments)) {
        return {};
    }
    return names;
}

bool PowerCutDisk::Unplug() { return Run({ "unplug", m_folder }); }

bool PowerCutDisk::Boot(const std::string& image) { return Run({ "boot", m_folder, image }); }

bool PowerCutDisk::BootForGood(const std::string& image)
{
    // The loop device keeps the file it was given under its new name.
    if (!Boot(image) || std::rename((m_folder + image + ".img").c_str(), (m_folder + "disk.img").c_str()) != 0) {
        m_why += "cannot boot " + image + " as the disk; ";
        return false;
    }
    return true;
}

std::string PowerCutDisk::FsckReport(const std::string& image) const
{
    return ReadFile(m_folder + image + ".fsck.txt");
}

bool PowerCutDisk::Eject() { return Run({ "eject", m_folder }); }

bool PowerCutDisk::Run(const std::vector<std::string>& arguments)
{
    std::string command = Quoted(SourceFolder() + "/tools/power_cut/power-cut.sh");
    for (const std::string& argument : arguments) {
        command += " " + Quoted(argument);
    }
    const std::string output = m_folder + "power-cut.out";
    const int status = std::system((command + " >" + Quoted(output) + " 2>&1").c_str());
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    // Read at once, because the next run truncates the same output file.
    m_why += arguments.front() + ": " + ReadFile(output);
    return false;
}

int PowerCutRunsPerPoint()
{
    const char* text = std::getenv("VALKO_POWER_CUT_RUNS");
    const int runs = text ? std::atoi(text) : 1;
    // Zero, a negative number and text that atoi reads as 0 also give one run.
    return runs > 0 ? runs : 1;
}

std::vector<int> PowerCutDelays(const std::vector<int>& fallback)
{
    const char* text = std::getenv("VALKO_POWER_CUT_DELAYS");
    if (!text || !*text) {
        return fallback;
    }
    std::vector<int> delays;
    std::istringstream words(text);
    // Reading stops at the first word that is not a number: "0 6 x 15" gives 0 and 6.
    for (int delay = 0; words >> delay;) {
        delays.push_back(delay);
    }
    return delays;
}

}  // namespace testing_support
