/*
 * Keeps the stall device's machine in order: power and log-off commands, a low-memory watch, a
 * size check on one configured file, and clock resyncs. The checks are stepped by repeated calls
 * and keep their progress in members between them, so a problem is reported when its state changes
 * and not on each pass. The file check does its disk work on a thread of its own, and the resync
 * runs as a separate process that TimeResyncTick polls until it ends.
 */
#include "stall/device/StallDevice.h"

#include "platform/system/SystemReader.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/utility/EnvironmentUtil.h"
#include "utilities/FileSystem.h"
#include "utilities/configuration/ConfigRanges.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kStallDeviceUpkeepCategory = "STALL DEVICE";
constexpr const char* kEnvironmentCategory = "STALL ENVIRONMENT";

// kResyncWaiting is set only once m_resyncProcess holds a started process, because TimeResyncTick
// uses the pointer in that state without a null check.
enum ResyncState : int32_t { kResyncIdle = 0, kResyncWaiting = 1 };
// A check moves the state by one step at most: ok to too large, then to too large for too long.
// Either of the last two goes back to ok when the file shrinks or no file matches.
enum FileCheckState : int32_t { kFileSizeOk = 0, kFileTooLarge = 1, kFileTooLargeTooLong = 2 };

// The first file (not a folder) of the folder whose name matches the pattern, letter case ignored as the
// design's file search does; false when there is none.
bool FindFirstMatchingFile(const std::string& folder, const std::string& pattern, std::string& path)
{
    // For fnmatch "*.*" needs a dot in the name, so a file called "errorlog" would be missed; "*"
    // takes names without an extension too.
    const std::string wildcard = pattern == "*.*" ? "*" : pattern;
    bool found = false;
    ForEachEntry(folder, Links::Follow, [&](const DirectoryEntry& entry) {
        if (entry.kind == EntryKind::Folder || fnmatch(wildcard.c_str(), entry.name, FNM_CASEFOLD) != 0) {
            // True goes on to the next entry, false ends the search.
            return true;
        }
        // Joined without a separator, so the folder has to come in with its trailing one.
        path = folder + entry.name;
        found = true;
        return false;
    });
    return found;
}

}  // namespace

// ---- PC actions --------------------------------------------------------------------------------------------

bool CStallDevice::RebootNow()
{
    // A status of 0 means the request was accepted; the machine may still be running when this
    // returns.
    const int status = RunSystemCommand(m_rootFolder, { "systemctl", "reboot" });
    if (status != 0) {
        LOG_ERROR(kStallDeviceUpkeepCategory, "The OS refused the reboot (%d)", status);
    }
    return status == 0;
}

bool CStallDevice::ShutdownNow()
{
    const int status = RunSystemCommand(m_rootFolder, { "systemctl", "poweroff" });
    if (status != 0) {
        LOG_ERROR(kStallDeviceUpkeepCategory, "The OS refused the shutdown (%d)", status);
    }
    return status == 0;
}

// Ends the sessions of the user this process runs as, which can include its own. The hardware
// watchdog is disabled only after the software one has stopped. When the log-off succeeds, both
// are left as they are.
bool CStallDevice::LogOffCurrentUser()
{
    LOG_TRACE(kEnvironmentCategory, "Logging off current user");
    bool hardwareWatchdogDisabled = false;
    if (StopSoftwareWatchdog()) {
        hardwareWatchdogDisabled = DisableHardwareWatchdog();
    }
    const int status = RunSystemCommand(m_rootFolder, { "loginctl", "terminate-user", std::to_string(getuid()) });
    if (status == 0) {
        return true;
    }
    LOG_ERROR(kEnvironmentCategory, "Unable to log off the current user.");
    // The session goes on, so supervision that was taken down completely is started again.
    if (hardwareWatchdogDisabled) {
        StartSoftwareWatchdog();
    }
    return false;
}

// ---- Memory ------------------------------------------------------------------------------------------------

