#pragma once

#include <json/json.h>

#include <string>
#include <vector>

// A counted list of texts: {"Count": n, "Script0": ..., "Script1": ...}.
class CVOLM4_StallScript {
public:
    // Takes an object or null. Reads no more texts than the highest "Script<i>" present calls for, whatever
    // "Count" claims, and rejects script numbers beyond the members the message holds.
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    int GetCount() const { return static_cast<int>(m_scripts.size()); }
    // Empty when the index is out of range.
    std::string GetScript(int index) const;

private:
    std::vector<std::string> m_scripts;
};
