/*
 * Writes a service packet as a JSON object or compact text and reads it back, with the service id
 * beside the type and name. Text goes through the JSON methods in both directions, so a field
 * added to ToJson and FromJson reaches the text form as well.
 */
#include "utilities/transport/volm_4.0/VOLM4_ServicePacket.h"

#include "utilities/JsonRead.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"

CVOLM4_ServicePacket::CVOLM4_ServicePacket(std::string type, std::string forName, std::string serviceId)
    : m_type(std::move(type))
    , m_for(std::move(forName))
    , m_serviceId(std::move(serviceId))
{}

CVOLM4_ServicePacket::~CVOLM4_ServicePacket() = default;

Json::Value CVOLM4_ServicePacket::ToJson() const
{
    Json::Value json(Json::objectValue);
    json["Type"] = m_type;
    json["For"] = m_for;
    json["ServiceId"] = m_serviceId;
    WriteEnvelopePayload(json, m_payload.get());
    return json;
}

bool CVOLM4_ServicePacket::FromJson(const Json::Value& json, std::string& fault)
{
    CGuardedJsonReader reader(json);
    // All three texts are read before the one fault check; a failure in any of them leaves every
    // member untouched.
    std::string type;
    std::string forName;
    std::string serviceId;
    reader.ConvertText("Type", type);
    reader.ConvertText("For", forName);
    reader.ConvertText("ServiceId", serviceId);
    if (!reader.Ok()) {
        fault = reader.Fault();
        return false;
    }
    m_type = std::move(type);
    m_for = std::move(forName);
    m_serviceId = std::move(serviceId);
    m_payload = ReadEnvelopePayload(reader);
    return true;
}

std::string CVOLM4_ServicePacket::ToText() const { return WriteCompactJson(ToJson()); }

bool CVOLM4_ServicePacket::FromText(const std::string& text, std::string& fault)
{
    Json::Value json;
    // FromJson runs only on text that parsed; the caller gets the reason from whichever step
    // failed.
    return ParseJsonText(text, json, &fault) && FromJson(json, fault);
}
