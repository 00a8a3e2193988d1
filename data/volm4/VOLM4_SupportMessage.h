/*
 * Declares a message that can be moved but not copied and that carries a request or a report with
 * optional payloads. A sender sets verb, resource or outcome, attaches payloads and calls ToJson;
 * a receiver calls FromJson, tests IsRequest and picks up the payloads. The nested records belong
 * to the message and are handed out as raw pointers, where null means that the payload is absent.
 */
#pragma once

#include "data/volm4/RecordFields.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

// Forward declarations are enough for the unique_ptr members here; code that uses the records
// behind the getters must include their headers.
class CPaymentInfo;
class CVOLM4_NetworkInfo;
class CVOLM4_SonarInfo;

// The message of the "support" channel: the store's requests and the stall's answers and reports, with
// their payloads under "Payloads".
class CVOLM4_SupportMessage {
public:
    // The constructor, destructor and moves are only declared here, because defaulting them in the
    // class would need the complete payload types.
    CVOLM4_SupportMessage();
    ~CVOLM4_SupportMessage();
    // The payload records have a single owner, so a message is passed on by move or by reference.
    CVOLM4_SupportMessage(const CVOLM4_SupportMessage&) = delete;
    CVOLM4_SupportMessage& operator=(const CVOLM4_SupportMessage&) = delete;
    CVOLM4_SupportMessage(CVOLM4_SupportMessage&&) noexcept;
    CVOLM4_SupportMessage& operator=(CVOLM4_SupportMessage&&) noexcept;

    // Drops the payloads; keeps "Success", "Status", "Type", "Verb" and "Resource".
    void Clear();
    bool FromJson(const Json::Value& json);
    // Gives the fault text to the caller, whereas the overload above passes it to RejectRecord.
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    void SetRequest(const std::string& verb, const std::string& resource);
    // Byte for byte, case-sensitive.
    bool IsRequest(const std::string& verb, const std::string& resource) const;
    std::string GetResource() const { return m_resource; }
    const std::string& GetVerb() const { return m_verb; }
    void SetType(const std::string& type) { m_type = type; }
    const std::string& GetType() const { return m_type; }
    void SetStatus(const std::string& status) { m_status = status; }
    const std::string& GetStatus() const { return m_status; }
    // Changes the flag only; "Status" has to be set separately.
    void SetFailed() { m_success = false; }
    void SetSucceeded() { m_success = true; }
    bool GetSuccess() const { return m_success; }

    void SetWirelessInfo(std::unique_ptr<CVOLM4_NetworkInfo> info);
    // Ownership stays with the message.
    CVOLM4_NetworkInfo* GetWirelessInfo() const { return m_wirelessInfo.get(); }
    // There is no setter for the sonar or payment info: they come from FromJson, or from a message
    // moved into this one.
    CVOLM4_SonarInfo* GetSonarInfo() const { return m_sonarInfo.get(); }
    CPaymentInfo* GetPaymentInfo() const { return m_paymentInfo.get(); }

    // File chunks and configuration updates.
    const std::string& GetChunk() const { return m_chunk; }
    // Does not touch the chunk length, file size or gzipped flag; the caller sets those itself.
    void SetChunk(const std::string& chunk) { m_chunk = chunk; }
    int32_t GetChunkLength() const { return m_chunkLength; }
    void SetChunkLength(int32_t length) { m_chunkLength = length; }
    bool GetGzipped() const { return m_gzipped; }
    void SetGzipped(bool gzipped) { m_gzipped = gzipped; }
    int32_t GetFileSize() const { return m_fileSize; }
    void SetFileSize(int32_t size) { m_fileSize = size; }
    const std::string& GetFilePath() const { return m_filePath; }
    void SetFilePath(const std::string& path) { m_filePath = path; }
    const std::string& GetFileIdentifier() const { return m_fileIdentifier; }
    void SetFileIdentifier(const std::string& id) { m_fileIdentifier = id; }
    const Json::Value& GetConfigUpdate() const { return m_configUpdate; }
    void SetConfigUpdate(const Json::Value& update) { m_configUpdate = update; }

private:
    // The top-level members; the rest sit under "Payloads".
    static const RecordField<CVOLM4_SupportMessage> kFields[];

    std::string m_chunk;
    int32_t m_chunkLength = 0;
    bool m_gzipped = false;
    int32_t m_fileSize = 0;
    std::string m_filePath;
    std::string m_fileIdentifier;
    Json::Value m_configUpdate;
    // A new message counts as successful. Clear does not restore this, so a reused message stays
    // failed until SetSucceeded.
    bool m_success = true;
    std::string m_status;
    std::string m_type;
    std::string m_verb;
    std::string m_resource;
    std::unique_ptr<CVOLM4_NetworkInfo> m_wirelessInfo;
    std::unique_ptr<CVOLM4_SonarInfo> m_sonarInfo;
    std::unique_ptr<CPaymentInfo> m_paymentInfo;
};
