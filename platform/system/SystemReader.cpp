/*
 * Answers questions about the machine, such as its network adapters, memory, host names, display
 * rotation and processes. One reader gathers the answers from /sys, /proc, system calls and the
 * output of programs such as nmcli; the other takes them from a JSON document that describes a
 * made-up machine. GetSystemReader picks a reader set through SetSystemReader first, else a
 * default settled at first use from an environment variable. The JSON reader holds one mutex
 * throughout each query, as its document can be replaced. The start-time functions read /proc
 * directly, whichever reader is set.
 */
#include "platform/system/SystemReader.h"

#include "platform/process/Process.h"
#include "utilities/JsonRead.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kNetFolder = "/sys/class/net";
constexpr const char* kFakeMachineVariable = "VALKO_FAKE_MACHINE";

// Gives an empty string when the file is missing or cannot be read, which callers take as a value
// that is not known.
std::string ReadFirstLine(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The entries under /sys/class/net are links, and the resolved target tells the kind: a bridge
// leads to a path such as "/sys/devices/virtual/net/br0". An entry that cannot be resolved counts
// as virtual, so an interface that vanishes during the listing is left out.
bool IsVirtualInterface(const std::filesystem::path& entry)
{
    std::error_code error;
    const std::string target = std::filesystem::canonical(entry, error).string();
    return error || target.find("/devices/virtual/") != std::string::npos;
}

bool IsWirelessInterface(const std::filesystem::path& entry)
{
    std::error_code error;
    return std::filesystem::exists(entry / "wireless", error) || std::filesystem::exists(entry / "phy80211", error);
}

// Standard output of a program that only reads (no shell; the program is looked up in PATH); empty when
// it cannot be run.
std::string ReadProgramOutput(const std::vector<std::string>& argv)
{
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of programs that other threads start meanwhile. A
    // stray copy of the write end would hold the pipe open and keep the read loop below from
    // ending.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return std::string();
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made on standard output does not carry the close-on-exec flag, so it is the end the
    // child keeps.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // The pointers refer to the strings in argv, which outlive the spawn; the cast serves the
        // signature, as posix_spawnp does not change the strings.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end before reading, or read would never report the end of
    // the output.
    close(pipeEnds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[4096];
        // Reads to the end before waiting for the child. In the other order, a child with more
        // output than the pipe holds would block on its write while the parent waited for its
        // exit.
        for (;;) {
            const ssize_t count = read(pipeEnds[0], buffer, sizeof(buffer));
            if (count > 0) {
                output.append(buffer, static_cast<size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                break;
            }
        }
        int status = 0;
        // Collects the child so that it does not stay a zombie. Its exit status is not looked at,
        // so whatever a failing program printed is still returned.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(pipeEnds[0]);
    return output;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// nmcli's terse form escapes ":" and "\" in values.
std::vector<std::string> SplitTerseFields(const std::string& line)
{
    // Starts with one field, so callers may use the first one even for an empty line. The text
    // eth0:a\:b gives "eth0" and "a:b"; a backslash at the very end is kept as it is.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            fields.back() += line[++i];
        } else if (line[i] == ':') {
            fields.emplace_back();
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

std::string Ipv4Text(const sockaddr* address)
{
    char text[INET_ADDRSTRLEN] = {};
    // The null test matters for the netmask, which getifaddrs may leave out.
    if (address == nullptr || address->sa_family != AF_INET) {
        return std::string();
    }
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof(text));
    return text;
}

// The default route's gateway of an interface from /proc/net/route (hexadecimal, network byte order).
std::string ReadDefaultGateway(const std::string& adapter)
{
    std::ifstream routes("/proc/net/route");
    std::string line;
    // The first line holds the column titles.
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway;
        // A destination of all zeros marks the default route; the first one for this adapter is
        // taken.
        if (fields >> name >> destination >> gateway && name == adapter && destination == "00000000") {
            in_addr address {};
            address.s_addr = static_cast<in_addr_t>(std::strtoul(gateway.c_str(), nullptr, 16));
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &address, text, sizeof(text));
            return text;
        }
    }
    return std::string();
}

class CMachineReader : public ISystemReader {
public:
    std::vector<NetworkAdapter> ListAdapters() override
    {
        std::error_code error;
        std::vector<std::filesystem::path> entries;
        for (const auto& entry : std::filesystem::directory_iterator(kNetFolder, error)) {
            entries.push_back(entry.path());
        }
        // A directory is listed in no fixed order. Sorting keeps the result the same between
        // calls, which matters to ReadAdapterMacAddress, as it takes the first match. The order is
        // by text, so "eth10" comes before "eth2".
        std::sort(entries.begin(), entries.end());
        std::vector<NetworkAdapter> adapters;
        for (const std::filesystem::path& entry : entries) {
            if (entry.filename() == "lo" || IsVirtualInterface(entry)) {
                continue;
            }
            adapters.push_back(NetworkAdapter { entry.filename().string(), IsWirelessInterface(entry),
                                                ReadFirstLine(entry / "address"), ReadFirstLine(entry / "operstate") });
        }
        return adapters;
    }

    bool ReadAdapterAddress(const std::string& adapter, AdapterAddress& out) override
    {
        // Cleared first, so an unknown adapter leaves no old values behind. For one that exists
        // the result is true even when it has no address, gateway or name server; those fields
        // then stay empty.
        out = AdapterAddress {};
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::path(kNetFolder) / adapter, error)) {
            return false;
        }
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) == 0) {
            for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
                if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && adapter == entry->ifa_name) {
                    out.ipAddress = Ipv4Text(entry->ifa_addr);
                    out.subnetMask = Ipv4Text(entry->ifa_netmask);
                    // Later IPv4 addresses of the same adapter are ignored.
                    break;
                }
            }
            freeifaddrs(list);
        }
        out.gateway = ReadDefaultGateway(adapter);
        for (const std::string& line :
             SplitLines(ReadProgramOutput({ "nmcli", "-t", "-g", "IP4.DNS", "device", "show", adapter }))) {
            for (std::string& server : SplitTerseFields(line)) {
                std::istringstream servers(server);
                for (std::string one; std::getline(servers, one, '|');) {
                    if (!one.empty()) {
                        out.dnsServers.push_back(one);
                    }
                }
            }
        }
        return true;
    }

    std::vector<ConnectionProfile> ListConnectionProfiles() override
    {
        std::vector<ConnectionProfile> profiles;
        for (const std::string& name :
             SplitLines(ReadProgramOutput({ "nmcli", "-t", "-f", "NAME", "connection", "show" }))) {
            ConnectionProfile profile;
            // The name must have its escapes removed before it goes back to nmcli as an argument:
            // a profile listed as Office\:2 is really called "Office:2".
            profile.name = SplitTerseFields(name)[0];
            const std::vector<std::string> details =
                SplitLines(ReadProgramOutput({ "nmcli", "-t", "-g", "connection.interface-name,802-11-wireless.ssid",
                                               "connection", "show", "id", profile.name }));
            if (!details.empty()) {
                const std::vector<std::string> fields = SplitTerseFields(details[0]);
                profile.interfaceName = fields[0];
                profile.ssid = fields.size() > 1 ? fields[1] : std::string();
            }
            profiles.push_back(profile);
        }
        return profiles;
    }

    bool ReadWirelessState(const std::string& adapter, std::string& state, int& signal) override
    {
        state.clear();
        signal = 0;
        for (const std::string& line :
             SplitLines(ReadProgramOutput({ "nmcli", "-t", "-f", "DEVICE,STATE", "device" }))) {
            const std::vector<std::string> fields = SplitTerseFields(line);
            if (fields.size() > 1 && fields[0] == adapter) {
                state = fields[1];
            }
        }
        for (const std::string& line : SplitLines(ReadProgramOutput(
                 { "nmcli", "-t", "-f", "IN-USE,SIGNAL", "device", "wifi", "list", "ifname", adapter }))) {
            const std::vector<std::string> fields = SplitTerseFields(line);
            // The network in use is marked with an asterisk, so a line "*:72" gives a signal of
            // 72. Without such a line the signal stays 0.
            if (fields.size() > 1 && fields[0] == "*") {
                signal = std::atoi(fields[1].c_str());
            }
        }
        // The state alone decides the result; a signal of 0 is no failure.
        return !state.empty();
    }

    bool ReadAvailableMemory(uint64_t& bytes) override
    {
        std::ifstream info("/proc/meminfo");
        for (std::string line; std::getline(info, line);) {
            if (line.rfind("MemAvailable:", 0) == 0) {
                // The number starts after the 13 characters of the label, and strtoull skips the
                // blanks before it. The kernel counts in units of 1024 bytes, so 2048 becomes
                // 2097152.
                bytes = std::strtoull(line.c_str() + 13, nullptr, 10) * 1024;
                return true;
            }
        }
        return false;
    }

    std::string ReadActiveHostName() override
    {
        char name[256] = {};
        // One byte less than the buffer is offered, so a name that fills it is still terminated.
        return gethostname(name, sizeof(name) - 1) == 0 ? std::string(name) : std::string();
    }

    std::string ReadStaticHostName() override
    {
        std::vector<std::string> lines = SplitLines(ReadProgramOutput({ "hostnamectl", "--static" }));
        // Without the host name service (a container, no systemd) the static name is the file it keeps it in;
        // without that either nothing is pending, and an empty name would read as a name change awaiting a restart.
        if (lines.empty() || lines[0].empty()) {
            std::ifstream file("/etc/hostname");
            std::string name;
            std::getline(file, name);
            lines = { name.empty() ? ReadActiveHostName() : name };
        }
        return lines[0];
    }

    bool ReadDisplayRotation(std::string& output, std::string& rotation) override
    {
        // "NAME connected primary 1080x1920+0+0 left (normal left inverted right x axis y axis) ..."
        for (const std::string& line : SplitLines(ReadProgramOutput({ "xrandr", "--query" }))) {
            std::istringstream words(line);
            std::string name, state, word;
            if (!(words >> name >> state) || state != "connected") {
                continue;
            }
            // xrandr puts no rotation word before the parenthesis when the output is not rotated,
            // so "normal" has to be the starting value.
            rotation = "normal";
            bool primary = false;
            // The words in parentheses list what the output could do, not what it does. Reading on
            // through the sample line above would replace "left" with "inverted" and then "right".
            while (words >> word && word[0] != '(') {
                if (word == "primary") {
                    primary = true;
                } else if (word == "left" || word == "right" || word == "inverted") {
                    rotation = word;
                }
            }
            // A primary output ends the search at once; without one, the last connected output is
            // the answer.
            output = name;
            if (primary) {
                return true;
            }
        }
        return !output.empty();
    }

    bool ListProcesses(const std::string& name, std::vector<int>& pids) override
    {
        std::vector<ProcessEntry> entries;
        // On failure the caller's list is left untouched.
        if (!ListProcessesByName(name, entries)) {
            return false;
        }
        pids.clear();
        for (const ProcessEntry& entry : entries) {
            // The layer ignores letter case; the name must match exactly here.
            if (entry.executableName == name) {
                pids.push_back(entry.pid);
            }
        }
        return true;
    }

    bool IsProcessRunning(int pid) override
    {
        ReapExitedChildren();
        const std::string stat = ReadFirstLine("/proc/" + std::to_string(pid) + "/stat");
        // The name in parentheses may itself contain parentheses or blanks, so the last closing
        // one is sought. The state letter stands two places after it: "812 (a) b) S 1" gives S. Z
        // is a process that has exited but has not been collected, which counts as ended. When
        // there is no such process the line is empty and the result is false.
        const size_t nameEnd = stat.rfind(')');
        return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] != 'Z';
    }
};

