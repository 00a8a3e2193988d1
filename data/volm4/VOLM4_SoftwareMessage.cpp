/*
 * Converts the software message to and from JSON. Reading fills a fresh local record member by
 * member while the reader gathers faults, and FinishRecordRead gets that record together with the
 * target as the last step, so no line here changes the object before then. Writing leaves out an
 * empty stall version, empty sets and a missing package, but puts "Type", "For" and "Success" in
 * every message.
 */
#include "data/volm4/VOLM4_SoftwareMessage.h"

#include "data/volm4/RecordRead.h"

namespace {

// A set member, when present, is a list of texts (null counts as an empty list).
void ReadTextSet(CGuardedJsonReader& reader, const char* key, std::set<std::string>& out)
{
    const Json::Value* member = reader.Find(key);
    if (member == nullptr || member->isNull())
        return;
    if (!member->isArray()) {
        reader.AddFault(std::string("member \"") + key + "\": " + JsonKindName(*member) + " where an array expected");
        return;
    }
    for (Json::ArrayIndex i = 0; i < member->size(); ++i) {
        std::string text;
        // Elements before a bad one stay in out, so pass a set that can be dropped, as FromJson
        // does with its local record.
        if (!ConvertJsonToText((*member)[i], text)) {
            reader.AddFault(std::string("member \"") + key + "\"[" + std::to_string(i) + "]: "
                            + JsonKindName((*member)[i]) + " where text expected");
            return;
        }
        // Duplicates collapse and the order sent is lost: ["b", "a", "b"] is kept, and written
        // back, as "a", "b".
        out.insert(std::move(text));
    }
}

Json::Value TextSetToJson(const std::set<std::string>& texts)
{
    Json::Value json(Json::arrayValue);
    for (const std::string& text : texts)
        json.append(text);
    return json;
}

} // namespace

bool CVOLM4_SoftwareMessage::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_SoftwareMessage", fault);
}

bool CVOLM4_SoftwareMessage::FromJson(const Json::Value& json, std::string& fault)
{
    CVOLM4_SoftwareMessage read;
    // A message without "StallVersion" keeps the version held.
    read.m_stallVersion = m_stallVersion;
    CGuardedJsonReader reader(json);
    reader.ConvertText("Type", read.m_type);
    reader.ConvertText("For", read.m_for);
    // Without "Success" the result is the fresh record's default, true, not the value this object
    // held.
    if (reader.Has("Success"))
        reader.ConvertBool("Success", read.m_success);
    if (reader.Has("StallVersion"))
        reader.ConvertText("StallVersion", read.m_stallVersion);
    ReadTextSet(reader, "BackupStallVersions", read.m_backupStallVersions);
    ReadTextSet(reader, "PkgIds", read.m_pkgIds);
    ReadNestedRecord(reader, "Package", read.m_package);
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVOLM4_SoftwareMessage::ToJson() const
{
    Json::Value json(Json::objectValue);
    json["Type"] = m_type;
    json["For"] = m_for;
    json["Success"] = m_success;
    // A receiver that reads the message with FromJson keeps its own version when this member is
    // left out.
    if (!m_stallVersion.empty())
        json["StallVersion"] = m_stallVersion;
    if (!m_backupStallVersions.empty())
        json["BackupStallVersions"] = TextSetToJson(m_backupStallVersions);
    if (!m_pkgIds.empty())
        json["PkgIds"] = TextSetToJson(m_pkgIds);
    if (m_package)
        json["Package"] = m_package->ToJson();
    return json;
}
