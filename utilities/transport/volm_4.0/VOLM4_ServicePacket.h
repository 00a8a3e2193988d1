#pragma once

#include "utilities/MemoryBuffer2.h"

#include <json/json.h>

#include <memory>
#include <string>

// What a "DATA" device command carries: one packet of a service channel, named by ServiceId ("retail",
// "carhop", "marketing", "software", "file_transfer", "report", "support"), with the channel's own JSON
// text as a Base64 payload.
class CVOLM4_ServicePacket {
public:
    CVOLM4_ServicePacket() = default;
    CVOLM4_ServicePacket(std::string type, std::string forName, std::string serviceId);
    ~CVOLM4_ServicePacket();
    CVOLM4_ServicePacket(const CVOLM4_ServicePacket&) = delete;
    CVOLM4_ServicePacket& operator=(const CVOLM4_ServicePacket&) = delete;

    const std::string& GetType() const { return m_type; }
    void SetType(std::string type) { m_type = std::move(type); }
    const std::string& GetFor() const { return m_for; }
    void SetFor(std::string forName) { m_for = std::move(forName); }
    const std::string& GetServiceId() const { return m_serviceId; }
    void SetServiceId(std::string serviceId) { m_serviceId = std::move(serviceId); }

    // Null when there is none; ownership stays with the record.
    const CMemoryBuffer2* GetPayload() const { return m_payload.get(); }
    void SetPayload(std::unique_ptr<CMemoryBuffer2> payload) { m_payload = std::move(payload); }
    std::unique_ptr<CMemoryBuffer2> TakePayload() { return std::move(m_payload); }

    Json::Value ToJson() const;
    // As the device command reads itself, with ServiceId read like Type and For.
    bool FromJson(const Json::Value& json, std::string& fault);

    std::string ToText() const;
    bool FromText(const std::string& text, std::string& fault);

private:
    std::string m_type;
    std::string m_for;
    std::string m_serviceId;
    std::unique_ptr<CMemoryBuffer2> m_payload;
};