std::mutex g_readerMutex;
// Not owned: whoever sets a reader must keep it alive while it is set or a caller still uses it.
ISystemReader* g_testReader = nullptr;

ISystemReader& DefaultReader()
{
    // Chosen once, at the first call, so later changes to the variable have no effect. If the
    // named file cannot be loaded, the real machine is read instead.
    static ISystemReader* reader = []() -> ISystemReader* {
        const char* path = std::getenv(kFakeMachineVariable);
        if (path != nullptr && *path != '\0') {
            static CJsonSystemReader fake;
            if (fake.Load(path)) {
                return &fake;
            }
        }
        return &MachineSystemReader();
    }();
    return *reader;
}

// Gives an empty text for a missing member, a value that does not convert or a parent that is no
// object, so callers need no checks of their own.
std::string MemberText(const Json::Value& object, const char* name)
{
    std::string text;
    return object.isObject() && ConvertJsonToText(object[name], text) ? text : std::string();
}

}  // namespace

ISystemReader& MachineSystemReader()
{
    static CMachineReader machine;
    return machine;
}

ISystemReader& GetSystemReader()
{
    // The lock covers the choice of the reader, not its use; the returned reference is used after
    // the lock is released.
    std::lock_guard<std::mutex> lock(g_readerMutex);
    return g_testReader ? *g_testReader : DefaultReader();
}

