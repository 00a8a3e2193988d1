/*
 * Turns a record of type, name and optional payload into a JSON object or compact text, and back.
 * The text methods only wrap the JSON ones, so both forms follow the same rules.
 */
#include "utilities/transport/volm_4.0/VOLM4_DeviceCommand.h"

#include "utilities/JsonRead.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"

CVOLM4_DeviceCommand::CVOLM4_DeviceCommand(std::string type, std::string forName)
    : m_type(std::move(type))
    , m_for(std::move(forName))
{}

CVOLM4_DeviceCommand::~CVOLM4_DeviceCommand() = default;

Json::Value CVOLM4_DeviceCommand::ToJson() const
{
    Json::Value json(Json::objectValue);
    json["Type"] = m_type;
    json["For"] = m_for;
    WriteEnvelopePayload(json, m_payload.get());
    return json;
}

bool CVOLM4_DeviceCommand::FromJson(const Json::Value& json, std::string& fault)
{
    CGuardedJsonReader reader(json);
    // Locals first: the members change only after all conversions have passed.
    std::string type;
    std::string forName;
    reader.ConvertText("Type", type);
    reader.ConvertText("For", forName);
    if (!reader.Ok()) {
        fault = reader.Fault();
        return false;
    }
    m_type = std::move(type);
    m_for = std::move(forName);
    // Comes after the last fault check, so the payload cannot make the call fail, and it replaces
    // any earlier one.
    m_payload = ReadEnvelopePayload(reader);
    return true;
}

std::string CVOLM4_DeviceCommand::ToText() const { return WriteCompactJson(ToJson()); }

bool CVOLM4_DeviceCommand::FromText(const std::string& text, std::string& fault)
{
    Json::Value json;
    return ParseJsonText(text, json, &fault) && FromJson(json, fault);
}
