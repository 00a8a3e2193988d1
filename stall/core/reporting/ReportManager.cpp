/*
 * Runs the worker that gathers what the state streams record and gets it onto disk. Boot opens the
 * database, rebuilds the streams from the last persisted file and works out how the previous run
 * ended. Each run step then handles the waiting packets and moves finished events and traces from
 * the streams through the shared queues into the database. Stream state is written out when
 * something changed. The manager lock guards the streams, and the queue lock guards the queues and
 * the store and stall numbers. Where both are needed, the manager lock is taken first.
 */
#include "stall/core/reporting/ReportManager.h"

#include "data/report/shared/StateStreamCatalogue.h"
#include "data/volm4/VOLM4_MarketingStatus.h"
#include "data/volm4/VOLM4_SoftwareStatus.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/SQLiteReportDatabase.h"
#include "utilities/FileSystem.h"
#include "utilities/JsonRead.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

CReportManager* g_pReportManager = nullptr;

namespace {

constexpr const char* kReportManagerCategory = "Report Mgr";

constexpr CStallComponent::Traits kTraits {
    .category = kReportManagerCategory,
    .threadName = "ReportMgr",
    .periodMs = 30,
    .bootAnswerType = "CMD",
    .shutdownAnswerType = "CMD",
};

// Bounds how far off the assumed time of a dirty shutdown can be. With a stamp at 10:00:00 and
// power lost at 10:00:45, the next start takes 10:00:00 as the end of the run.
constexpr int64_t kStampPeriodSeconds = 60;

// The two stamp files are written in turn, so a run killed while writing one still leaves the
// other readable. Finding either of them at start means that the previous run did not end cleanly.
constexpr const char* kFirstStampFile = "process_1.ts";
constexpr const char* kSecondStampFile = "process_2.ts";
constexpr const char* kCrashRecordFile = "crash_record.txt";

struct PersistedFile {
    const char* name;
    const char* letter;
};
// These are also written in turn. The array index is what LoadPersistedStreams chooses by, and the
// letter serves the log messages.
constexpr PersistedFile kPersistedFiles[] = { { "state_streams_a.json", "A" }, { "state_streams_b.json", "B" } };

// False when the file cannot be opened for reading.
bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    std::ostringstream contents;
    // An empty file inserts nothing and leaves the text empty, yet the function still returns
    // true. For a stamp file this matters, because being present counts even when the contents are
    // useless.
    contents << file.rdbuf();
    text = contents.str();
    return true;
}

// Writes from empty; false when the file cannot be opened for writing.
bool WriteWholeFile(const std::string& path, const std::string& text)
{
    // Truncation destroys the old contents before the new ones are written, so a process that dies
    // here leaves an empty or partial file. The callers alternate between two files for this
    // reason.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        return false;
    }
    file << text;
    return true;
}

std::string StyledText(const Json::Value& value) { return Json::StyledWriter().write(value); }

// Types rebuilt from the persisted file only to be closed at start; their components make new ones.
bool IsClosedAtStart(const std::string& type) { return type == "Modal" || type == "CatalogStatus" || type == "Action"; }
// Types that live on across runs.
bool IsRegisteredAgain(const std::string& type) { return type == "SoftwareInstall" || type == "SoftwareUpgrade"; }

}  // namespace

CReportManager::CReportManager(CTimer::Clock stampClock)
    : CStallComponent(kTraits)
    , m_stampTimer(stampClock)
{
}

// After a normal shutdown step the database pointer is already null and nothing happens here. This
// covers a manager destroyed while still running.
CReportManager::~CReportManager()
{
    if (m_database && m_database->IsOpen()) {
        m_database->Close();
    }
}

// Returns the worker to Idle and forgets a pending shutdown, the sync progress and both info
// records. Streams, queued records and the database are left as they are.
void CReportManager::Reset()
{
    SetMode(ComponentMode::Idle);
    m_shutdownRequested = false;
    m_syncState = 0;
    CMutexLock lock(m_infoLock);
    m_softwareInfoChanged = false;
    m_marketingInfoChanged = false;
    m_softwareInfo.reset();
    m_marketingInfo.reset();
}

