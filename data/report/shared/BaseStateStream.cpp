/*
 * Tracks one span of time per stream and turns each closed span into a trace record, queued beside
 * the stream's events until a caller pops them. OpenTrace and CloseTrace do the work; the other
 * trace methods combine them with the current UTC time. ToJson and LoadFromJson carry the stream's
 * state across, but not the two queues, so those must be drained separately.
 */
#include "data/report/shared/BaseStateStream.h"

#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kCategory = "StateStream";

}  // namespace

CBaseStateStream::CBaseStateStream(const std::string& id, const std::string& type, int category)
    : m_id(id)
    , m_type(type)
    , m_category(category)
{}

void CBaseStateStream::LoadFromJson(const Json::Value& object)
{
    if (!object.isObject()) {
        return;
    }
    // On a const value, operator[] gives a null value for a missing key instead of adding it, so
    // the kind test also covers absence and the field keeps what it had.
    const Json::Value& active = object["IsStreamActive"];
    if (active.isBool()) {
        m_isStreamActive = active.asBool();
    }
    const Json::Value& open = object["IsTraceOpen"];
    if (open.isBool()) {
        m_isTraceOpen = open.asBool();
    }
    const Json::Value& start = object["StartTime"];
    if (start.isString()) {
        m_startTime = ParseDateTimeT(start.asString());
    }
    const Json::Value& end = object["EndTime"];
    if (end.isString()) {
        m_endTime = ParseDateTimeT(end.asString());
    }
}

void CBaseStateStream::OnDirtyShutdown(const DirtyShutdownInfo&) {}

Json::Value& CBaseStateStream::GetStartPayload(Json::Value& out)
{
    out = Json::Value(Json::objectValue);
    return out;
}

Json::Value& CBaseStateStream::GetEndPayload(Json::Value& out)
{
    out = Json::Value(Json::objectValue);
    return out;
}

void CBaseStateStream::ResetTraceData()
{
    m_startTime = CSystemTime();
    m_endTime = CSystemTime();
}

void CBaseStateStream::OpenTrace(const CSystemTime& start)
{
    if (m_isTraceOpen) {
        LOG_WARNING(kCategory, "Stream (Type: %s, ID: %s) opened while already opened, losing existing start data",
                    m_type.c_str(), m_id.c_str());
    }
    // The reset must come before the start is stored, or it would wipe it. It also clears the end
    // time of the previous span.
    ResetTraceData();
    m_startTime = start;
    m_isTraceOpen = true;
    m_changed = true;
}

void CBaseStateStream::CloseTrace(const CSystemTime& end)
{
    if (!m_isTraceOpen) {
        LOG_WARNING(kCategory,
                    "Stream (Type: %s, ID: %s) closed while already closed, creating historical trace with invalid "
                    "start data",
                    m_type.c_str(), m_id.c_str());
    }
    // Closing leaves the start time in place. Opened at 10:00 and closed at 10:05, a further close
    // at 10:09 warns and queues a second trace from 10:00 to 10:09.
    m_endTime = end;
    m_isTraceOpen = false;
    m_changed = true;

    CReportTrace trace;
    trace.Category = m_category;
    trace.ID = m_id;
    trace.Type = m_type;
    trace.StartTime = m_startTime;
    trace.EndTime = m_endTime;
    // Both payloads are asked for at closing, so the start payload is not one captured when the
    // trace opened.
    GetStartPayload(trace.StartPayload);
    GetEndPayload(trace.EndPayload);
    m_traces.push_back(std::move(trace));
}

void CBaseStateStream::OpenTraceNow() { OpenTrace(GetUtcNow()); }

void CBaseStateStream::CloseTraceNow() { CloseTrace(GetUtcNow()); }

void CBaseStateStream::CloseTraceIfOpen()
{
    if (m_isTraceOpen) {
        CloseTraceNow();
    }
}

void CBaseStateStream::RestartTrace()
{
    CloseTraceIfOpen();
    OpenTraceNow();
}

void CBaseStateStream::EndTrace()
{
    // Opening first means a trace is queued in either case, without the warning; with none open it
    // has almost no length.
    if (!m_isTraceOpen) {
        OpenTraceNow();
    }
    CloseTraceNow();
}

// Type "A" with ID "7" gives "A_7", and with an empty ID just "A".
std::string CBaseStateStream::GetKey() const { return m_id.empty() ? m_type : m_type + "_" + m_id; }

void CBaseStateStream::Deactivate()
{
    // An open trace stays open and queued records remain.
    m_isStreamActive = false;
    m_changed = true;
}

void CBaseStateStream::AddEvent(int category, const std::string& name, const CSystemTime& time, int version,
                                const Json::Value& payload)
{
    CReportEvent event;
    event.Category = category;
    event.Time = time;
    event.Version = version;
    event.Event = name;
    event.Payload = payload;
    QueueEvent(event);
}

void CBaseStateStream::QueueEvent(const CReportEvent& event) { m_events.push_back(event); }

bool CBaseStateStream::PopEvent(CReportEvent& out)
{
    if (m_events.empty()) {
        return false;
    }
    out = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

bool CBaseStateStream::PopTrace(CReportTrace& out)
{
    if (m_traces.empty()) {
        return false;
    }
    // Oldest first; out is left untouched when the queue is empty.
    out = std::move(m_traces.front());
    m_traces.pop_front();
    return true;
}

Json::Value& CBaseStateStream::ToJson(Json::Value& out)
{
    out = Json::Value(Json::objectValue);
    out["ID"] = m_id;
    out["Type"] = m_type;
    out["Category"] = m_category;
    out["IsStreamActive"] = m_isStreamActive;
    out["IsTraceOpen"] = m_isTraceOpen;
    // Only one side is written: an open trace has no end yet, and a closed one already carries its
    // start and payloads in the queued record.
    if (m_isTraceOpen) {
        out["StartTime"] = std::string(FormatDateTimeT(m_startTime));
        GetStartPayload(out["StartPayload"]);
    } else {
        out["EndTime"] = std::string(FormatDateTimeT(m_endTime));
    }
    return out;
}
