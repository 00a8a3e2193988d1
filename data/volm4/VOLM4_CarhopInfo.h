/*
 * Holds a badge and a name as plain strings and converts them to and from a value list or JSON.
 */
#pragma once

#include "data/volm4/RecordFields.h"

#include <json/json.h>

#include <string>

class CValueList;

// A carhop, by badge and name.
class CVOLM4_CarhopInfo {
public:
    virtual ~CVOLM4_CarhopInfo() = default;

    virtual void SetDynamicBadge(const std::string& badge) { m_dynamicBadge = badge; }
    virtual std::string GetDynamicBadge() const { return m_dynamicBadge; }
    virtual void SetName(const std::string& name) { m_name = name; }
    virtual std::string GetName() const { return m_name; }

    // Sets the list's id to 1, then appends "DynamicBadge" and "Name".
    virtual void ToValueList(CValueList& list) const;
    virtual void FromValueList(const CValueList& list);
    virtual Json::Value ToJson() const;
    // Not virtual itself, but it calls the two-argument overload, which is, so a subclass changes
    // both by overriding that one.
    bool FromJson(const Json::Value& json);
    virtual bool FromJson(const Json::Value& json, std::string& fault);

private:
    // A class member because its entries point to private fields, which a file-local table could
    // not name.
    static const RecordField<CVOLM4_CarhopInfo> kFields[];

    std::string m_dynamicBadge;
    std::string m_name;
};
