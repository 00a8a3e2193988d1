/*
 * Reads and writes a record with the single member "Status"; reading fills a local record first,
 * and the one-argument FromJson hands the fault of a failed read to RejectRecord.
 */
#include "data/volm4/VOLM4_SonarInfo.h"

#include "data/volm4/RecordRead.h"

bool CVOLM4_SonarInfo::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_SonarInfo", fault);
}

bool CVOLM4_SonarInfo::FromJson(const Json::Value& json, std::string& fault)
{
    CVOLM4_SonarInfo read;
    CGuardedJsonReader reader(json);
    ReadStrictText(reader, "Status", read.m_status, true);
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVOLM4_SonarInfo::ToJson() const
{
    Json::Value json(Json::objectValue);
    json["Status"] = m_status;
    return json;
}
