#pragma once

#include "data/report/shared/BaseStateStream.h"
#include "data/report/shared/DirtyShutdownInfo.h"
#include "stall/StallComponent.h"
#include "utilities/Mutex.h"
#include "utilities/Timer.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

class CReportMessage;
class CSQLiteReportDatabase;
struct CReportInfo;
class CVOLM4_MarketingStatus;
class CVOLM4_SoftwareStatus;

// The stall's single keeper of state streams. Its worker thread restores the streams at boot, tells them how
// the last run ended, stores their closed traces and events in the report database, persists them whenever
// one changes and drives the report traffic with the store. Any other thread reaches the streams only
// through the report facade, which holds the manager lock around each call.
//
// Locks: the manager lock (registry, restored list, every stream) is always taken before the queue lock
// (event and trace queues) and before the info lock (the status records); neither inner lock is held while
// the manager lock is requested.
class CReportManager : public CStallComponent {
public:
    using StreamRegistry = std::map<std::string, std::unique_ptr<CBaseStateStream>>;

    // The stamp timer's clock is replaceable for tests.
    explicit CReportManager(CTimer::Clock stampClock = &MonotonicSeconds);
    ~CReportManager() override;

    // Once after creation: mode Idle, nothing requested, sync off, no info records (nothing is deleted).
    void Reset();
    // At clean-up, after the thread has stopped: the pending info records are freed.
    void ReleaseInfoRecords();

    void SetDeviceOutQueue(CAppBusQueue* queue) { m_toDevice = queue; }
    void SetDeviceInQueue(CAppBusQueue* queue)
    {
        m_fromDevice = queue;
        WakeOnPush(queue);
    }
    void SetChannelOutQueue(CAppBusQueue* queue) { m_toChannel = queue; }
    void SetChannelInQueue(CAppBusQueue* queue) { m_fromChannel = queue; }

    // From the software and marketing managers' threads, without the manager lock. The manager owns the
    // record from now on and sends it to the store in its next update.
    void SetSoftwareInfo(std::unique_ptr<CVOLM4_SoftwareStatus> info);
    void SetMarketingInfo(std::unique_ptr<CVOLM4_MarketingStatus> info);

    // One pass of the mode machine; the worker runs it every 30 ms.
    void Step() override;

    // The manager lock; no time-out. Everything from here to GetStreams is called only while it is held.
    void Lock() { m_managerLock.Lock(); }
    void Unlock() { m_managerLock.Unlock(); }

    // Registers the stream under its key, replacing (and deleting) one registered under the same key.
    void AddStream(std::unique_ptr<CBaseStateStream> stream);
    // Deactivates the stream; the next Run step sends its last state, stores its records and drops it.
    void RemoveStream(const std::string& type, const std::string& id);
    // By Type text and ID.
    CBaseStateStream* FindStream(const std::string& type, const std::string& id) const;
    // By exact class and ID (the Type text is not compared); the first in key order.
    template <typename T>
    T* FindStreamByClass(const std::string& id) const;
    // Every stream of exactly this class, in key order.
    template <typename T>
    std::vector<T*> GetStreamsByClass() const;
    // In ascending byte order of the key.
    const StreamRegistry& GetStreams() const { return m_streams; }

    // Queue a record for the database with the stall's identity filled in; safe from any thread.
    void AddEvent(CReportEvent event);
    void AddTrace(CReportTrace trace);

private:
    void StepIdle();
    void StepBoot();
    void StepRun();
    void StepShutdown();
    void HandleDevicePacket(const CAppBusPacket& packet);
    void AnswerDevice(const char* resource);
    void OpenDatabase();

    void StartStreams();
    // The loaded file's timestamp; unset when no file was usable.
    CSystemTime LoadPersistedStreams();
    void LoadPersistedStream(const Json::Value& element);
    void DetectDirtyShutdown(DirtyShutdownInfo& info);
    void WriteShutdownStamp();
    void StreamTick();
    // Under the manager lock: every stream's records, and then all queued ones, move to the caller.
    void DrainStreams(std::deque<CReportEvent>& events, std::deque<CReportTrace>& traces);
    // Without the manager lock: into the database; what it did not take is queued again.
    void StoreRecords(std::deque<CReportEvent>& events, std::deque<CReportTrace>& traces);
    // The stream's queued records into the manager's queues.
    void TakeRecords(CBaseStateStream& stream);
    void DropInactiveStreams();
    // Under the manager lock: the kept streams' persisted form.
    Json::Value PersistedDocument() const;
    // Without the manager lock, from the worker thread only.
    void PersistStreams(const Json::Value& document);
    void StopStreams();
    void RemoveRunMarkers();
    // A deprecated stream's records and persisted form are kept only while the setting allows it.
    bool Keeps(const CBaseStateStream& stream) const { return !stream.IsDeprecated() || m_keepDeprecatedTraces; }
    std::string ReportsFolder() const;