void SetSystemReader(ISystemReader* reader)
{
    std::lock_guard<std::mutex> lock(g_readerMutex);
    g_testReader = reader;
}

// ---- The fake machine --------------------------------------------------------------------------------------

bool CJsonSystemReader::Load(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return file && LoadText(text.str());
}

bool CJsonSystemReader::LoadText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Parsed into a local value first, so text that is no JSON object leaves the machine loaded
    // before in place.
    Json::Value machine;
    if (!ParseJsonText(text, machine) || !machine.isObject()) {
        return false;
    }
    m_machine = machine;
    return true;
}

// The caller must hold m_mutex, and may use the pointer only while it does: it points into
// m_machine, which LoadText replaces.
const Json::Value* CJsonSystemReader::FindAdapter(const std::string& adapter) const
{
    for (const Json::Value& entry : m_machine["adapters"]) {
        if (MemberText(entry, "name") == adapter) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<NetworkAdapter> CJsonSystemReader::ListAdapters()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<NetworkAdapter> adapters;
    for (const Json::Value& entry : m_machine["adapters"]) {
        bool wireless = false;
        ConvertJsonToBool(entry["wireless"], wireless);
        adapters.push_back(NetworkAdapter { MemberText(entry, "name"), wireless, MemberText(entry, "mac"),
                                            MemberText(entry, "operState") });
    }
    return adapters;
}

bool CJsonSystemReader::ReadAdapterAddress(const std::string& adapter, AdapterAddress& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    out = AdapterAddress {};
    const Json::Value* entry = FindAdapter(adapter);
    if (!entry) {
        return false;
    }
    out.ipAddress = MemberText(*entry, "ip");
    out.subnetMask = MemberText(*entry, "mask");
    out.gateway = MemberText(*entry, "gateway");
    for (const Json::Value& server : (*entry)["dns"]) {
        out.dnsServers.push_back(server.asString());
    }
    return true;
}

std::vector<ConnectionProfile> CJsonSystemReader::ListConnectionProfiles()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ConnectionProfile> profiles;
    for (const Json::Value& entry : m_machine["profiles"]) {
        profiles.push_back(
            ConnectionProfile { MemberText(entry, "name"), MemberText(entry, "interface"), MemberText(entry, "ssid") });
    }
    return profiles;
}

