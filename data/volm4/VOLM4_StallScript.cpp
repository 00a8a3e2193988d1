/*
 * Reads and writes a list of texts kept as numbered members beside a "Count". Reading finds the
 * highest script number among the member names, limits the claimed count by it and then fetches
 * the texts in order. Writing takes the count from the list itself.
 */
#include "data/volm4/VOLM4_StallScript.h"

#include "data/volm4/RecordRead.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr char kScriptPrefix[] = "Script";

// The number i of a member named "Script" followed by i in decimal; -1 for any other name.
int ScriptNumber(const std::string& name)
{
    const size_t prefix = std::strlen(kScriptPrefix);
    if (name.size() <= prefix || name.compare(0, prefix, kScriptPrefix) != 0)
        return -1;
    const std::string digits = name.substr(prefix);
    // "Script01" is refused because the texts are looked up as "Script1", without leading zeros;
    // "Script0" itself passes.
    if (digits.size() > 1 && digits[0] == '0')
        return -1;
    long long number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
        // Testing after each digit keeps number far inside long long: 2147483647 passes,
        // 2147483648 gives -1.
        if (number > INT_MAX)
            return -1;
    }
    return static_cast<int>(number);
}

} // namespace

bool CVOLM4_StallScript::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_StallScript", fault);
}

bool CVOLM4_StallScript::FromJson(const Json::Value& json, std::string& fault)
{
    CVOLM4_StallScript read;
    CGuardedJsonReader reader(json);
    int32_t count = 0;
    reader.ConvertInt32("Count", count);

    // A "Count" beyond the scripts present would run that many empty scripts, and script numbers beyond
    // the members the message holds are no list at all.
    int64_t present = 0;
    if (json.isObject()) {
        // Highest number plus one, added in 64 bits since INT_MAX + 1 does not fit an int. Other
        // names give -1 + 1 = 0 and raise nothing.
        for (const std::string& name : json.getMemberNames())
            present = std::max<int64_t>(present, ScriptNumber(name) + int64_t{1});
    }
    // "Count" 5 with only "Script0" and "Script1" gives 2. A negative count skips the loop and
    // gives an empty list.
    const int64_t n = std::min<int64_t>(count, present);
    // {"Count": 9, "Script7": "x"} gives n = 8 in a message of 2 members, so it is a fault.
    if (json.isObject() && n > static_cast<int64_t>(json.size()))
        reader.AddFault("scripts numbered up to " + std::to_string(n - 1) + " in a message of "
                        + std::to_string(json.size()) + " members");
    for (int64_t i = 0; i < n && reader.Ok(); ++i) {
        std::string text;
        reader.ConvertText((kScriptPrefix + std::to_string(i)).c_str(), text);
        read.m_scripts.push_back(std::move(text));
    }
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVOLM4_StallScript::ToJson() const
{
    Json::Value json(Json::objectValue);
    json["Count"] = GetCount();
    for (size_t i = 0; i < m_scripts.size(); ++i)
        json[kScriptPrefix + std::to_string(i)] = m_scripts[i];
    return json;
}

std::string CVOLM4_StallScript::GetScript(int index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    return m_scripts[static_cast<size_t>(index)];
}