// Frees the records but leaves both changed flags as they stand, unlike Reset.
void CReportManager::ReleaseInfoRecords()
{
    CMutexLock lock(m_infoLock);
    m_softwareInfo.reset();
    m_marketingInfo.reset();
}

// Takes ownership and replaces an earlier record even if nobody has picked it up yet, so the
// latest one wins. The flag is set under the same lock, so a reader holding that lock sees record
// and flag together.
void CReportManager::SetSoftwareInfo(std::unique_ptr<CVOLM4_SoftwareStatus> info)
{
    CMutexLock lock(m_infoLock);
    m_softwareInfo = std::move(info);
    m_softwareInfoChanged = true;
}

void CReportManager::SetMarketingInfo(std::unique_ptr<CVOLM4_MarketingStatus> info)
{
    CMutexLock lock(m_infoLock);
    m_marketingInfo = std::move(info);
    m_marketingInfoChanged = true;
}

std::string CReportManager::ReportsFolder() const { return ReportsFolderPath(m_rootFolder); }

// Runs one mode per call. A mode set inside a handler takes effect at the next call.
void CReportManager::Step()
{
    switch (GetMode()) {
    case ComponentMode::Idle:
        StepIdle();
        break;
    case ComponentMode::Boot:
        StepBoot();
        break;
    case ComponentMode::Run:
        StepRun();
        break;
    case ComponentMode::Shutdown:
        StepShutdown();
        break;
    }
}

// Takes at most one packet per step. Packets queued behind the boot command therefore stay in the
// queue until StepRun reads them, while other packets that arrive before it are logged and
// dropped.
void CReportManager::StepIdle()
{
    std::unique_ptr<CAppBusPacket> packet = m_fromDevice ? m_fromDevice->Pop() : nullptr;
    if (!packet) {
        return;
    }
    if (packet->Matches("POST", "/boot")) {
        LOG_INFO(kReportManagerCategory, "**** Boot started.");
        SetMode(ComponentMode::Boot);
    } else {
        LOG_WARNING(kReportManagerCategory, "(Idle) Unexpected stall device packet %s,%s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

// The order matters. The root folder is needed by the database and by the report paths, and the
// store and stall numbers must be known before StartStreams, which may already queue records that
// carry them. The answer goes out once the streams are ready.
void CReportManager::StepBoot()
{
    m_rootFolder = g_pConfiguration->GetString("App", "RootFolder");
    {
        // AddEvent and AddTrace read the numbers under this lock.
        CMutexLock lock(m_queueLock);
        m_storeNumber = g_pConfiguration->GetInt("Setup", "StoreNumber");
        m_stallNumber = g_pConfiguration->GetInt("Setup", "StallNumber");
    }
    m_keepDeprecatedTraces = g_pConfiguration->GetBool("App", "EnableDeprecatedTraces");
    m_shutdownRequested = false;
    EnsureDirectoryExists(ReportsFolder() + "generated/");
    OpenDatabase();
    StartStreams();
    LOG_INFO(kReportManagerCategory, "**** Boot Complete");
    AnswerDevice("/boot");
    SetMode(ComponentMode::Run);
}

// Boot continues whatever the outcome: the open failed, the schema is current, a corrupt database
// was recovered, or the contents of an old schema were written out as a report. The schema is not
// checked when the open failed.
void CReportManager::OpenDatabase()
{
    m_database = std::make_unique<CSQLiteReportDatabase>(m_rootFolder);
    // A failed open is logged by the database; its later statements fail and are logged too.
    if (!m_database->Open() || m_database->CheckSchema()) {
        return;
    }
    // A failed schema check can mean damage as well as an older layout, so corruption is ruled out
    // before a report is generated from the contents.
    if (m_database->IsCorrupt()) {
        LOG_WARNING(kReportManagerCategory, "Corrupt database, recovering now");
        m_database->Recover();
        return;
    }
    LOG_INFO(kReportManagerCategory, "Detected old schema version, generating and refreshing");
    std::string path;
    if (m_database->GenerateReport(path)) {
        LOG_DEBUG(kReportManagerCategory, "Old schema report generated at %s", path.c_str());
    }
}

void CReportManager::StepRun()
{
    // The request is acted on at the start of the step after the one that received it. That
    // earlier step still finishes its packets and its stream pass, and StepShutdown runs one step
    // later again.
    if (m_shutdownRequested) {
        m_shutdownRequested = false;
        SetMode(ComponentMode::Shutdown);
        return;
    }
    if (m_fromDevice) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromDevice->Pop()) {
            HandleDevicePacket(*packet);
        }
    }
    if (m_fromChannel) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromChannel->Pop()) {
            HandleChannelPacket(std::move(packet));
        }
    }
    StreamTick();
    // The sync state is 0 while local, 1 when a full snapshot is due and 2 once it has been sent.
    // Info changes start in the step after the snapshot, so they follow it.
    if (m_syncState == 1) {
        SendSnapshot();
        m_syncState = 2;
    } else if (m_syncState == 2) {
        SendInfoChanges();
    }
}

