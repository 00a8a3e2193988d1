#pragma once

#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Every read of the machine goes through one reader. Tests replace it with a fake; a program started with
// the environment variable VALKO_FAKE_MACHINE naming a JSON file reads that file instead of the machine
// (a test hook, off unless set).

// A network interface; its name is the adapter's identity.
struct NetworkAdapter {
    std::string name;
    bool wireless = false;
    // "aa:bb:cc:dd:ee:ff" as the kernel gives it; empty when the interface has none.
    std::string macAddress;
    // "up", "down", ... as /sys/class/net/IF/operstate.
    std::string operState;
};

// The IPv4 settings an interface runs with; texts empty where there is none.
struct AdapterAddress {
    std::string ipAddress;
    std::string subnetMask;
    std::string gateway;
    std::vector<std::string> dnsServers;
};

// A connection profile of the network manager; wireless profiles carry their network name.
struct ConnectionProfile {
    std::string name;
    std::string interfaceName;
    std::string ssid;
};

class ISystemReader {
public:
    virtual ~ISystemReader() = default;

    // In name order; loopback and virtual interfaces skipped.
    virtual std::vector<NetworkAdapter> ListAdapters() = 0;
    // False when the interface is unknown.
    virtual bool ReadAdapterAddress(const std::string& adapter, AdapterAddress& out) = 0;
    virtual std::vector<ConnectionProfile> ListConnectionProfiles() = 0;
    // The network manager's state word of a wireless interface ("connected", "disconnected", ...) and the
    // signal quality (0-100) of the network it is on; false when the state cannot be read.
    virtual bool ReadWirelessState(const std::string& adapter, std::string& state, int& signal) = 0;
    // MemAvailable of /proc/meminfo in bytes; false when it cannot be read.
    virtual bool ReadAvailableMemory(uint64_t& bytes) = 0;
    // The name in use (gethostname) and the static name that holds from the next start.
    virtual std::string ReadActiveHostName() = 0;
    virtual std::string ReadStaticHostName() = 0;
    // The primary display's output name and rotation ("normal", "left", "inverted", "right"); false when
    // unknown.
    virtual bool ReadDisplayRotation(std::string& output, std::string& rotation) = 0;
    // Ids of the running processes of the calling user whose executable is named exactly `name`.
    virtual bool ListProcesses(const std::string& name, std::vector<int>& pids) = 0;
    virtual bool IsProcessRunning(int pid) = 0;
};

// The reader in use: the one a test set, else the fake machine file of VALKO_FAKE_MACHINE, else the machine.
ISystemReader& GetSystemReader();
// Tests: replaces the reader until called again with null (not owned).
void SetSystemReader(ISystemReader* reader);
// The reader of the machine itself, whatever the environment says.
ISystemReader& MachineSystemReader();

// A machine described by a JSON object (the fake-machine file's form):
// { "adapters": [ { "name", "wireless", "mac", "operState", "ip", "mask", "gateway", "dns": [..],
//                   "wirelessState", "signal" } ],
//   "profiles": [ { "name", "interface", "ssid" } ], "availableMemory", "hostName", "staticHostName",
//   "display": { "output", "rotation" }, "processes": { "name": [ pids ] } }
// Tests may change it while another thread reads it.
class CJsonSystemReader : public ISystemReader {
public:
    CJsonSystemReader() = default;
    // False when the file cannot be read or is no JSON object.
    bool Load(const std::string& path);
    bool LoadText(const std::string& text);

    std::vector<NetworkAdapter> ListAdapters() override;
    bool ReadAdapterAddress(const std::string& adapter, AdapterAddress& out) override;
    std::vector<ConnectionProfile> ListConnectionProfiles() override;
    bool ReadWirelessState(const std::string& adapter, std::string& state, int& signal) override;
    bool ReadAvailableMemory(uint64_t& bytes) override;
    std::string ReadActiveHostName() override;
    std::string ReadStaticHostName() override;
    bool ReadDisplayRotation(std::string& output, std::string& rotation) override;
    bool ListProcesses(const std::string& name, std::vector<int>& pids) override;
    bool IsProcessRunning(int pid) override;

    // How often IsProcessRunning was asked. A pid given here runs until the time has passed.
    int ProcessPolls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_processPolls;
    }
    void EndProcessAfter(int pid, std::chrono::milliseconds time);

private:
    const Json::Value* FindAdapter(const std::string& adapter) const;

    mutable std::mutex m_mutex;
    Json::Value m_machine { Json::objectValue };
    std::map<int, std::chrono::steady_clock::time_point> m_processEnds;
    int m_processPolls = 0;
};

// Reads of the machine the stall reports about itself.

// Unix seconds of the time the machine started; 0 when it cannot be told.
int64_t ReadSystemStartTime();
// Unix seconds of the time this process started; 0 when it cannot be told.
int64_t ReadProcessStartTime();

// The physical address of the first wireless (or, when not wireless, the first wired) network adapter in
// name order, loopback and virtual interfaces skipped: upper-case hexadecimal, two digits a byte, bytes
// joined by "-". Empty when there is no such adapter.
std::string ReadAdapterMacAddress(bool wireless);

// "aa:bb:..." as "AA-BB-...".
std::string FormatMacAddress(const std::string& address);
