#pragma once

#include "utilities/MemoryBuffer2.h"

#include <json/json.h>

#include <memory>
#include <string>

// The envelope of every body on the store link: a command ("CMD") or an answer ("RESP") of the stall
// device, named by For, or ("DATA") a service packet for one of the channels. The payload travels as Base64.
class CVOLM4_DeviceCommand {
public:
    CVOLM4_DeviceCommand() = default;
    CVOLM4_DeviceCommand(std::string type, std::string forName);
    ~CVOLM4_DeviceCommand();
    CVOLM4_DeviceCommand(const CVOLM4_DeviceCommand&) = delete;
    CVOLM4_DeviceCommand& operator=(const CVOLM4_DeviceCommand&) = delete;

    const std::string& GetType() const { return m_type; }
    void SetType(std::string type) { m_type = std::move(type); }
    const std::string& GetFor() const { return m_for; }
    void SetFor(std::string forName) { m_for = std::move(forName); }

    // Null when there is none; ownership stays with the record.
    const CMemoryBuffer2* GetPayload() const { return m_payload.get(); }
    void SetPayload(std::unique_ptr<CMemoryBuffer2> payload) { m_payload = std::move(payload); }
    std::unique_ptr<CMemoryBuffer2> TakePayload() { return std::move(m_payload); }

    Json::Value ToJson() const;
    // Type and For as the JSON library converts them to text, a missing one empty; the payload only from a
    // "Payload" string. False with the reason for a value that is no object or a member that gives no text;
    // the record is then left as it was.
    bool FromJson(const Json::Value& json, std::string& fault);

    // The compact wire text, and its reading.
    std::string ToText() const;
    bool FromText(const std::string& text, std::string& fault);

private:
    std::string m_type;
    std::string m_for;
    std::unique_ptr<CMemoryBuffer2> m_payload;
};