// StopStreams still stores the last records, so the database must stay open until it returns. The
// device is answered after everything has been written.
void CReportManager::StepShutdown()
{
    StopStreams();
    if (m_database) {
        m_database->Close();
        m_database.reset();
    }
    LOG_INFO(kReportManagerCategory, "**** Shutdown Complete");
    AnswerDevice("/shutdown");
    SetMode(ComponentMode::Idle);
}

void CReportManager::AnswerDevice(const char* resource)
{
    PostPacket(m_toDevice, MakePacket("POST", resource, "CMD"), kReportManagerCategory);
}

void CReportManager::HandleDevicePacket(const CAppBusPacket& packet)
{
    const char* verb = packet.GetVerb().c_str();
    const char* resource = packet.GetResource().c_str();
    if (packet.GetType() == "CMD") {
        if (packet.Matches("POST", "/shutdown")) {
            LOG_INFO(kReportManagerCategory, "**** Shutdown started.");
            m_shutdownRequested = true;
        } else if (packet.Matches("POST", "/reload/config")) {
            // Rereads this one setting. The root folder and the store and stall numbers keep their
            // values from boot.
            m_keepDeprecatedTraces = g_pConfiguration->GetBool("App", "EnableDeprecatedTraces");
        } else if (packet.Matches("POST", "/stall/online")) {
            SendGeneratedReports();
            // The snapshot follows in the same step, since StepRun looks at this state after
            // emptying the packet queues. A repeated online command sets it back to 1 and causes
            // another full snapshot.
            m_syncState = 1;
        } else if (packet.Matches("POST", "/stall/local")) {
            m_syncState = 0;
        } else {
            LOG_ERROR(kReportManagerCategory, "Unhandled cmd packet (%s,%s)", verb, resource);
        }
    } else if (packet.GetType() == "RQST") {
        LOG_ERROR(kReportManagerCategory, "Unhandled request packet in run local (%s,%s)", verb, resource);
    } else {
        LOG_ERROR(kReportManagerCategory, "Unknown packet type %s (%s,%s)", packet.GetType().c_str(), verb, resource);
    }
}

// Fixed streams are registered first so that persisted state finds them. The old run's stamps must
// be examined before this run writes its own, or every start would look dirty. The manager lock is
// held throughout, so no caller that takes it sees half-loaded streams.
void CReportManager::StartStreams()
{
    CMutexLock lock(m_managerLock);
    for (std::unique_ptr<CBaseStateStream>& stream : CreateFixedStateStreams()) {
        AddStream(std::move(stream));
    }
    DirtyShutdownInfo info;
    // The persisted file's time is the fallback for when neither stamp can be read.
    info.Time = LoadPersistedStreams();
    DetectDirtyShutdown(info);
    WriteShutdownStamp();
    for (auto& [key, stream] : m_streams) {
        stream->OnDirtyShutdown(info);
    }
    // These streams are not in m_streams, so DrainStreams would never reach them. Their closing
    // records have to be taken here, before the list is cleared.
    for (std::unique_ptr<CBaseStateStream>& stream : m_restoredStreams) {
        stream->OnDirtyShutdown(info);
        TakeRecords(*stream);
    }
    m_restoredStreams.clear();
    m_stampTimer.SetTimeout(kStampPeriodSeconds);
    m_stampTimer.Start();
}

