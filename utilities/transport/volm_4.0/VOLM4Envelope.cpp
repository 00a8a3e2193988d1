/*
 * Turns payload buffers into text or a Base64 JSON member and back, copying by length so that zero
 * bytes survive, and keeps a missing payload distinct from an empty one in the JSON.
 */
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"

#include "utilities/Base64.h"

std::string WriteCompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // Line breaks inside strings are escaped, so this LF marks the end of the text.
    return Json::writeString(builder, value) + "\n";
}

std::unique_ptr<CMemoryBuffer2> MakeEnvelopePayload(std::string_view text)
{
    auto payload = std::make_unique<CMemoryBuffer2>(text.size());
    payload->Write(0, text.data(), text.size());
    return payload;
}

std::string EnvelopePayloadText(const CMemoryBuffer2* payload)
{
    if (!payload || payload->GetSize() == 0) {
        return std::string();
    }
    return std::string(static_cast<const char*>(payload->GetData()), payload->GetSize());
}

void WriteEnvelopePayload(Json::Value& json, const CMemoryBuffer2* payload)
{
    if (!payload) {
        return;
    }
    // An empty payload still writes the member; "abc" becomes "YWJj".
    json["Payload"] = Base64Encode(payload->GetData(), static_cast<uint32_t>(payload->GetSize()));
}

std::unique_ptr<CMemoryBuffer2> ReadEnvelopePayload(const CGuardedJsonReader& reader)
{
    const Json::Value* member = reader.Find("Payload");
    if (!member || !member->isString()) {
        return nullptr;
    }
    return MakeEnvelopePayload(Base64Decode(member->asString()));
}
