/*
 * Declares a message record with JSON reading and writing and plain accessors. The package is
 * owned through a unique_ptr, so the message can be moved but not copied.
 */
#pragma once

#include "data/volm4/FileTransferPackage.h"

#include <json/json.h>

#include <memory>
#include <set>
#include <string>

// The message of the "software" channel.
class CVOLM4_SoftwareMessage {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    void SetPackage(std::unique_ptr<CFileTransferPackage> package) { m_package = std::move(package); }
    // Leaves the message without a package: GetPackage then returns null and ToJson writes no
    // "Package".
    std::unique_ptr<CFileTransferPackage> TakePackage() { return std::move(m_package); }
    // Borrowed pointer, null when there is no package; SetPackage deletes the object it points to.
    CFileTransferPackage* GetPackage() const { return m_package.get(); }

    void SetStallVersion(const std::string& version) { m_stallVersion = version; }
    const std::string& GetStallVersion() const { return m_stallVersion; }
    void SetBackupStallVersions(const std::set<std::string>& versions) { m_backupStallVersions = versions; }
    const std::set<std::string>& GetBackupStallVersions() const { return m_backupStallVersions; }
    // An id already in the set changes nothing.
    void AddPkgId(const std::string& id) { m_pkgIds.insert(id); }
    std::set<std::string> GetPkgIds() const { return m_pkgIds; }

    const std::string& GetType() const { return m_type; }
    void SetType(const std::string& type) { m_type = type; }
    const std::string& GetFor() const { return m_for; }
    void SetFor(const std::string& what) { m_for = what; }
    bool GetSuccess() const { return m_success; }
    void SetSuccess(bool success) { m_success = success; }

private:
    std::string m_type;
    std::string m_for;
    // Starts true, so a message counts as a success until SetSuccess or a read says otherwise.
    bool m_success = true;
    std::string m_stallVersion;
    std::set<std::string> m_backupStallVersions;
    std::set<std::string> m_pkgIds;
    std::unique_ptr<CFileTransferPackage> m_package;
};