// Reads both files, loads the streams of the newer valid one and returns its timestamp. With no
// valid file it returns an unset time and the streams stay fresh. Damage to one file costs no more
// than falling back to the other.
CSystemTime CReportManager::LoadPersistedStreams()
{
    Json::Value documents[std::size(kPersistedFiles)];
    bool kept[std::size(kPersistedFiles)] = {};
    // Each document must prove to be an object before its members are read, because jsoncpp
    // refuses access by name on an array or a plain value.
    for (size_t i = 0; i < std::size(kPersistedFiles); ++i) {
        const std::string path = ReportsFolder() + kPersistedFiles[i].name;
        const char* letter = kPersistedFiles[i].letter;
        std::string text;
        if (!PathExists(path)) {
            LOG_WARNING(kReportManagerCategory, "Persisted stream file %s is not present", letter);
        } else if (!ReadWholeFile(path, text)) {
            LOG_WARNING(kReportManagerCategory, "Persisted stream file %s is present but cannot be opened for reading",
                        letter);
        } else if (!ParseJsonText(text, documents[i]) || !documents[i].isObject()) {
            LOG_WARNING(kReportManagerCategory, "Persisted stream file %s is corrupted", letter);
        } else if (!documents[i]["Timestamp"].isString() || !documents[i]["Streams"].isArray()) {
            LOG_WARNING(kReportManagerCategory, "Persisted stream file %s has invalid contents", letter);
        } else {
            kept[i] = true;
            LOG_INFO(kReportManagerCategory, "Parsed persisted stream file %s with timestamp \"%s\"", letter,
                     documents[i]["Timestamp"].asCString());
        }
    }

    size_t chosen = 0;
    if (kept[0] && kept[1]) {
        const CSystemTime a = ParseDateTimeT(documents[0]["Timestamp"].asString());
        const CSystemTime b = ParseDateTimeT(documents[1]["Timestamp"].asString());
        // A stamped 10:05 and B stamped 10:04 gives 0, so A is loaded. Equal times also give A.
        chosen = a >= b ? 0 : 1;
    } else if (kept[1]) {
        chosen = 1;
    } else if (!kept[0]) {
        LOG_WARNING(kReportManagerCategory, "No valid persisted streams file exists, starting with fresh streams");
        return CSystemTime();
    }
    const Json::Value& document = documents[chosen];
    const CSystemTime time = ParseDateTimeT(document["Timestamp"].asString());
    LOG_INFO(kReportManagerCategory, "Loading persisted streams (ts %s) from file %s", FormatDateTimeT(time).c_str(),
             kPersistedFiles[chosen].letter);
    for (const Json::Value& element : document["Streams"]) {
        LoadPersistedStream(element);
    }
    return time;
}

// A stream that is already registered loads in place. Otherwise the types closed at start go to
// the restored list, the software types are registered again, and anything else is logged and
// skipped. One bad element does not stop the rest from loading.
void CReportManager::LoadPersistedStream(const Json::Value& element)
{
    // Reading a missing member of a const value yields null, so an absent ID or Type fails the
    // string test and adds nothing to the element.
    if (!element.isObject() || !element["ID"].isString() || !element["Type"].isString()) {
        LOG_ERROR(kReportManagerCategory, "Invalid format of stream object while loading streams: %s",
                  StyledText(element).c_str());
        return;
    }
    const std::string type = element["Type"].asString();
    const std::string id = element["ID"].asString();
    if (CBaseStateStream* stream = FindStream(type, id)) {
        stream->LoadFromJson(element);
        return;
    }
    if (!IsClosedAtStart(type) && !IsRegisteredAgain(type)) {
        LOG_WARNING(kReportManagerCategory, "Unknown stream %s %s contained in persisted file", type.c_str(),
                    id.c_str());
        return;
    }
    std::unique_ptr<CBaseStateStream> stream = CreateStateStream(type, id);
    stream->LoadFromJson(element);
    if (IsClosedAtStart(type)) {
        // Kept apart from m_streams so that StartStreams can close it, take its records and
        // discard it without it ever counting as a live stream.
        m_restoredStreams.push_back(std::move(stream));
    } else {
        AddStream(std::move(stream));
    }
}

