/*
 * Turns a button library's events into a press count and reports, and silences them while they
 * come too fast. ButtonPressed and ButtonReleased first pass each event to RecordEvent, which
 * stamps it into the history and may turn the sensor flag off; the flag read afterwards decides
 * whether the event is counted and reported. CheckSensorDelay turns the flag on again after a
 * quiet period. LoadButtonLibrary is a separate helper with which the derived providers bind their
 * library entries.
 */
#include "stall/services/red_button/RedButtonProvider.h"

#include "platform/qev_eps_sim/loader/EngineLibrary.h"
#include "utilities/Timer.h"
#include "utilities/configuration/ConfigRanges.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kCategory = "RedButtonProvider";

// The folder is shared by every provider object, so it has its own lock rather than the per-object
// m_mutex.
std::mutex g_folderMutex;
std::string g_libraryFolder;

std::string LibraryFolder()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    if (g_libraryFolder.empty()) {
        return ProgramFolder();
    }
    // back() needs a non-empty string, which the return above ensures. The slash lets the caller
    // append a file name directly: "/opt/lib" becomes "/opt/lib/".
    return g_libraryFolder.back() == '/' ? g_libraryFolder : g_libraryFolder + "/";
}

}  // namespace

CRedButtonProvider::CRedButtonProvider(CRedButtonReports& reports)
    : m_reports(reports)
    , m_clock(&MonotonicSeconds)
{}

void CRedButtonProvider::SetLibraryFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_libraryFolder = folder;
}

bool CRedButtonProvider::Init()
{
    ReadConfig();
    OnConfigRead();
    // Taken only now because ReadConfig locks the same non-recursive mutex; holding it across that
    // call would deadlock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sensorGood = true;
    m_history.clear();
    return true;
}

void CRedButtonProvider::ReadConfig()
{
    // Without a configuration the current values stay, at first the defaults in the header.
    if (!g_pConfiguration) {
        return;
    }
    const CConfiguration& config = *g_pConfiguration;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_checkEnabled = config.GetBool("Sensors", "RedButtonBadSensorCheckEnabled");
    m_eventLimit = config.GetInt("Sensors", "RedButtonEventLimit");
    m_timeLimitSeconds = GetIntInRange(config, "Sensors", "RedButtonTimeLimitSeconds");
    m_badTimeDelaySeconds = GetIntInRange(config, "Sensors", "RedButtonBadTimeDelaySeconds");
}

int CRedButtonProvider::GetPressCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pressCount;
}

bool CRedButtonProvider::IsSensorGood() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sensorGood;
}

void CRedButtonProvider::ButtonPressed()
{
    bool wentBad = false;
    bool counted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is read after RecordEvent, so the press that makes the sensor bad is itself
        // neither counted nor reported as a press.
        wentBad = RecordEvent();
        counted = m_sensorGood;
        if (counted) {
            ++m_pressCount;
        }
    }
    if (wentBad) {
        ReportBadSensor();
    }
    if (counted) {
        m_reports.ReportRedButtonPressed();
    }
}

void CRedButtonProvider::ButtonReleased()
{
    bool wentBad = false;
    bool good = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wentBad = RecordEvent();
        good = m_sensorGood;
    }
    if (wentBad) {
        ReportBadSensor();
    }
    if (good) {
        m_reports.ReportRedButtonReleased();
    }
}

bool CRedButtonProvider::RecordEvent()
{
    m_history.push_front(m_clock());
    // The size is cast to a signed type so that a negative limit compares correctly. With a limit
    // of -1 even an empty history is "too long", and the empty test is what ends the loop.
    while (static_cast<int64_t>(m_history.size()) > m_eventLimit && !m_history.empty()) {
        m_history.pop_back();
    }
    // A limit below 2 leaves no span to compare: the check is skipped.
    if (!m_checkEnabled || !m_sensorGood || !ChecksEventRate(m_eventLimit) ||
        static_cast<int64_t>(m_history.size()) < m_eventLimit) {
        return false;
    }
    // The history is full here, so front minus back is the time the last m_eventLimit events took,
    // presses and releases alike. With 20 events and 5 seconds, stamps from 100 to 104 give 4 and
    // the sensor goes bad; 100 to 105 give 5 and it stays good.
    if (m_history.front() - m_history.back() < m_timeLimitSeconds) {
        m_sensorGood = false;
        return true;
    }
    return false;
}

void CRedButtonProvider::ReportBadSensor()
{
    int eventLimit = 0;
    int timeLimitSeconds = 0;
    {
        // Copies both limits under the lock so that the report can go out without it.
        std::lock_guard<std::mutex> lock(m_mutex);
        eventLimit = m_eventLimit;
        timeLimitSeconds = m_timeLimitSeconds;
    }
    LOG_WARNING(kCategory, "Red button events coming too quickly, sensor is bad");
    m_reports.ReportRedButtonBadSensor(eventLimit, timeLimitSeconds);
}

void CRedButtonProvider::CheckSensorDelay()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Events are recorded while the sensor is bad too, so each one restarts the wait. With the
        // newest at 100 and a delay of 20, the check returns at 119 and recovers at 120.
        if (m_sensorGood || m_history.empty() || m_history.front() + m_badTimeDelaySeconds > m_clock()) {
            return;
        }
        m_sensorGood = true;
    }
    LOG_INFO(kCategory, "Red button time delay elapsed, sensor is good again");
    m_reports.ReportRedButtonSensorOk();
}

void* CRedButtonProvider::LoadButtonLibrary(const char* fileName, const std::vector<const char*>& names,
                                            std::vector<void*>* entries)
{
    const std::string path = LibraryFolder() + fileName;
    std::string reason;
    LibraryHandle library = LoadLibraryFile(path, &reason);
    // Sized before the lookup so that every index is valid and a library that did not load leaves
    // only nulls.
    entries->assign(names.size(), nullptr);
    bool complete = library != nullptr;
    for (size_t i = 0; complete && i < names.size(); ++i) {
        (*entries)[i] = FindLibraryEntry(library, names[i]);
        complete = (*entries)[i] != nullptr;
    }
    if (complete) {
        return library;
    }
    if (library) {
        UnloadLibraryFile(library, path, &reason);
    }
    // Entries found before the missing one would point into the unloaded library, so they are
    // cleared as well.
    entries->assign(names.size(), nullptr);
    return nullptr;
}
