#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A wall clock of their own for the programs a test starts (ProgramRun::SetEnvironment with Environment()):
// libfaketime preloaded, moved through a control file while they run, as a network time step moves a real
// stall's clock. The monotonic clock stays real, as it does under such a step; the machine's clock and time
// zone are never touched. Children the programs start inherit the clock.
class FakeWallClock {
public:
    // The control file is made in the folder; the clock starts at the real time.
    explicit FakeWallClock(const std::string& folder);
    // Removes what libfaketime left in /dev/shm for programs that ended without its clean-up (killed) since.
    ~FakeWallClock();
    FakeWallClock(const FakeWallClock&) = delete;
    FakeWallClock& operator=(const FakeWallClock&) = delete;

    // The preload library of the faketime package; empty when it is not installed.
    static std::string Library();

    // The entries that put a program on this clock; a time zone (IANA name) for the program alone when given.
    std::vector<std::string> Environment(const std::string& timeZone = "") const;

    // From now on the programs' clock reads the real time plus the offset.
    void SetOffset(int64_t seconds);
    // Moves the programs' clock by the seconds (back when negative) and lets it run on from there.
    void Jump(int64_t seconds) { SetOffset(m_offset + seconds); }
    // The programs' clock reads `when` now and runs on from there.
    void SetNow(std::time_t when) { SetOffset(static_cast<int64_t>(when) - static_cast<int64_t>(std::time(nullptr))); }
    // What the programs' clock reads now.
    std::time_t Now() const { return std::time(nullptr) + static_cast<std::time_t>(m_offset); }

private:
    std::string m_file;
    int64_t m_offset = 0;
    std::filesystem::file_time_type m_created = std::filesystem::file_time_type::clock::now();
};

}  // namespace testing_support