// The presence of a stamp file marks the shutdown as dirty, and its contents supply the time. The
// caller passes in the persisted streams' time in info.Time, which is kept when no stamp can be
// parsed.
void CReportManager::DetectDirtyShutdown(DirtyShutdownInfo& info)
{
    struct StampTexts {
        const char* file;
        const char* missing;
        const char* contents;
        const char* used;
    };
    static constexpr StampTexts kStamps[] = {
        { kFirstStampFile, "Could not open first timestamp file", "First timestamp file has contents \"%s\"",
          "Using first timestamp as dirty shutdown time, %s" },
        { kSecondStampFile, "Could not open second timestamp file", "Second timestamp file has contents \"%s\"",
          "Using second timestamp as dirty shutdown time, %s" },
    };
    bool opened[2] = {};
    CSystemTime times[2];
    for (size_t i = 0; i < 2; ++i) {
        std::string text;
        opened[i] = ReadWholeFile(ReportsFolder() + kStamps[i].file, text);
        if (!opened[i]) {
            LOG_DEBUG(kReportManagerCategory, "%s", kStamps[i].missing);
            continue;
        }
        times[i] = ParseDateTimeT(text);
        LOG_INFO(kReportManagerCategory, kStamps[i].contents, text.c_str());
    }

    if (opened[0] || opened[1]) {
        info.Dirty = true;
        // The later readable stamp; the first one on a tie.
        int used = -1;
        // A first stamp of 10:02 and a second of 10:01 select the first. If the first was cut off
        // and does not parse, the second one's 10:01 is used.
        if (times[0].IsSet() && times[1].IsSet()) {
            used = times[0] >= times[1] ? 0 : 1;
        } else if (times[0].IsSet()) {
            used = 0;
        } else if (times[1].IsSet()) {
            used = 1;
        }
        if (used >= 0) {
            info.Time = times[used];
            LOG_INFO(kReportManagerCategory, kStamps[used].used, FormatDateTimeT(info.Time).c_str());
        } else if (info.Time.IsSet()) {
            LOG_INFO(kReportManagerCategory,
                     "Dirty shutdown detected, but both files are corrupted. Using timestamp (%s) from persisted "
                     "streams.",
                     FormatDateTimeT(info.Time).c_str());
        } else {
            LOG_ERROR(kReportManagerCategory,
                      "Dirty shutdown detected, but no valid timestamp acquired (even from persisted "
                      "streams). Using now as the timestamp.");
            // The flag tells the streams that this time is an assumption made at start and not one
            // recorded by the previous run.
            info.Time = GetUtcNow();
            info.TimeIsNow = true;
        }
    }

    std::string crashText;
    // Looked up independently of the stamps, so Crashed can be set without Dirty.
    if (ReadWholeFile(ReportsFolder() + kCrashRecordFile, crashText)) {
        LOG_INFO(kReportManagerCategory, "Crash report file detected");
        info.CrashText = crashText;
        info.Crashed = true;
    }
    // Done after all three have been read and before StartStreams writes a new stamp. A leftover
    // stamp would otherwise survive next to the new one and could be mistaken for part of this
    // run.
    RemoveRunMarkers();
}

void CReportManager::RemoveRunMarkers()
{
    for (const char* file : { kFirstStampFile, kSecondStampFile, kCrashRecordFile }) {
        RemoveFile(ReportsFolder() + file);
    }
}

// Alternates between the two files, so the one not being written still holds the previous time,
// about one period older. The switch happens even when the write fails, so the next attempt goes
// to the other file.
void CReportManager::WriteShutdownStamp()
{
    const std::string path = ReportsFolder() + (m_nextStampIsFirst ? kFirstStampFile : kSecondStampFile);
    m_nextStampIsFirst = !m_nextStampIsFirst;
    EnsureFileExists(path);
    if (!WriteWholeFile(path, FormatDateTimeT(GetUtcNow()))) {
        LOG_ERROR(kReportManagerCategory, "Failed to open dirty shutdown timestamp file for writing");
    }
}

