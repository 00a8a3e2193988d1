#pragma once

#include "stall/modules/retail/Drivers/CampaignLoadingDataStructures.h"

#include <json/value.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Reads a campaign (its campaign file and every file it names, all in one media folder) and the product
// catalog into the campaign tables. The marketing driver owns one, decides when to load and empties the
// tables before a campaign load (CampaignTables::ClearForCampaignLoad).
class CCampaignReader {
public:
    // A campaign file, a named file or a catalog larger than this fails to load.
    static constexpr size_t kMaxFileBytes = 16u * 1024 * 1024;

    // Splits a copy text into text and variable tokens; true when the whole text was taken.
    using CopyTokenizer = std::function<bool(const std::string& text, std::vector<CCopyToken>& tokens)>;

    // App.RootFolder and App.StallType ("DriveThru" makes a drive-thru stall) of the configuration store.
    void ReadConfig();
    void SetRootFolder(const std::string& folder) { m_rootFolder = folder; }
    const std::string& GetRootFolder() const { return m_rootFolder; }
    void SetDriveThru(bool driveThru) { m_isDriveThru = driveThru; }
    bool IsDriveThru() const { return m_isDriveThru; }
    // The folder every name of a campaign is found in.
    void SetMediaPath(const std::string& folder) { m_mediaPath = folder; }
    const std::string& GetMediaPath() const { return m_mediaPath; }
    // The catalog's descriptions are split with it; until one is set a description is one text token.
    void SetCopyTokenizer(CopyTokenizer tokenizer) { m_tokenizeCopy = std::move(tokenizer); }

    CampaignTables& Tables() { return m_tables; }
    const CampaignTables& Tables() const { return m_tables; }

    static CampaignVersion ParseVersion(const std::string& text) { return CampaignVersion::Parse(text); }

    // The campaign file at path and every file it names; deploymentId gets "Header"."DeploymentID" or "".
    bool LoadCampaign(const std::string& path, std::string& deploymentId);
    // The second half of LoadCampaign: the experience name and the nine named-file steps.
    bool LoadCampaignFiles(const Json::Value& campaignRoot);

    // The path of a name written in a campaign: inside the media folder ("/" and "\" both separate), the
    // leaf matched without regard to case when the exact name is missing. None for a name that is
    // empty, absolute or leads out of the media folder.
    std::optional<std::string> GetMarketingFilePath(const std::string& name) const;
    // One named file (by its full path) as a JSON object.
    bool ReadMarketingFile(const std::string& path, Json::Value& root);

    bool LoadTemplateFile(const std::string& name);
    bool LoadThemesFile(const std::string& name);
    bool LoadPlaylistsFile(const std::string& name);
    bool LoadMediaFile(const std::string& name);
    bool LoadPricingFile(const std::string& name);
    bool LoadCopyFile(const std::string& name);
    bool LoadCopyFileInto(const std::string& name, CampaignCopyTable& table);
    bool LoadActionsFile(const std::string& name);
    bool LoadPaymentFile(const std::string& name);
    bool LoadSuggestiveSellFiles(const std::string& rulesName, const std::string& copyName,
                                 const std::string& mediaName);

    // Empties the catalog items (not the descriptions) and reads the catalog file at path.
    bool LoadProductCatalog(const std::string& path, std::string& deploymentId);
    // Windows-1252 to UTF-8 when encoding is exactly "CP-1252"; any other encoding keeps the bytes.
    static std::string ConvertCatalogText(const std::string& text, const std::string& encoding);

private:
    std::optional<Json::Value> ReadNamedFile(const std::string& name);
    std::vector<CCopyToken> Tokenize(const std::string& text) const;

    CampaignTables m_tables;
    std::string m_rootFolder;
    std::string m_mediaPath;
    bool m_isDriveThru = false;
    CopyTokenizer m_tokenizeCopy;
};
