#pragma once

#include "data/volm4/RecordFields.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPath;

// How long a requester waits before it asks again for files refused for want of room, after that many refusals
// in a row: the first wait, doubled for each further refusal, at most sixteen times the first.
int64_t NoRoomRetrySeconds(int refusalsInARow);

// One file of a package: its names on both sides, its size and digest, and the transfer manager's status.
class CPackageFileEntry {
public:
    CPackageFileEntry() = default;
    CPackageFileEntry(std::string localFilename, std::string remoteFilename, int32_t size, std::string md5,
                      int32_t status);

    // False (and logged) when a member has a kind that cannot be converted.
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    std::string localFilename;
    std::string remoteFilename;
    int32_t size = 0;
    std::string md5;
    int32_t status = 0;
};

// The files the marketing or software manager wants moved, and the folder they go to.
class CFileTransferPackage {
public:
    // Status of an entry whose file exists but cannot be read, and of one whose file does not exist.
    static constexpr int32_t kStatusUnreadable = 5;
    static constexpr int32_t kStatusMissing = 7;
    // Status of an entry the stall's disk had no room for: nothing of it is kept, and the store is not to blame.
    static constexpr int32_t kStatusNoRoom = 8;

    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    std::unique_ptr<CFileTransferPackage> Clone() const;
    void CopyFrom(const CFileTransferPackage& other);

    void AddEntry(const std::string& localFilename, const std::string& remoteFilename, int32_t size,
                  const std::string& md5, int32_t status);
    // Appends the entry of a file on disk: its leaf as local name, the whole path in "\" form as remote name,
    // its size and MD5 when it can be read.
    void AddFile(const CPath& path);

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    // Null when the index is out of range.
    const CPackageFileEntry* GetEntry(int index) const;
    void RemoveEntry(int index);
    void SetEntryStatus(int index, int32_t status);

    const std::string& GetDestinationFolder() const { return m_destinationFolder; }
    void SetDestinationFolder(const std::string& folder) { m_destinationFolder = folder; }
    const std::string& GetPkgRequestSource() const { return m_pkgRequestSource; }
    void SetPkgRequestSource(const std::string& source) { m_pkgRequestSource = source; }
    int32_t GetPkgPersistence() const { return m_pkgPersistence; }
    void SetPkgPersistence(int32_t persistence) { m_pkgPersistence = persistence; }

private:
    static const RecordField<CFileTransferPackage> kFields[];

    std::string m_destinationFolder;
    std::string m_pkgRequestSource;
    int32_t m_pkgPersistence = 0;
    std::vector<CPackageFileEntry> m_entries;
};
