/*
 * Moves a carhop's badge and name between the object, a value list and JSON. One field table
 * drives both directions of both formats, so a row added there reaches all four conversions. JSON
 * is read into a scratch record first, while a value list is read straight into the object.
 */
#include "data/volm4/VOLM4_CarhopInfo.h"

#include "data/volm4/RecordRead.h"
#include "utilities/ValueList.h"

// In value-list order.
const RecordField<CVOLM4_CarhopInfo> CVOLM4_CarhopInfo::kFields[] = {
    {"DynamicBadge", &CVOLM4_CarhopInfo::m_dynamicBadge},
    {"Name", &CVOLM4_CarhopInfo::m_name},
};

void CVOLM4_CarhopInfo::ToValueList(CValueList& list) const
{
    list.SetId(1);
    AddRecordFieldsToValueList<CVOLM4_CarhopInfo>(*this, kFields, list);
}

void CVOLM4_CarhopInfo::FromValueList(const CValueList& list)
{
    ReadRecordFieldsFromValueList<CVOLM4_CarhopInfo>(list, *this, kFields);
}

Json::Value CVOLM4_CarhopInfo::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CVOLM4_CarhopInfo>(*this, kFields, json);
    return json;
}

bool CVOLM4_CarhopInfo::FromJson(const Json::Value& json)
{
    std::string fault;
    // The || means RejectRecord runs just when the read fails, and its result is then what the
    // caller gets.
    return FromJson(json, fault) || RejectRecord("CVOLM4_CarhopInfo", fault);
}

bool CVOLM4_CarhopInfo::FromJson(const Json::Value& json, std::string& fault)
{
    CVOLM4_CarhopInfo read;
    CGuardedJsonReader reader(json);
    ConvertRecordFields<CVOLM4_CarhopInfo>(reader, read, kFields);
    return FinishRecordRead(reader, read, *this, fault);
}
