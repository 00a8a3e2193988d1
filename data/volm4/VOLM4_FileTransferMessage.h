#pragma once

#include "data/volm4/FileTransferPackage.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One piece of one file; its bytes travel as Base64 text.
class CVOLM4_FileBlock {
public:
    // Rejects (false, logged) a member of the wrong kind, a negative "SizeBytes" and "Bytes" that decode to
    // fewer than "SizeBytes" bytes.
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    int32_t GetBlockId() const { return m_blockId; }
    void SetBlockId(int32_t id) { m_blockId = id; }
    // Replaces the held bytes; "SizeBytes" becomes their count.
    void SetBytes(std::vector<uint8_t> bytes);
    bool HasBytes() const { return m_bytes.has_value(); }
    // Null when the block holds no bytes.
    const std::vector<uint8_t>* GetBytes() const { return m_bytes ? &*m_bytes : nullptr; }
    int32_t GetSizeBytes() const { return m_sizeBytes; }
    // The count a request asks for (a block without bytes).
    void SetSizeBytes(int32_t size) { m_sizeBytes = size; }

    const std::string& GetLocalName() const { return m_localName; }
    void SetLocalName(const std::string& name) { m_localName = name; }
    const std::string& GetRemoteName() const { return m_remoteName; }
    void SetRemoteName(const std::string& name) { m_remoteName = name; }
    int32_t GetOffsetBytes() const { return m_offsetBytes; }
    void SetOffsetBytes(int32_t offset) { m_offsetBytes = offset; }

private:
    std::string m_localName;
    std::string m_remoteName;
    int32_t m_offsetBytes = 0;
    int32_t m_sizeBytes = 0;
    int32_t m_blockId = -1;
    std::optional<std::vector<uint8_t>> m_bytes;
};

// The message of the "file_transfer" channel: a request or reply about a package or a block.
class CVOLM4_FileTransferMessage {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    void SetFileBlock(std::unique_ptr<CVOLM4_FileBlock> block) { m_fileBlock = std::move(block); }
    void SetFilePackage(std::unique_ptr<CFileTransferPackage> package) { m_filePackage = std::move(package); }
    // Ownership stays with the message.
    CVOLM4_FileBlock* GetFileBlock() const { return m_fileBlock.get(); }
    CFileTransferPackage* GetFilePackage() const { return m_filePackage.get(); }

    const std::string& GetType() const { return m_type; }
    void SetType(const std::string& type) { m_type = type; }
    const std::string& GetFor() const { return m_for; }
    void SetFor(const std::string& what) { m_for = what; }
    int32_t GetStatus() const { return m_status; }
    void SetStatus(int32_t status) { m_status = status; }

private:
    static const RecordField<CVOLM4_FileTransferMessage> kFields[];

    std::string m_type;
    std::string m_for;
    int32_t m_status = 0;
    std::unique_ptr<CVOLM4_FileBlock> m_fileBlock;
    std::unique_ptr<CFileTransferPackage> m_filePackage;
};
