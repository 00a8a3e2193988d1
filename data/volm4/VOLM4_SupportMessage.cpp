/*
 * Converts the support message to and from JSON and holds its request helpers. The scalars listed
 * in kFields sit at the top level, and everything else is handled by hand under "Payloads".
 * Reading therefore uses two readers, one for each level, and the inner one's fault is passed to
 * the outer one before the read is finished.
 */
#include "data/volm4/VOLM4_SupportMessage.h"

#include "data/volm4/PaymentInfo.h"
#include "data/volm4/RecordRead.h"
#include "data/volm4/VOLM4_NetworkInfo.h"
#include "data/volm4/VOLM4_SonarInfo.h"

// Drives both ConvertRecordFields and WriteRecordFields, so a scalar added here is read and
// written with no further code.
const RecordField<CVOLM4_SupportMessage> CVOLM4_SupportMessage::kFields[] = {
    {"Success", &CVOLM4_SupportMessage::m_success},
    {"Status", &CVOLM4_SupportMessage::m_status},
    {"Type", &CVOLM4_SupportMessage::m_type},
    {"Verb", &CVOLM4_SupportMessage::m_verb},
    {"Resource", &CVOLM4_SupportMessage::m_resource},
};

// Defaulted here because the payload types are complete in this file, which unique_ptr needs in
// order to delete them.
CVOLM4_SupportMessage::CVOLM4_SupportMessage() = default;
CVOLM4_SupportMessage::~CVOLM4_SupportMessage() = default;
CVOLM4_SupportMessage::CVOLM4_SupportMessage(CVOLM4_SupportMessage&&) noexcept = default;
CVOLM4_SupportMessage& CVOLM4_SupportMessage::operator=(CVOLM4_SupportMessage&&) noexcept = default;

void CVOLM4_SupportMessage::Clear()
{
    m_wirelessInfo.reset();
    m_sonarInfo.reset();
    m_paymentInfo.reset();
    m_chunk.clear();
    m_chunkLength = 0;
    m_gzipped = false;
    m_fileSize = 0;
    m_filePath.clear();
    m_fileIdentifier.clear();
    // A new Value makes this null again; calling clear() on it would keep an emptied object or
    // array.
    m_configUpdate = Json::Value();
}

bool CVOLM4_SupportMessage::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_SupportMessage", fault);
}

bool CVOLM4_SupportMessage::FromJson(const Json::Value& json, std::string& fault)
{
    // Starts from the defaults, so payloads held by this message are not mixed with those being
    // read.
    CVOLM4_SupportMessage read;
    CGuardedJsonReader reader(json);
    ConvertRecordFields<CVOLM4_SupportMessage>(reader, read, kFields);

    // "Payloads" of any other kind than an object carries nothing.
    const Json::Value* payloads = reader.Find("Payloads");
    if (payloads != nullptr && payloads->isObject()) {
        CGuardedJsonReader payloadReader(*payloads);
        ReadNestedRecord(payloadReader, "SonarInfo", read.m_sonarInfo);
        ReadNestedRecord(payloadReader, "WirelessInfo", read.m_wirelessInfo);
        ReadNestedRecord(payloadReader, "PaymentInfo", read.m_paymentInfo);
        ReadStrictText(payloadReader, "Chunk", read.m_chunk);
        ReadStrictText(payloadReader, "FilePath", read.m_filePath);
        ReadStrictText(payloadReader, "FileIdentifier", read.m_fileIdentifier);
        // An absent number or flag leaves the default of the fresh record: 0 for both sizes, false
        // for "Gzipped".
        if (payloadReader.Has("ChunkLength"))
            payloadReader.ConvertInt32("ChunkLength", read.m_chunkLength);
        if (payloadReader.Has("FileSize"))
            payloadReader.ConvertInt32("FileSize", read.m_fileSize);
        if (payloadReader.Has("Gzipped"))
            payloadReader.ConvertBool("Gzipped", read.m_gzipped);
        // Copied whole, whatever its JSON kind; no conversion takes place, so this member adds no
        // fault.
        if (const Json::Value* update = payloadReader.Find("ConfigUpdate"))
            read.m_configUpdate = *update;
        // The two readers keep separate faults. Without this step a bad payload would not reach
        // the outer reader that FinishRecordRead is given.
        if (!payloadReader.Ok())
            reader.AddNestedFault("Payloads", payloadReader.Fault());
    }
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVOLM4_SupportMessage::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CVOLM4_SupportMessage>(*this, kFields, json);
    // The assignment returns the new member itself, so the writes below land inside json.
    Json::Value& payloads = json["Payloads"] = Json::Value(Json::objectValue);
    if (m_sonarInfo)
        payloads["SonarInfo"] = m_sonarInfo->ToJson();
    if (m_wirelessInfo)
        payloads["WirelessInfo"] = m_wirelessInfo->ToJson();
    if (m_paymentInfo)
        payloads["PaymentInfo"] = m_paymentInfo->ToJson();
    // Unlike the three records above, these are written even when unset: an empty "Chunk", zero
    // sizes, a null "ConfigUpdate".
    payloads["Chunk"] = m_chunk;
    payloads["ChunkLength"] = m_chunkLength;
    payloads["Gzipped"] = m_gzipped;
    payloads["FileSize"] = m_fileSize;
    payloads["FilePath"] = m_filePath;
    payloads["FileIdentifier"] = m_fileIdentifier;
    payloads["ConfigUpdate"] = m_configUpdate;
    return json;
}

void CVOLM4_SupportMessage::SetRequest(const std::string& verb, const std::string& resource)
{
    // Type, status, success and payloads stay as they were, so a reused message needs Clear to
    // drop old payloads.
    m_verb = verb;
    m_resource = resource;
}

bool CVOLM4_SupportMessage::IsRequest(const std::string& verb, const std::string& resource) const
{
    return m_verb == verb && m_resource == resource;
}

void CVOLM4_SupportMessage::SetWirelessInfo(std::unique_ptr<CVOLM4_NetworkInfo> info)
{
    // Deletes the info held before, which needs the complete type. Null removes it, and ToJson
    // then writes no "WirelessInfo".
    m_wirelessInfo = std::move(info);
}