bool CJsonSystemReader::ReadWirelessState(const std::string& adapter, std::string& state, int& signal)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Json::Value* entry = FindAdapter(adapter);
    state = entry ? MemberText(*entry, "wirelessState") : std::string();
    signal = 0;
    if (entry) {
        ConvertJsonToInt32((*entry)["signal"], signal);
    }
    return !state.empty();
}

bool CJsonSystemReader::ReadAvailableMemory(uint64_t& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The member test comes first, so a machine without this entry gives false and leaves the
    // caller's value alone.
    return m_machine.isMember("availableMemory") && ConvertJsonToUInt64(m_machine["availableMemory"], bytes);
}

std::string CJsonSystemReader::ReadActiveHostName()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return MemberText(m_machine, "hostName");
}

std::string CJsonSystemReader::ReadStaticHostName()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return MemberText(m_machine, "staticHostName");
}

bool CJsonSystemReader::ReadDisplayRotation(std::string& output, std::string& rotation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Json::Value& display = m_machine["display"];
    output = MemberText(display, "output");
    rotation = MemberText(display, "rotation");
    return !output.empty();
}

bool CJsonSystemReader::ListProcesses(const std::string& name, std::vector<int>& pids)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    pids.clear();
    const Json::Value& processes = m_machine["processes"];
    // A name that is not listed means no such process is running; that is a valid answer, so the
    // result is still true with an empty list.
    if (processes.isObject() && processes.isMember(name)) {
        for (const Json::Value& pid : processes[name]) {
            pids.push_back(pid.asInt());
        }
    }
    return true;
}

