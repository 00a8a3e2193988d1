#pragma once

#include "data/volm4/FileTransferPackage.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

// The message of the "marketing" channel.
class CVOLM4_PackageMessage {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    void SetPackage(std::unique_ptr<CFileTransferPackage> package) { m_package = std::move(package); }
    // Hands the package to the caller; null when none is held.
    std::unique_ptr<CFileTransferPackage> TakePackage() { return std::move(m_package); }
    CFileTransferPackage* GetPackage() const { return m_package.get(); }

    const std::string& GetType() const { return m_type; }
    void SetType(const std::string& type) { m_type = type; }
    const std::string& GetFor() const { return m_for; }
    void SetFor(const std::string& what) { m_for = what; }

private:
    std::string m_type;
    std::string m_for;
    std::unique_ptr<CFileTransferPackage> m_package;
};

// Payload of the marketing manager's "CANCEL" "/package" request to the file transfer manager.
class CPackageRequest {
public:
    void SetRequestSource(const std::string& source) { m_requestSource = source; }
    const std::string& GetRequestSource() const { return m_requestSource; }
    void SetPackageKind(int32_t kind) { m_packageKind = kind; }
    int32_t GetPackageKind() const { return m_packageKind; }

private:
    std::string m_requestSource;
    int32_t m_packageKind = 0;
};
