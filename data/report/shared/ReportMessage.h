#pragma once

#include "data/report/shared/ReportRecord.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A generated report file offered to the store.
struct CReportInfo {
    std::string LocalFilename;
    std::string RemoteFilename;
    uint32_t FileSize = 0;
    std::string MD5;

    bool operator==(const CReportInfo&) const = default;
};

// The stall's stream and status picture for the store; each value null unless set.
struct CSyncInfo {
    Json::Value Streams;
    Json::Value Software;
    Json::Value Marketing;
};

// The report channel's word to the report manager, in line with the store's messages it forwards, that the
// store link they came over is gone ("POST", type "CMD", no message).
inline constexpr const char* kReportLinkLostResource = "/channel/link/lost";

// One message of the report channel. Type ("RQST", "RESP", "POST") and For (a resource path) carry the operation.
class CReportMessage {
public:
    Json::Value& ToJson(Json::Value& out) const;
    // False when a member cannot be read as its type; the message is then not to be used.
    bool FromJson(const Json::Value& object);

    const std::string& GetType() const { return m_type; }
    void SetType(const std::string& type) { m_type = type; }
    const std::string& GetFor() const { return m_for; }
    void SetFor(const std::string& resource) { m_for = resource; }
    bool GetSuccess() const { return m_success; }
    void SetSuccess(bool success) { m_success = success; }
    int GetRemainingTraces() const { return m_remainingTraces; }
    void SetRemainingTraces(int count) { m_remainingTraces = count; }
    int GetRequestedTraces() const { return m_requestedTraces; }
    void SetRequestedTraces(int count) { m_requestedTraces = count; }
    const std::vector<CReportRecord>& GetRecords() const { return m_records; }
    void SetRecords(const std::vector<CReportRecord>& records) { m_records = records; }
    const std::string& GetPruneTime() const { return m_pruneTime; }
    void SetPruneTime(const std::string& time) { m_pruneTime = time; }
    const std::string& GetStallNowTime() const { return m_stallNowTime; }
    void SetStallNowTime(const std::string& time) { m_stallNowTime = time; }

    const CReportInfo* GetReportInfo() const { return m_reportInfo.get(); }
    void SetReportInfo(std::unique_ptr<CReportInfo> info) { m_reportInfo = std::move(info); }
    std::unique_ptr<CReportInfo> TakeReportInfo() { return std::move(m_reportInfo); }
    const CSyncInfo* GetSyncInfo() const { return m_syncInfo.get(); }
    void SetSyncInfo(std::unique_ptr<CSyncInfo> info) { m_syncInfo = std::move(info); }

private:
    std::string m_type;
    std::string m_for;
    bool m_success = true;
    int m_remainingTraces = 0;
    int m_requestedTraces = 0;
    std::vector<CReportRecord> m_records;
    std::string m_pruneTime;
    std::string m_stallNowTime;
    std::unique_ptr<CReportInfo> m_reportInfo;
    std::unique_ptr<CSyncInfo> m_syncInfo;
};
