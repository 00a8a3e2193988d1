#pragma once

#include "utilities/TimeUtil.h"

#include <json/json.h>

#include <string>
#include <vector>

// What the software manager reports about itself; only ever written. The manager fills the fields.
class CVOLM4_SoftwareStatus {
public:
    struct ScheduleItem {
        std::string id;
        CSystemTime time;  // UTC
    };

    Json::Value ToJson() const;

    std::vector<ScheduleItem> versionSchedule;
    std::vector<ScheduleItem> installSchedule;
    std::string activeVersion;
    Json::Value installedManifest;
    Json::Value currentConfig;
    // Content of the configuration files under the root folder; null when a file cannot be read.
    Json::Value setupConfig;
    Json::Value tuningConfig;
    Json::Value featuresConfig;
    Json::Value paymentConfig;
};