bool CJsonSystemReader::IsProcessRunning(int pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_processPolls;
    // An end time set through EndProcessAfter outranks the document: with 200 ms the process
    // counts as running until then and as ended afterwards, even if it is listed. ListProcesses
    // does not consult these times and goes on listing it.
    const auto end = m_processEnds.find(pid);
    if (end != m_processEnds.end()) {
        return std::chrono::steady_clock::now() < end->second;
    }
    for (const std::string& name : m_machine["processes"].getMemberNames()) {
        for (const Json::Value& listed : m_machine["processes"][name]) {
            if (listed.asInt() == pid) {
                return true;
            }
        }
    }
    return false;
}

void CJsonSystemReader::EndProcessAfter(int pid, std::chrono::milliseconds time)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted from this call on a clock that changes to the system time do not move; a second call
    // for the same process replaces the first.
    m_processEnds[pid] = std::chrono::steady_clock::now() + time;
}

// ---- Start times and the login's MAC address ---------------------------------------------------------------

int64_t ReadSystemStartTime()
{
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
        if (line.rfind("btime ", 0) == 0) {
            // The boot time in seconds since 1970, after the 6 characters of the label. The 0
            // returned when it is missing is what ReadProcessStartTime tests for.
            return std::strtoll(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

int64_t ReadProcessStartTime()
{
    // Field 22 of /proc/self/stat, in clock ticks since the machine started; the name field before it may
    // hold blanks, so counting starts after its closing parenthesis.
    const std::string stat = ReadFirstLine("/proc/self/stat");
    const size_t nameEnd = stat.rfind(')');
    const int64_t systemStart = ReadSystemStartTime();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (nameEnd == std::string::npos || systemStart == 0 || ticksPerSecond <= 0) {
        return 0;
    }
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    // The first field after the name is number 3, hence the starting index.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            // With a boot time of 1700000000, 100 ticks per second and a field of 12345 the result
            // is 1700000123; the division drops the fraction of a second.
            return systemStart + std::strtoll(field.c_str(), nullptr, 10) / ticksPerSecond;
        }
    }
    return 0;
}

std::string FormatMacAddress(const std::string& address)
{
    std::string text;
    for (char c : address) {
        // "00:1a:2b" becomes "00-1A-2B". The cast to unsigned char is needed because toupper is
        // not defined for negative values other than EOF.
        text += c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string ReadAdapterMacAddress(bool wireless)
{
    // Asks the current reader, so a fake machine's address is used when one is set. An adapter of
    // the right kind with no address is passed over for the next one, and an empty text means that
    // none had one.
    for (const NetworkAdapter& adapter : GetSystemReader().ListAdapters()) {
        if (adapter.wireless == wireless && !adapter.macAddress.empty()) {
            return FormatMacAddress(adapter.macAddress);
        }
    }
    return std::string();
}
