/*
 * Converts a message made of two texts and an optional file package to and from JSON.
 */
#include "data/volm4/VOLM4_PackageMessage.h"

#include "data/volm4/RecordRead.h"

bool CVOLM4_PackageMessage::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_PackageMessage", fault);
}

bool CVOLM4_PackageMessage::FromJson(const Json::Value& json, std::string& fault)
{
    // The package is built inside this scratch message, so the one held here is not touched while
    // reading.
    CVOLM4_PackageMessage read;
    CGuardedJsonReader reader(json);
    reader.ConvertText("Type", read.m_type);
    reader.ConvertText("For", read.m_for);
    ReadNestedRecord(reader, "Package", read.m_package);
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVOLM4_PackageMessage::ToJson() const
{
    Json::Value json(Json::objectValue);
    json["Type"] = m_type;
    json["For"] = m_for;
    // After TakePackage the pointer is null, and the member is left out.
    if (m_package)
        json["Package"] = m_package->ToJson();
    return json;
}
