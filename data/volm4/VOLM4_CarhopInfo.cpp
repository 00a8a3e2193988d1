#include "data/volm4/VOLM4_CarhopInfo.h"

#include "data/volm4/RecordRead.h"
#include "utilities/ValueList.h"

void CVOLM4_CarhopInfo::ToValueList(CValueList& list) const
{
    list.SetId(1);
    list.AddString("DynamicBadge", m_dynamicBadge);
    list.AddString("Name", m_name);
}

void CVOLM4_CarhopInfo::FromValueList(const CValueList& list)
{
    m_dynamicBadge = list.GetString("DynamicBadge", "");
    m_name = list.GetString("Name", "");
}

Json::Value CVOLM4_CarhopInfo::ToJson() const
{
    Json::Value json(Json::objectValue);
    json["DynamicBadge"] = m_dynamicBadge;
    json["Name"] = m_name;
    return json;
}

bool CVOLM4_CarhopInfo::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_CarhopInfo", fault);
}

bool CVOLM4_CarhopInfo::FromJson(const Json::Value& json, std::string& fault)
{
    std::string badge;
    std::string name;
    CGuardedJsonReader reader(json);
    reader.ConvertText("DynamicBadge", badge);
    reader.ConvertText("Name", name);
    if (!reader.Ok()) {
        fault = reader.Fault();
        return false;
    }
    m_dynamicBadge = std::move(badge);
    m_name = std::move(name);
    return true;
}
