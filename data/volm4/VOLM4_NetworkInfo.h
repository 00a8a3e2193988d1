#pragma once

#include <json/json.h>

#include <string>

// The stall's network and wireless state; the support core fills the fields.
class CVOLM4_NetworkInfo {
public:
    // Every member present must be a JSON string.
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    std::string ip;
    std::string subnetMask;
    std::string gateway;
    std::string adapterState;
    std::string signalStrength;
    std::string primaryDNS;
    std::string secondaryDNS;
};
