#pragma once

#include <array>
#include <string>

// One row of the report database's Traces table as read back, as texts; a NULL column reads as "".
struct CReportRecord {
    std::string Store;
    std::string Stall;
    std::string StallType;
    std::string Source;
    std::string StreamCategory;
    std::string StreamIdentifier;
    std::string StreamType;
    std::string StartTimeUTC;
    std::string EndTimeUTC;
    std::string StartPayload;
    std::string EndPayload;
    std::string InsertTimestampUTC;

    bool operator==(const CReportRecord&) const = default;
};

// The fields in the column order of Traces, with the key each has in a report message's "Records".
struct ReportRecordField {
    std::string CReportRecord::*field;
    const char* column;
    const char* jsonKey;
};

inline constexpr std::array<ReportRecordField, 12> kReportRecordFields = { {
    { &CReportRecord::Store, "Store", "StoreNumber" },
    { &CReportRecord::Stall, "Stall", "Stall" },
    { &CReportRecord::StallType, "StallType", "StallType" },
    { &CReportRecord::Source, "Source", "Source" },
    { &CReportRecord::StreamCategory, "StreamCategory", "Category" },
    { &CReportRecord::StreamIdentifier, "StreamIdentifier", "StreamIdentifier" },
    { &CReportRecord::StreamType, "StreamType", "StreamType" },
    { &CReportRecord::StartTimeUTC, "StartTimeUTC", "StartTime" },
    { &CReportRecord::EndTimeUTC, "EndTimeUTC", "EndTime" },
    { &CReportRecord::StartPayload, "StartPayload", "StartPayload" },
    { &CReportRecord::EndPayload, "EndPayload", "EndPayload" },
    { &CReportRecord::InsertTimestampUTC, "InsertTimestampUTC", "InsertTimestamp" },
} };
