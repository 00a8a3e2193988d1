#include "support/FakeWallClock.h"

#include "support/BuildPaths.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace testing_support {

FakeWallClock::FakeWallClock(const std::string& folder)
    : m_file((std::filesystem::path(folder) / "faketime.rc").string())
{
    SetOffset(0);
}

FakeWallClock::~FakeWallClock()
{
    // "faketime_shm_PID" and "sem.faketime_sem_PID", each process's own; a process still running keeps its pair.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string name = entry.path().filename().string();
        std::string pid;
        for (const char* prefix : { "faketime_shm_", "sem.faketime_sem_" }) {
            if (name.rfind(prefix, 0) == 0) {
                pid = name.substr(std::string(prefix).size());
            }
        }
        std::error_code stale;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos ||
            std::filesystem::exists("/proc/" + pid, stale) || entry.last_write_time(stale) < m_created) {
            continue;
        }
        std::filesystem::remove(entry.path(), stale);
    }
}

std::string FakeWallClock::Library()
{
    // The thread-safe variant: the programs read the clock from many threads.
    for (const char* path :
         { "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
           "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1", "/usr/lib/faketime/libfaketimeMT.so.1" }) {
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            return path;
        }
    }
    return {};
}

std::vector<std::string> FakeWallClock::Environment(const std::string& timeZone) const
{
    std::vector<std::string> entries {
        // The shim first: a sanitized program reads the monotonic clock before libfaketime can start.
        "LD_PRELOAD=" + BuildFolder() + "/tests/libmonotonic_clock_shim.so:" + Library(),
        "FAKETIME_TIMESTAMP_FILE=" + m_file,
        // Read at every call: a jump shows at once, as a time step does.
        "FAKETIME_NO_CACHE=1",
        // A time step leaves the monotonic clock alone; timers and spans run on it.
        "FAKETIME_DONT_FAKE_MONOTONIC=1",
    };
    if (!timeZone.empty()) {
        entries.push_back("TZ=" + timeZone);
    }
    return entries;
}

void FakeWallClock::SetOffset(int64_t seconds)
{
    m_offset = seconds;
    // Written aside and renamed: a program reading it at that moment sees the old offset or the new one.
    const std::string aside = m_file + ".new";
    {
        std::ofstream out(aside, std::ios::trunc);
        out << (seconds < 0 ? "-" : "+") << (seconds < 0 ? -seconds : seconds) << "\n";
    }
    std::rename(aside.c_str(), m_file.c_str());
}

}  // namespace testing_support
