#pragma once

#include "utilities/TimeUtil.h"

#include <json/json.h>

#include <string>

// One point-in-time record. The stream fills the first five fields; the report manager fills the rest.
struct CReportEvent {
    int Category = 0;
    CSystemTime Time;
    int Version = 0;
    std::string Event;
    Json::Value Payload;
    int Store = 0;
    std::string Stall;
    std::string StallType;
};