void CStallDevice::CheckLowMemory()
{
    // m_lowMemory makes each crossing count once. With a threshold of 100 MB, a fall to 90 MB is
    // reported, a further fall to 80 MB is not, and a return to exactly 100 MB reports the
    // recovery. A failed reading leaves the flag as it was.
    uint64_t available = 0;
    if (!GetSystemReader().ReadAvailableMemory(available)) {
        // Checked on every pass: a machine that cannot give the figure would flood the log.
        if (!m_memoryStatusFailing || m_memoryStatusLogTimer.IsExpired()) {
            LOG_ERROR(kStallDeviceUpkeepCategory, "Failed to retrieve memory status with error %d", errno);
            m_memoryStatusFailing = true;
            m_memoryStatusLogTimer.Restart();
        }
        return;
    }
    // Cleared on success so that the next failure is logged at once and does not wait for the
    // timer.
    m_memoryStatusFailing = false;
    const uint64_t threshold = static_cast<uint32_t>(m_lowMemoryThresholdBytes);
    const int lowBits = static_cast<int>(static_cast<uint32_t>(available));
    if (available < threshold && !m_lowMemory) {
        m_lowMemory = true;
        LOG_INFO(kStallDeviceUpkeepCategory, "Low memory detected, current bytes: %d", lowBits);
        // The cast loses nothing here: the value is below a threshold that itself fits in 32 bits.
        ReportLowMemory(static_cast<uint32_t>(available));
    } else if (available >= threshold && m_lowMemory) {
        m_lowMemory = false;
        LOG_INFO(kStallDeviceUpkeepCategory, "Recovered from low memory state, current bytes: %d", lowBits);
        ReportLowMemoryRecovered();
    }
}

// ---- File check --------------------------------------------------------------------------------------------

void CStallDevice::FileCheckTick()
{
    if (!m_fileCheckTimer.IsExpired()) {
        return;
    }
    if (!m_fileCheckRunning) {
        // The thread's lambda holds its own reference, so the record outlives this object if the
        // thread does. Only one check runs at a time, which is why its fields can be used without
        // a lock.
        std::shared_ptr<FileCheckRecord> record = m_fileCheck;
        m_fileCheckRunning = m_fileCheckThread.Start([record] { return FileCheckThread(*record); });
    } else if (m_fileCheckThread.Wait(0)) {
        m_fileCheckRunning = false;
        // Restarted when the check has ended, so a slow disk lengthens the cycle and checks never
        // overlap.
        m_fileCheckTimer.Restart();
    }
}

int CStallDevice::FileCheckThread(FileCheckRecord& record)
{
    int64_t maxBytes = 0;
    std::string pattern;
    if (g_pConfiguration) {
        maxBytes = g_pConfiguration->GetInt("FileCheck", "MaxFileSizeBytes");
        pattern = g_pConfiguration->GetString("FileCheck", "FileCheckFullPath");
    }
    const ConfigFilePattern watched = SplitConfigFilePattern(pattern);
    std::string path;
    if (FindFirstMatchingFile(watched.folder, watched.pattern, path)) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        // On an error file_size returns the largest possible value, which must not pass for a huge
        // file; a size that cannot be read counts as 0.
        const bool tooLarge = static_cast<int64_t>(error ? 0 : size) > maxBytes;
        const int32_t thresholdSeconds =
            g_pConfiguration ? g_pConfiguration->GetInt("FileCheck", "ThresholdTimeSeconds") : 0;
        if (tooLarge && record.state == kFileSizeOk) {
            LOG_DEBUG(kStallDeviceUpkeepCategory, "File (%s) above size threshold (%d bytes)", path.c_str(),
                      static_cast<int>(maxBytes));
            record.firstSeenTooLarge = GetUtcNow();
            record.state = kFileTooLarge;
        } else if (tooLarge && record.state == kFileTooLarge) {
            // Reached on a later check than the one that set the start time. With a threshold of
            // 60 seconds and a file first seen too large at 12:00:00, the first check at or after
            // 12:01:00 reports it.
            CSystemTime due = record.firstSeenTooLarge;
            AddSeconds(due, thresholdSeconds);
            if (GetUtcNow() >= due) {
                LOG_INFO(kStallDeviceUpkeepCategory, "File (%s) above size and time threshold (%d seconds)",
                         path.c_str(), thresholdSeconds);
                ReportFileTooLarge(record.firstSeenTooLarge, static_cast<int>(error ? 0 : size), path);
                // No branch handles a file that is still too large in this state, so the report
                // goes out once per episode.
                record.state = kFileTooLargeTooLong;
            }
        } else if (!tooLarge && record.state != kFileSizeOk) {
            LOG_INFO(kStallDeviceUpkeepCategory, "File (%s) below size threshold (%d bytes)", path.c_str(),
                     static_cast<int>(maxBytes));
            ReportFileSizeOk();
            record.state = kFileSizeOk;
        }
    } else if (record.state != kFileSizeOk) {
        LOG_INFO(kStallDeviceUpkeepCategory, "No matching file found. Below file size threshold.");
        ReportFileSizeOk();
        record.state = kFileSizeOk;
    }
    return 1;
}