    // Report channel traffic with the store (ReportChannelTraffic.cpp); the worker thread only.
    void HandleChannelPacket(std::unique_ptr<CAppBusPacket> packet);
    // The store takes a generated report over: answered with success only once the stall's copy is gone.
    void HandleOwnershipRequest(CReportMessage& message);
    void SendRecords(int count);
    // On the report channel's word that the store link is gone: what was handed out on it and not pruned by is
    // sent again.
    void RewindHandedOutRecords();
    void SendOwnershipApproval(std::unique_ptr<CReportInfo> info, bool approved);
    // On "/stall/online": every report file of the generated folder is announced to the store.
    void SendGeneratedReports();
    void SendGeneratedReport(const std::string& path);
    // Null when the file cannot be read.
    std::unique_ptr<CReportInfo> MakeReportInfo(std::string path);
    // True when the file is gone (or never was).
    bool DeleteGeneratedReport(const std::string& path);
    std::string GeneratedReportsFolder() const;
    // From StreamTick under the manager lock, when at least one stream changed.
    void SyncStreamChanges();
    void SendStreamChanges(const Json::Value& changes);
    // The sync step: the snapshot in sync state 1, the changed info records in state 2.
    void SendSnapshot();
    void SendInfoChanges();
    void SendToChannel(std::unique_ptr<CAppBusPacket> packet);

    CAppBusQueue* m_fromDevice = nullptr;
    CAppBusQueue* m_toDevice = nullptr;
    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromChannel = nullptr;
    std::string m_rootFolder;
    int m_storeNumber = -1;
    int m_stallNumber = -1;
    bool m_keepDeprecatedTraces = false;
    bool m_shutdownRequested = false;
    std::unique_ptr<CSQLiteReportDatabase> m_database;
    // 0 off, 1 snapshot due, 2 live.
    int m_syncState = 0;

    CMutex m_infoLock;
    bool m_softwareInfoChanged = false;
    bool m_marketingInfoChanged = false;
    std::unique_ptr<CVOLM4_SoftwareStatus> m_softwareInfo;
    std::unique_ptr<CVOLM4_MarketingStatus> m_marketingInfo;

    CTimer m_stampTimer;
    // Which of the two files the next write goes to; each write flips it, so the previous write survives.
    bool m_nextStampIsFirst = true;
    bool m_nextPersistIsA = true;

    CMutex m_managerLock;
    StreamRegistry m_streams;
    // Modal, CatalogStatus and Action streams of the last run, between loading and their dirty-shutdown pass.
    std::vector<std::unique_ptr<CBaseStateStream>> m_restoredStreams;

    CMutex m_queueLock;
    std::deque<CReportEvent> m_events;
    std::deque<CReportTrace> m_traces;
};

template <typename T>
T* CReportManager::FindStreamByClass(const std::string& id) const
{
    for (const auto& [key, stream] : m_streams) {
        const CBaseStateStream& candidate = *stream;
        if (typeid(candidate) == typeid(T) && candidate.GetID() == id) {
            return static_cast<T*>(stream.get());
        }
    }
    return nullptr;
}

template <typename T>
std::vector<T*> CReportManager::GetStreamsByClass() const
{
    std::vector<T*> found;
    for (const auto& [key, stream] : m_streams) {
        const CBaseStateStream& candidate = *stream;
        if (typeid(candidate) == typeid(T)) {
            found.push_back(static_cast<T*>(stream.get()));
        }
    }
    return found;
}

// The name of a retail visit phase: 0 "Empty" to 6 "Delivered", "Unknown" for any other value.
std::string VisitPhaseName(const int& phase);

// Created by the component container's initialisation, deleted by its clean-up.
extern CReportManager* g_pReportManager;
