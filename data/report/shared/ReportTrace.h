#pragma once

#include "utilities/TimeUtil.h"

#include <json/json.h>

#include <string>

// One closed trace. The stream fills the first seven fields when it closes the trace; the report manager
// fills Store, Stall and StallType when it takes the record.
struct CReportTrace {
    int Category = 0;
    std::string ID;
    std::string Type;
    CSystemTime StartTime;
    CSystemTime EndTime;
    Json::Value StartPayload;
    Json::Value EndPayload;
    int Store = 0;
    std::string Stall;
    std::string StallType;
};