void CReportManager::StreamTick()
{
    // Only the worker thread writes the database and the files: the lock is held while the streams are read, and
    // the slow writes come after it, so the facade's callers (the UI and payment threads among them) never wait
    // on the disk.
    bool stampDue = false;
    std::deque<CReportEvent> events;
    std::deque<CReportTrace> traces;
    std::optional<Json::Value> persisted;
    {
        CMutexLock lock(m_managerLock);
        if (m_stampTimer.IsExpired()) {
            m_stampTimer.Restart();
            stampDue = true;
        }
        // Must come before inactive streams are dropped, because a removed stream's last records
        // would be destroyed with it.
        DrainStreams(events, traces);
        const bool changed = std::any_of(m_streams.begin(), m_streams.end(),
                                         [](const auto& entry) { return entry.second->HasChanges(); });
        // A change in a single stream causes the whole document to be rebuilt. With no change,
        // persisted stays empty and no stream file is written in this pass.
        if (changed) {
            // Runs before the change marks are cleared and before inactive streams go, so it still
            // sees what changed and the final state of a stream about to leave.
            SyncStreamChanges();
            for (auto& [key, stream] : m_streams) {
                stream->ClearChanges();
            }
            DropInactiveStreams();
            // Built after the drop, so a removed stream is not brought back at the next start.
            persisted = PersistedDocument();
        }
    }
    if (stampDue) {
        WriteShutdownStamp();
    }
    StoreRecords(events, traces);
    if (persisted) {
        PersistStreams(*persisted);
    }
}

// Empties the stream's queues in every case and discards the records of a stream that is not kept,
// so they cannot pile up. Call it with the manager lock held. AddEvent and AddTrace then take the
// queue lock inside it.
void CReportManager::TakeRecords(CBaseStateStream& stream)
{
    CReportEvent event;
    while (stream.PopEvent(event)) {
        if (Keeps(stream)) {
            AddEvent(event);
        }
    }
    CReportTrace trace;
    while (stream.PopTrace(trace)) {
        if (Keeps(stream)) {
            AddTrace(trace);
        }
    }
}

void CReportManager::DrainStreams(std::deque<CReportEvent>& events, std::deque<CReportTrace>& traces)
{
    for (auto& [key, stream] : m_streams) {
        TakeRecords(*stream);
    }
    // Taken after the loop, since TakeRecords takes the same lock for each kept record. The swap
    // hands over the whole queue at once, including records that did not come from a stream, and
    // leaves behind the caller's empty deques.
    CMutexLock lock(m_queueLock);
    events.swap(m_events);
    traces.swap(m_traces);
}

