#pragma once

#include "data/report/shared/DirtyShutdownInfo.h"
#include "data/report/shared/ReportCategory.h"
#include "data/report/shared/ReportEvent.h"
#include "data/report/shared/ReportTrace.h"
#include "utilities/TimeUtil.h"

#include <json/json.h>

#include <deque>
#include <string>

// One aspect of the stall's state over time, as a sequence of traces (intervals with a start and an end
// payload) and, for some types, events. A stream has no lock: every call happens under the report
// manager's lock.
class CBaseStateStream {
public:
    CBaseStateStream(const std::string& id, const std::string& type, int category);
    CBaseStateStream(const std::string& id, const std::string& type, ReportCategory category)
        : CBaseStateStream(id, type, static_cast<int>(category))
    {}
    virtual ~CBaseStateStream() = default;
    CBaseStateStream(const CBaseStateStream&) = delete;
    CBaseStateStream& operator=(const CBaseStateStream&) = delete;

    // Restores the base fields; a subclass then reads its start payload back.
    virtual void LoadFromJson(const Json::Value& object);
    virtual void OnDirtyShutdown(const DirtyShutdownInfo& info);
    virtual Json::Value& GetStartPayload(Json::Value& out);
    virtual Json::Value& GetEndPayload(Json::Value& out);
    // Called by OpenTrace: payload fields back to their reset values.
    virtual void ResetTraceData();

    void OpenTrace(const CSystemTime& start);
    void CloseTrace(const CSystemTime& end);
    void OpenTraceNow();
    void CloseTraceNow();
    void CloseTraceIfOpen();
    void RestartTrace();
    // Always leaves one closed trace, of nearly zero length when none was open.
    void EndTrace();

    bool IsTraceOpen() const { return m_isTraceOpen; }
    // Type, or Type + "_" + ID when there is an ID.
    std::string GetKey() const;
    const std::string& GetID() const { return m_id; }
    const std::string& GetType() const { return m_type; }
    int GetCategory() const { return m_category; }
    bool IsStreamActive() const { return m_isStreamActive; }
    const CSystemTime& GetStartTime() const { return m_startTime; }
    const CSystemTime& GetEndTime() const { return m_endTime; }

    bool HasChanges() const { return m_changed; }
    void ClearChanges() { m_changed = false; }
    bool IsDeprecated() const { return m_deprecated; }
    void Deactivate();

    void AddEvent(int category, const std::string& name, const CSystemTime& time, int version,
                  const Json::Value& payload);
    void QueueEvent(const CReportEvent& event);
    // False with out untouched when the queue is empty; otherwise the oldest record.
    bool PopEvent(CReportEvent& out);
    bool PopTrace(CReportTrace& out);

    // The persisted form: identity and trace state, the start time and payload while a trace is open,
    // the end time otherwise.
    Json::Value& ToJson(Json::Value& out);

private:
    std::string m_id;
    std::string m_type;
    int m_category = 0;
    bool m_isStreamActive = true;
    bool m_isTraceOpen = false;
    bool m_changed = true;
    bool m_deprecated = false;
    std::deque<CReportEvent> m_events;
    std::deque<CReportTrace> m_traces;
    CSystemTime m_startTime;
    CSystemTime m_endTime { 1970, 1, 1 };
};