// ---- Time service ------------------------------------------------------------------------------------------

void CStallDevice::ConfigureTimeServer()
{
    if (!m_timeResyncEnabled) {
        return;
    }
    const std::string server = GetStoreServerAddress(m_storeNumber);
    if (m_mayChangeComputerSettings) {
        SetNtpServer(server);
        RestartService("w32time");
    }
}

void CStallDevice::StartTimeResync()
{
    m_resyncStart = CSystemTime();
    m_resyncEnd = CSystemTime();
    LOG_TRACE(kStallDeviceUpkeepCategory, "Starting time resync process.");
    m_resyncProcess = StartTimeResyncProcess();
    if (m_resyncProcess) {
        LOG_TRACE(kStallDeviceUpkeepCategory, "Time resync process started successfully");
        m_resyncStopwatch.Restart();
        m_resyncStart = GetLocalNow();
        m_timeResyncState = kResyncWaiting;
    } else {
        LOG_ERROR(kStallDeviceUpkeepCategory, "Could not start time resync process.");
        // A failed start waits a full period before the next try; otherwise each tick would try
        // again.
        m_timeResyncTimer.Restart();
        m_timeResyncState = kResyncIdle;
    }
}

void CStallDevice::TimeResyncTick()
{
    switch (m_timeResyncState) {
    case kResyncIdle:
        if (m_timeResyncEnabled && m_timeResyncTimer.IsExpired()) {
            StartTimeResync();
        }
        break;
    case kResyncWaiting: {
        if (!m_resyncProcess->HasEnded()) {
            break;
        }
        m_resyncStopwatch.Stop();
        m_resyncEnd = GetLocalNow();
        // What the wall clock moved beyond the time that passed.
        const int shift =
            DiffLocalSeconds(m_resyncEnd, m_resyncStart) - static_cast<int>(m_resyncStopwatch.GetElapsedSeconds());
        LOG_INFO(kStallDeviceUpkeepCategory, "System clock shifted %d second(s).", shift);
        // Both figures are whole seconds, so a difference of 1 can come from rounding alone.
        if (std::abs(shift) > 1) {
            LOG_WARNING(kStallDeviceUpkeepCategory,
                        "System clock shifted by an amount greater than 1 second. Sending observation.");
        }
        m_resyncProcess.reset();
        m_resyncStart = CSystemTime();
        m_resyncEnd = CSystemTime();
        m_timeResyncTimer.Restart();
        m_timeResyncState = kResyncIdle;
        break;
    }
    default:
        LOG_ERROR(kStallDeviceUpkeepCategory, "Unknown TimeSync state: %d", m_timeResyncState);
        break;
    }
}

// Gives up on a running resync without working out a shift. The state has to go back to idle
// together with the pointer, or the next tick would use a null process.
void CStallDevice::StopTimeResyncWatch()
{
    if (m_timeResyncState == kResyncWaiting) {
        m_resyncProcess.reset();
        m_timeResyncState = kResyncIdle;
    }
}