// Runs without the manager lock because the inserts are slow. The insert calls leave in the deques
// whatever they could not store.
void CReportManager::StoreRecords(std::deque<CReportEvent>& events, std::deque<CReportTrace>& traces)
{
    if (!events.empty()) {
        m_database->InsertEvents(events);
    }
    if (!traces.empty()) {
        m_database->InsertTraces(traces);
    }
    if (events.empty() && traces.empty()) {
        return;
    }
    // What the database did not take goes back before anything queued since, for the next pass.
    CMutexLock lock(m_queueLock);
    // With five events of which three were stored, the remaining two go in front of one queued
    // meanwhile. The next pass then sees all three in their original order.
    m_events.insert(m_events.begin(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    m_traces.insert(m_traces.begin(), std::make_move_iterator(traces.begin()), std::make_move_iterator(traces.end()));
}

// Destroys the streams, so pointers to them end here. The manager lock must be held and the
// streams drained beforehand.
void CReportManager::DropInactiveStreams()
{
    std::erase_if(m_streams, [](const auto& entry) { return !entry.second->IsStreamActive(); });
}

// Needs the manager lock while it reads the streams. The result is an independent value, so the
// file can be written after the lock is released.
Json::Value CReportManager::PersistedDocument() const
{
    Json::Value document(Json::objectValue);
    Json::Value& streams = document["Streams"] = Json::Value(Json::arrayValue);
    for (const auto& [key, stream] : m_streams) {
        if (Keeps(*stream)) {
            Json::Value element;
            streams.append(stream->ToJson(element));
        }
    }
    // Decides at the next start which of the two files is newer, and can also stand in for the
    // time of a dirty shutdown.
    document["Timestamp"] = FormatDateTimeT(GetUtcNow());
    return document;
}

// Overwrites the two files in turn, so a write that is cut short leaves the previous document
// intact in the other one.
void CReportManager::PersistStreams(const Json::Value& document)
{
    const std::string path = ReportsFolder() + kPersistedFiles[m_nextPersistIsA ? 0 : 1].name;
    m_nextPersistIsA = !m_nextPersistIsA;
    EnsureFileExists(path);
    if (!WriteWholeFile(path, StyledText(document))) {
        LOG_ERROR(kReportManagerCategory, "Failed to persist state streams to file -- trace information could be lost");
    }
}

// Makes a last pass that persists whether or not anything changed. The document is built before
// the streams are cleared, and once they are gone later lookups find nothing.
void CReportManager::StopStreams()
{
    std::deque<CReportEvent> events;
    std::deque<CReportTrace> traces;
    Json::Value persisted;
    {
        CMutexLock lock(m_managerLock);
        DrainStreams(events, traces);
        DropInactiveStreams();
        persisted = PersistedDocument();
        m_streams.clear();
        m_restoredStreams.clear();
    }
    StoreRecords(events, traces);
    // The stamps are still in place during this write. If the process dies here, the next start
    // treats the shutdown as dirty.
    PersistStreams(persisted);
    // The run has ended cleanly: the next start must not find a stamp.
    RemoveRunMarkers();
}

// Registers the stream under its own key and takes ownership. A stream already holding that key is
// destroyed along with any records not yet drained. The caller holds the manager lock.
void CReportManager::AddStream(std::unique_ptr<CBaseStateStream> stream)
{
    const std::string key = stream->GetKey();
    // Indexing creates an empty slot for a new key, so a filled slot means a duplicate.
    std::unique_ptr<CBaseStateStream>& slot = m_streams[key];
    if (slot) {
        LOG_WARNING(kReportManagerCategory,
                    "Duplicate dynamic state stream %s -- replacing old with new, may cause data loss", key.c_str());
    }
    slot = std::move(stream);
}

void CReportManager::RemoveStream(const std::string& type, const std::string& id)
{
    // Must build the same key that the stream reports for itself. Type Modal with ID 7 gives
    // Modal_7, and an empty ID gives just Modal.
    const std::string key = id.empty() ? type : type + "_" + id;
    const auto found = m_streams.find(key);
    if (found == m_streams.end()) {
        LOG_ERROR(kReportManagerCategory, "Attempt to delete nonexistent state stream %s", key.c_str());
        return;
    }
    // Marks the stream and leaves it in the map. StreamTick drains it first and erases it in a
    // pass where some stream reports changes, so its closing records are not lost.
    found->second->Deactivate();
}

// Compares type and ID in every registered stream instead of building a key. Restored streams
// awaiting closure are not found. The pointer is valid until the stream is dropped or replaced, so
// keep the manager lock while using it.
CBaseStateStream* CReportManager::FindStream(const std::string& type, const std::string& id) const
{
    for (const auto& [key, stream] : m_streams) {
        if (stream->GetID() == id && stream->GetType() == type) {
            return stream.get();
        }
    }
    return nullptr;
}

// Fills in where the event happened, overwriting anything the stream put there. The lock covers
// the numbers as well as the queue. The event is taken by value, so moving it into the queue
// leaves the caller's own object usable for its next pop.
void CReportManager::AddEvent(CReportEvent event)
{
    CMutexLock lock(m_queueLock);
    event.Stall = std::to_string(m_stallNumber);
    event.StallType = "VOLM4";
    event.Store = m_storeNumber;
    m_events.push_back(std::move(event));
}

// Same handling as AddEvent, but for the trace queue.
void CReportManager::AddTrace(CReportTrace trace)
{
    CMutexLock lock(m_queueLock);
    trace.Stall = std::to_string(m_stallNumber);
    trace.StallType = "VOLM4";
    trace.Store = m_storeNumber;
    m_traces.push_back(std::move(trace));
}

std::string VisitPhaseName(const int& phase)
{
    static const char* const kNames[] = { "Empty",          "PreOrder", "PreOrder_RedBtn", "Ordering",
                                          "WaitForPayment", "Paid",     "Delivered" };
    // The names are indexed by phase number, so their order must follow the numbering. Phase 3
    // gives Ordering and 6 gives Delivered, while -1 and 7 fall outside the table and give
    // Unknown.
    if (phase < 0 || phase >= static_cast<int>(std::size(kNames))) {
        return "Unknown";
    }
    return kNames[phase];
}
