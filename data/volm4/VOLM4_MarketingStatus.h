#pragma once

#include <json/json.h>

#include <string>
#include <vector>

// What the marketing manager reports about itself; only ever written. The manager fills the fields.
class CVOLM4_MarketingStatus {
public:
    struct StatusItem {
        std::string id;
        std::string status;
        Json::Value header;
    };

    Json::Value ToJson() const;

    std::vector<StatusItem> campaigns;
    std::vector<StatusItem> catalogs;
    std::vector<std::string> mediaFiles;
    std::string activeCampaign;
    std::string activeCatalog;
};
