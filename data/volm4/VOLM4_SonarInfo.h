#pragma once

#include <json/json.h>

#include <string>

// The sonar's state as the support channel reports it.
class CVOLM4_SonarInfo {
public:
    // "Status" must be a JSON string.
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    const std::string& GetStatus() const { return m_status; }
    void SetStatus(const std::string& status) { m_status = status; }

private:
    std::string m_status;
};
