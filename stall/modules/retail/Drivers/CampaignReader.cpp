/*
 * Reads a marketing campaign and a product catalog from JSON files into m_tables. LoadCampaign
 * checks the campaign version and hands over to LoadCampaignFiles, which takes file names from the
 * "Files" section and runs one loader per name. Named files are found through GetMarketingFilePath
 * and read by ReadMarketingFile; most then go through LoadListFile. A failed step turns the result
 * false, but the remaining steps still run. ReadConfig has to come first, since the drive-thru
 * flag picks the template. ClearForCampaignLoad belongs before a campaign load, because dayparts
 * and suggestive-sell rules are appended to what is there.
 */
#include "stall/modules/retail/Drivers/CampaignReader.h"

#include "utilities/FileSystem.h"
#include "utilities/JsonRead.h"
#include "utilities/TString.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

constexpr const char* kCampaignReaderCategory = "RETAIL MKTG";

std::string CampaignReaderForLog(const std::string& text) { return EscapeForLog(text); }

// A message of the design with its one "%s" (if any) filled.
std::string WithName(const char* message, const std::string& name)
{
    std::string text(message);
    // Only the first "%s" is replaced, and a message without one comes back unchanged, so a
    // message may leave the name out. Callers log the result as an argument of a "%s" format,
    // which keeps percent signs inside a file name from being read as format directives.
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, CampaignReaderForLog(name));
    return text;
}

// TooLarge is kept apart from CannotOpen so that callers can log the size limit before their usual
// failure message; both end the load of that file.
enum class FileRead { Ok, CannotOpen, TooLarge };

// The whole file, refused past the size bound before more than the bound is held.
FileRead ReadBoundedFile(const std::string& path, std::string& text)
{
    text.clear();
    std::ifstream stream(path, std::ios::binary);
    if (!stream.is_open())
        return FileRead::CannotOpen;
    char chunk[65536];
    // read() reports failure on a short last chunk although bytes arrived, so gcount() decides
    // whether there is more to append. A file of 70000 bytes gives 65536 bytes, then a failed read
    // with 4464 bytes, then a read with 0 bytes that ends the loop. An empty file ends it at once
    // and returns Ok with an empty text.
    while (stream.read(chunk, sizeof(chunk)) || stream.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(stream.gcount()));
        // The bound itself is allowed: a file of exactly kMaxFileBytes is still accepted.
        if (text.size() > CCampaignReader::kMaxFileBytes) {
            text.clear();
            return FileRead::TooLarge;
        }
    }
    // A folder opens but cannot be read.
    if (stream.bad())
        return FileRead::CannotOpen;
    return FileRead::Ok;
}

void LogTooLarge(const std::string& path)
{
    LOG_WARNING(kCampaignReaderCategory, "Marketing file %s is larger than %zu bytes",
                CampaignReaderForLog(path).c_str(), CCampaignReader::kMaxFileBytes);
}

// "Version" of a named file: text with an empty default; a member no text stands for reads as empty.
CampaignVersion FileVersion(const Json::Value& root)
{
    std::string text;
    if (const Json::Value* member = CGuardedJsonReader(root).Find("Version")) {
        if (!ConvertJsonToText(*member, text))
            text.clear();
    }
    // A missing "Version" parses as number 0, which is below every version the loaders accept, so
    // such a file is rejected. A text without a "." counts as both parts: "1" becomes 1.1, number
    // 65537, and does not equal 1.0, number 65536.
    return CampaignVersion::Parse(text);
}

// The messages and the array of one list file.
struct ListFile {
    const char* arrayKey;
    const char* parseFailed;
    const char* unrecognizedVersion;
    const char* loadFailed;
};

// Used for the campaign's copy, the copy of each theme and the suggestive-sell copy, so the log
// tells these apart by file name only.
constexpr ListFile kCopyFile = { "Copy", "Failed to parse copy file %s", "Copy file is unrecognized version",
                                 "Failed to load copy file %s" };
constexpr ListFile kThemesFile = { "Themes", "Failed to parse themes file %s", "Themes file is unrecognized version",
                                   "Failed to load themes file %s" };
constexpr ListFile kPlaylistsFile = { "Playlists", "Failed to parse playlists file %s",
                                      "Playlists file is unrecognized version", "Failed to load playlists file %s" };
constexpr ListFile kMediaFile = { "Media", "Failed to parse media file %s", "Media file %s is unrecognized version",
                                  "Failed to load media file %s" };
constexpr ListFile kPricingFile = { "Pricing", "Failed to parse pricing file %s",
                                    "Pricing file is unrecognized version", "Failed to load pricing file %s" };
constexpr ListFile kActionsFile = { "Actions", "Failed to parse actions file %s",
                                    "Actions file is unrecognized version", "Failed to load actions file %s" };

// These overloads let LoadListFile find the map key of any record type. A new record type for a
// list file needs one here, before the template; prices are keyed by PLU, the others by ID.
const std::string& KeyOf(const CCampaignCopy& record) { return record.ID; }
const std::string& KeyOf(const CCampaignTheme& record) { return record.ID; }
const std::string& KeyOf(const CCampaignPlaylist& record) { return record.ID; }
const std::string& KeyOf(const CCampaignMedia& record) { return record.ID; }
const std::string& KeyOf(const CCampaignPrice& record) { return record.PLU; }
const std::string& KeyOf(const CCampaignAction& record) { return record.ID; }

std::string Trimmed(const std::string& text)
{
    constexpr const char* kBlanks = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::string();
    // The text has at least one other character here, so the last position is never before the
    // first. For "  ab " first is 2 and last is 3, giving a length of 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

// The list-file steps shared by the copy, themes, playlists, media, pricing and actions files. afterStore
// runs once a record is stored, with whether every record so far loaded; it returns its own result.
template <typename Record, typename AfterStore>
bool LoadListFile(CCampaignReader& reader, const std::string& name, const ListFile& file,
                  std::map<std::string, Record>& table, AfterStore afterStore)
{
    // Stays false through the unreadable file, the wrong version and the missing array, so all
    // three reach the common failure path at the end. The first two log their own message before
    // the general one; a missing array logs only the general one.
    bool result = false;
    const std::optional<std::string> path = reader.GetMarketingFilePath(name);
    Json::Value root;
    if (!path || !reader.ReadMarketingFile(*path, root)) {
        LOG_ERROR(kCampaignReaderCategory, "%s", WithName(file.parseFailed, name).c_str());
    } else if (FileVersion(root) != CampaignVersion::Of(1, 0)) {
        LOG_ERROR(kCampaignReaderCategory, "%s", WithName(file.unrecognizedVersion, name).c_str());
    } else if (const Json::Value* records = CGuardedJsonReader(root).FindArray(file.arrayKey)) {
        // An empty list is a success that leaves the table as it was, including entries from an
        // earlier load into the same table.
        if (records->empty())
            return true;
        result = true;
        for (const Json::Value& element : *records) {
            // An element that is no object reads as a record with every key missing and fails.
            Record record;
            // Load runs before its result is combined, so records after a failed one are still
            // read and log their own problems.
            const bool loaded = record.Load(CampaignVersion::Of(1, 0), element);
            result = loaded && result;
            const std::string key = KeyOf(record);
            // Records are stored even when they failed to load, since a failure empties the table
            // at the end anyway. A later record with the same key replaces the earlier one.
            Record& stored = table[key] = std::move(record);
            // afterStore stands left of && so that it is called for every record; it gets the
            // result so far and decides itself whether to do anything.
            result = afterStore(stored, result) && result;
        }
        if (result)
            return true;
    }
    LOG_ERROR(kCampaignReaderCategory, "%s", WithName(file.loadFailed, name).c_str());
    // All or nothing: one bad record empties the whole table. That includes entries that were
    // there before this call, which matters for tables filled from more than one file, such as
    // mediaTable.
    table.clear();
    return false;
}

namespace {
// For the files that need no further step per record; returning true leaves the result to the
// records alone.
constexpr auto kNothingAfterStore = [](const auto&, bool) { return true; };
}

void CCampaignReader::ReadConfig()
{
    // Without a configuration the members keep the values they already have.
    if (g_pConfiguration == nullptr)
        return;
    m_rootFolder = g_pConfiguration->GetString("App", "RootFolder");
    // An exact, case-sensitive match. The flag selects the template member and the experience name
    // in LoadCampaignFiles, so a change takes effect only with the next campaign load.
    m_isDriveThru = g_pConfiguration->GetString("App", "StallType") == "DriveThru";
}

bool CCampaignReader::LoadCampaign(const std::string& path, std::string& deploymentId)
{
    // Cleared first, so the caller gets an empty id unless the header supplies one. The id is
    // filled before the version check and can therefore be set even when the load returns false.
    deploymentId.clear();
    std::string text;
    const FileRead read = ReadBoundedFile(path, text);
    if (read != FileRead::Ok) {
        if (read == FileRead::TooLarge)
            LogTooLarge(path);
        LOG_ERROR(kCampaignReaderCategory, "Failed to read campaign file %s", CampaignReaderForLog(path).c_str());
        return false;
    }
    Json::Value root;
    if (!ParseJsonText(text, root) || !root.isObject()) {
        LOG_ERROR(kCampaignReaderCategory, "Failed to parse campaign %s", CampaignReaderForLog(path).c_str());
        return false;
    }
    const CGuardedJsonReader reader(root);
    const Json::Value* header = reader.Find("Header");
    if (header != nullptr && header->isObject()) {
        CGuardedJsonReader headerReader(*header);
        // Header values go straight into m_tables, ahead of the version check. A campaign that is
        // then refused has already replaced the stored deployment id and name.
        if (headerReader.TakeText("DeploymentID", m_tables.deploymentId))
            deploymentId = m_tables.deploymentId;
        headerReader.TakeText("Name", m_tables.campaignName);
    }
    std::string versionText;
    const Json::Value* campaign = reader.Find("Campaign");
    if (campaign != nullptr && campaign->isObject())
        CGuardedJsonReader(*campaign).TakeText("Version", versionText);
    const CampaignVersion version = CampaignVersion::Parse(versionText);
    // Only 5.6 is loaded, number 5 * 65536 + 6 = 327686. Version 5.5 is 327685 and takes the "no
    // longer supported" branch, as does a missing version, which parses as 0. Version 6.0 is
    // 393216 and falls through to the "unrecognized" message.
    if (version == CampaignVersion::Of(5, 6)) {
        LOG_DEBUG(kCampaignReaderCategory, "Campaign is version %s, using standard parsing",
                  CampaignReaderForLog(versionText).c_str());
        return LoadCampaignFiles(root);
    }
    if (version < CampaignVersion::Of(5, 6)) {
        LOG_ERROR(kCampaignReaderCategory, "Campaign version %s is no longer supported, failing",
                  CampaignReaderForLog(versionText).c_str());
        return false;
    }
    LOG_ERROR(kCampaignReaderCategory, "Campaign %s has unrecognized version %s, failing",
              CampaignReaderForLog(path).c_str(), CampaignReaderForLog(versionText).c_str());
    return false;
}

bool CCampaignReader::LoadCampaignFiles(const Json::Value& campaignRoot)
{
    const Json::Value* campaign = CGuardedJsonReader(campaignRoot).Find("Campaign");
    const Json::Value emptyObject(Json::objectValue);
    // A missing or mistyped "Campaign" is treated as an empty object, so the lookups below need no
    // special case and the load ends at the missing "Files" section.
    const CGuardedJsonReader campaignReader(campaign != nullptr && campaign->isObject() ? *campaign : emptyObject);
    if (m_isDriveThru) {
        m_tables.experienceName = "DriveThru";
    } else {
        m_tables.experienceName.clear();
        const Json::Value* version = campaignReader.Find("Version");
        // Only a JSON string is taken as the experience name; a number leaves it empty.
        if (version != nullptr && version->isString())
            m_tables.experienceName = version->asString();
    }
    const Json::Value* files = campaignReader.Find("Files");
    if (files == nullptr || !files->isObject()) {
        LOG_WARNING(kCampaignReaderCategory, "Files section not present in campaign, load failed");
        return false;
    }
    CGuardedJsonReader filesReader(*files);
    struct Step {
        const char* member;
        bool (CCampaignReader::*load)(const std::string&);
        const char* missing;
    };
    // The steps run in this order. "Media" comes before the suggestive-sell files because their
    // media go into the same mediaTable, where a later record with the same ID replaces the
    // campaign's own.
    const Step steps[] = {
        { m_isDriveThru ? "DriveThruTemplate" : "Template", &CCampaignReader::LoadTemplateFile,
          m_isDriveThru ? "DriveThruTemplate file not present in campaign, load failed"
                        : "Template file not present in campaign, load failed" },
        { "Themes", &CCampaignReader::LoadThemesFile, "Themes file not present in campaign, load failed" },
        { "Playlists", &CCampaignReader::LoadPlaylistsFile, "Playlists file not present in campaign, load failed" },
        { "Media", &CCampaignReader::LoadMediaFile, "Media file not present in campaign, load failed" },
        { "Copy", &CCampaignReader::LoadCopyFile, "Copy file not present in campaign, load failed" },
        { "Pricing", &CCampaignReader::LoadPricingFile, "Pricing file not present in campaign, load failed" },
        { "Actions", &CCampaignReader::LoadActionsFile, "Actions file not present in campaign, load failed" },
        { "Payment", &CCampaignReader::LoadPaymentFile, "Payment file not present in campaign, load failed" },
    };
    bool result = true;
    for (const Step& step : steps) {
        std::string name;
        // A missing name fails the campaign but not the loop, so one load reports every missing or
        // broken file in the log.
        if (!filesReader.TakeText(step.member, name)) {
            LOG_WARNING(kCampaignReaderCategory, "%s", step.missing);
            result = false;
            continue;
        }
        // The loader is called left of &&, so an earlier failure does not skip it.
        result = (this->*step.load)(name) && result;
    }
    std::string rules;
    std::string copy;
    std::string media;
    // The three names are needed together: if one is missing, none of the suggestive-sell files is
    // loaded and the campaign fails.
    if (filesReader.TakeText("SuggestiveSellRules", rules) && filesReader.TakeText("SuggestiveSellCopy", copy) &&
        filesReader.TakeText("SuggestiveSellMedia", media)) {
        result = LoadSuggestiveSellFiles(rules, copy, media) && result;
    } else {
        LOG_WARNING(kCampaignReaderCategory, "Suggestive sell files not present in campaign, load failed");
        result = false;
    }
    return result;
}

std::optional<std::string> CCampaignReader::GetMarketingFilePath(const std::string& name) const
{
    // The name comes from a campaign file, so it is joined under m_mediaPath and refused if it
    // leaves that folder. This check comes before the file name is matched without regard to case.
    std::optional<std::string> path = JoinInsideFolder(m_mediaPath, name);
    if (!path) {
        LOG_WARNING(kCampaignReaderCategory, "Marketing file name %s leaves the media folder, refused",
                    CampaignReaderForLog(name).c_str());
        return std::nullopt;
    }
    return ResolveFileNameNoCase(*path);
}

bool CCampaignReader::ReadMarketingFile(const std::string& path, Json::Value& root)
{
    std::string text;
    const FileRead read = ReadBoundedFile(path, text);
    if (read != FileRead::Ok) {
        if (read == FileRead::TooLarge)
            LogTooLarge(path);
        LOG_WARNING(kCampaignReaderCategory, "Failed to open marketing file %s", CampaignReaderForLog(path).c_str());
        return false;
    }
    std::string error;
    if (!ParseJsonText(text, root, &error) || !root.isObject()) {
        LOG_WARNING(kCampaignReaderCategory, "Failed to parse marketing file %s; Error: %s",
                    CampaignReaderForLog(path).c_str(),
                    root.isObject() || error.empty() ? "" : CampaignReaderForLog(error).c_str());
        // Valid JSON such as an array also ends here, because the loaders look up members by key
        // and need an object. Resetting root keeps a partial or unsuitable value from reaching the
        // caller.
        root = Json::Value();
        return false;
    }
    return true;
}

std::optional<Json::Value> CCampaignReader::ReadNamedFile(const std::string& name)
{
    const std::optional<std::string> path = GetMarketingFilePath(name);
    Json::Value root;
    // The path is tested first, so a refused name is never opened. Both causes give nullopt, and
    // the caller adds the message for its kind of file.
    if (!path || !ReadMarketingFile(*path, root))
        return std::nullopt;
    return root;
}

bool CCampaignReader::LoadTemplateFile(const std::string& name)
{
    const std::optional<Json::Value> root = ReadNamedFile(name);
    if (!root) {
        LOG_ERROR(kCampaignReaderCategory, "Failed to parse template file %s", CampaignReaderForLog(name).c_str());
        m_tables.dayparts.clear();
        return false;
    }
    const CampaignVersion version = FileVersion(*root);
    // Versions 1.0 to 1.2 are accepted. Another version fails the file, but its dayparts are still
    // read, so their own errors are logged as well; the vector is emptied at the end.
    bool result = version >= CampaignVersion::Of(1, 0) && version <= CampaignVersion::Of(1, 2);
    const Json::Value* templ = CGuardedJsonReader(*root).Find("Template");
    const Json::Value* dayparts =
        templ != nullptr && templ->isObject() ? CGuardedJsonReader(*templ).Find("DayParts") : nullptr;
    if (dayparts == nullptr || !dayparts->isObject()) {
        result = false;
    } else {
        std::vector<std::string> names = dayparts->getMemberNames();
        // Dayparts are stored in the byte order of their names, not by start time: "Dinner" comes
        // before "Lunch". Code that needs them in order of time has to sort them itself.
        std::sort(names.begin(), names.end());
        for (const std::string& daypartName : names) {
            const Json::Value& value = (*dayparts)[daypartName];
            if (!value.isObject()) {
                result = false;
                continue;
            }
            // The daypart is loaded in place at the end of the vector. One that fails stays there
            // until the clear below, which drops the good ones too.
            m_tables.dayparts.emplace_back();
            result = m_tables.dayparts.back().Load(version, daypartName, value) && result;
        }
    }
    if (result)
        return true;
    LOG_ERROR(kCampaignReaderCategory, "Failed to load template file %s from JSON", CampaignReaderForLog(name).c_str());
    m_tables.dayparts.clear();
    return false;
}

bool CCampaignReader::LoadThemesFile(const std::string& name)
{
    return LoadListFile(*this, name, kThemesFile, m_tables.themesTable,
                        [this](const CCampaignTheme& theme, bool everyThemeLoaded) {
                            // Once a theme or a theme's copy file has failed, the copy files of
                            // later themes are not opened, as the themes table will be emptied
                            // anyway. Copy tables already filled for earlier themes stay in
                            // themeCopyTables.
                            if (!everyThemeLoaded)
                                return true;
                            // Fills the table kept under the theme's ID. As theme copy survives
                            // campaign loads, new entries are added to the old ones: the same copy
                            // ID is replaced, an ID absent from the new file remains, and a failed
                            // file empties that theme's table.
                            return LoadCopyFileInto(theme.CopyDefinition, m_tables.themeCopyTables[theme.ID]);
                        });
}

bool CCampaignReader::LoadPlaylistsFile(const std::string& name)
{
    return LoadListFile(*this, name, kPlaylistsFile, m_tables.playlistsTable, kNothingAfterStore);
}

bool CCampaignReader::LoadMediaFile(const std::string& name)
{
    return LoadListFile(*this, name, kMediaFile, m_tables.mediaTable, kNothingAfterStore);
}

bool CCampaignReader::LoadPricingFile(const std::string& name)
{
    return LoadListFile(*this, name, kPricingFile, m_tables.pricesTable, kNothingAfterStore);
}

bool CCampaignReader::LoadCopyFile(const std::string& name) { return LoadCopyFileInto(name, m_tables.copyTable); }

bool CCampaignReader::LoadCopyFileInto(const std::string& name, CampaignCopyTable& table)
{
    return LoadListFile(*this, name, kCopyFile, table, kNothingAfterStore);
}

bool CCampaignReader::LoadActionsFile(const std::string& name)
{
    return LoadListFile(*this, name, kActionsFile, m_tables.actionsTable, kNothingAfterStore);
}

bool CCampaignReader::LoadPaymentFile(const std::string& name)
{
    const std::optional<Json::Value> root = ReadNamedFile(name);
    if (!root) {
        LOG_ERROR(kCampaignReaderCategory, "Failed to parse payment file %s", CampaignReaderForLog(name).c_str());
    } else {
        const CampaignVersion version = FileVersion(*root);
        if (version < CampaignVersion::Of(1, 0) || version > CampaignVersion::Of(1, 2)) {
            LOG_ERROR(kCampaignReaderCategory, "Payment file is unrecognized version");
        } else {
            const Json::Value* settings = CGuardedJsonReader(*root).Find("Settings");
            // Settings are read directly into m_tables. Unlike the list loaders, a failure here
            // does not reset them, so they stay as Load left them.
            if (settings != nullptr && settings->isObject() && m_tables.paymentSettings.Load(version, *settings))
                return true;
        }
    }
    LOG_ERROR(kCampaignReaderCategory, "Failed to load payment file %s", CampaignReaderForLog(name).c_str());
    return false;
}

bool CCampaignReader::LoadSuggestiveSellFiles(const std::string& rulesName, const std::string& copyName,
                                              const std::string& mediaName)
{
    bool rulesResult = false;
    const std::optional<Json::Value> root = ReadNamedFile(rulesName);
    if (!root) {
        LOG_ERROR(kCampaignReaderCategory, "Failed to parse suggestive sell file %s",
                  CampaignReaderForLog(rulesName).c_str());
    } else {
        const CampaignVersion version = FileVersion(*root);
        // Accepts exactly 1.0 and 1.1; the version is passed on to the settings and to each rule.
        if (version != CampaignVersion::Of(1, 0) && version != CampaignVersion::Of(1, 1)) {
            LOG_ERROR(kCampaignReaderCategory, "Suggestive sell file is unrecognized version");
        } else {
            rulesResult = true;
            const CGuardedJsonReader reader(*root);
            const Json::Value* configuration = reader.Find("Configuration");
            if (configuration != nullptr && configuration->isObject()) {
                if (!m_tables.suggestiveSellSettings.Load(version, *configuration)) {
                    LOG_ERROR(kCampaignReaderCategory, "Failed to load suggestive sell settings from %s",
                              CampaignReaderForLog(rulesName).c_str());
                    rulesResult = false;
                }
            } else {
                LOG_ERROR(kCampaignReaderCategory,
                          "Suggestive sell file \"Configuration\" member missing, corrupt, or malformed");
                rulesResult = false;
            }
            if (const Json::Value* rules = reader.FindArray("Rules")) {
                // Counted from 1 for the log, so the first element of "Rules" is reported as rule
                // #1.
                int position = 0;
                for (const Json::Value& element : *rules) {
                    ++position;
                    // A rule that fails keeps its place in the vector, and nothing here empties
                    // the vector afterwards; only the result tells the caller about it.
                    m_tables.suggestiveSellRules.emplace_back();
                    if (!m_tables.suggestiveSellRules.back().Load(version, element)) {
                        LOG_ERROR(kCampaignReaderCategory, "Failed to load suggestive sell rules (rule #%d) from %s",
                                  position, CampaignReaderForLog(rulesName).c_str());
                        rulesResult = false;
                    }
                }
            } else {
                LOG_ERROR(kCampaignReaderCategory,
                          "Suggestive sell file \"Rules\" member missing, corrupt, or malformed");
                rulesResult = false;
            }
        }
    }
    if (!rulesResult)
        LOG_ERROR(kCampaignReaderCategory, "Failed to load suggestive sell file %s",
                  CampaignReaderForLog(rulesName).c_str());
    // Copy and media are loaded whatever became of the rules, and each result is stored before
    // they are combined, so && cannot skip a file.
    const bool copyResult = LoadCopyFileInto(copyName, m_tables.suggestiveSellCopyTable);
    // These records join the campaign's media in mediaTable. If this file fails, LoadListFile
    // empties that table, so the campaign's own media go with it.
    const bool mediaResult = LoadMediaFile(mediaName);
    return rulesResult && copyResult && mediaResult;
}

std::string CCampaignReader::ConvertCatalogText(const std::string& text, const std::string& encoding)
{
    // The encoding name has to match exactly; text under any other name is passed on unchanged.
    if (encoding == "CP-1252")
        return AnsiToUtf8(text);
    return text;
}

std::vector<CCopyToken> CCampaignReader::Tokenize(const std::string& text) const
{
    std::vector<CCopyToken> tokens;
    // With no tokenizer set, the text becomes a single Text token, and an empty text gives no
    // tokens.
    if (m_tokenizeCopy)
        m_tokenizeCopy(text, tokens);
    else if (!text.empty())
        tokens.push_back(CCopyToken { CopyTokenKind::Text, text });
    return tokens;
}

namespace {

// One element of a catalog list: an object, or a malformed part that is skipped with a warning.
bool IsCatalogObject(const Json::Value& element, const std::string& where)
{
    if (element.isObject())
        return true;
    LOG_WARNING(kCampaignReaderCategory, "Menu file %s is no object, skipped", CampaignReaderForLog(where).c_str());
    return false;
}

// The texts of one catalog element; false (a warning logged) when one is an array or object.
bool ReadCatalogTexts(const Json::Value& element, std::initializer_list<std::pair<const char*, std::string*>> texts,
                      const std::string& where)
{
    const CGuardedJsonReader reader(element);
    for (const auto& [key, out] : texts) {
        const Json::Value* member = reader.Find(key);
        // Clearing before the lookup result is used makes a missing key an empty text and a
        // success; only an array or object fails. After a failure the remaining texts are not
        // touched, so callers drop the whole element.
        out->clear();
        if (member != nullptr && !ConvertJsonToText(*member, *out)) {
            LOG_WARNING(kCampaignReaderCategory, "Menu file %s has a malformed \"%s\", skipped",
                        CampaignReaderForLog(where).c_str(), key);
            return false;
        }
    }
    return true;
}

const Json::Value* FindArrayOf(const Json::Value& object, const char* key)
{
    // A parent that is no object counts as having no list, so a mistyped "Descriptions" just
    // leaves the item without descriptions.
    return object.isObject() ? CGuardedJsonReader(object).FindArray(key) : nullptr;
}

}  // namespace

bool CCampaignReader::LoadProductCatalog(const std::string& path, std::string& deploymentId)
{
    deploymentId.clear();
    // Emptied before the file is opened, so a catalog that cannot be read leaves no old products
    // behind. itemDescriptions is not emptied.
    m_tables.productCatalog.clear();
    std::string text;
    const FileRead read = ReadBoundedFile(path, text);
    if (read != FileRead::Ok) {
        if (read == FileRead::TooLarge)
            LogTooLarge(path);
        LOG_ERROR(kCampaignReaderCategory, "Could not open menu file");
        return false;
    }
    Json::Value root;
    if (!ParseJsonText(text, root) || !root.isObject()) {
        LOG_ERROR(kCampaignReaderCategory, "Error parsing JSON in Menu file");
        return false;
    }
    const CGuardedJsonReader reader(root);
    std::string encoding = "CP-1252";
    const Json::Value* header = reader.Find("Header");
    if (header != nullptr && header->isObject()) {
        CGuardedJsonReader headerReader(*header);
        headerReader.TakeText("Encoding", encoding);
        headerReader.TakeText("DeploymentID", deploymentId);
    }
    const Json::Value* items = reader.FindArray("Items");
    // A catalog without an "Items" array is a success with an empty product table.
    if (items == nullptr)
        return true;
    int position = 0;
    for (const Json::Value& element : *items) {
        ++position;
        const std::string itemWhere = "item #" + std::to_string(position);
        std::string plu;
        // A malformed item is skipped and the load goes on. A missing PLU is not malformed: the
        // item is kept under an empty PLU.
        if (!IsCatalogObject(element, itemWhere) || !ReadCatalogTexts(element, { { "PLU", &plu } }, itemWhere))
            continue;
        const std::string partOf = " of item " + plu;
        CProductCatalogItem item;
        std::string english;
        std::string spanish;
        if (const Json::Value* images = FindArrayOf(element, "Images")) {
            for (const Json::Value& image : *images) {
                std::string imagePath;
                std::string imageType;
                if (IsCatalogObject(image, "image" + partOf) &&
                    ReadCatalogTexts(image, { { "Path", &imagePath }, { "Type", &imageType } }, "image" + partOf)) {
                    // Copied only after both texts were read, so a malformed image cannot disturb
                    // an earlier one. With several good images the last one wins.
                    item.ImagePath = imagePath;
                    item.ImageType = imageType;
                }
            }
        }
        CMenuItemDescription description;
        description.PLU = plu;
        const Json::Value* descriptions = CGuardedJsonReader(element).Find("Descriptions");
        if (const Json::Value* longTexts = descriptions != nullptr ? FindArrayOf(*descriptions, "Long") : nullptr) {
            for (const Json::Value& entry : *longTexts) {
                std::string language;
                std::string entryText;
                if (!IsCatalogObject(entry, "description" + partOf) ||
                    !ReadCatalogTexts(entry, { { "Language", &language }, { "Text", &entryText } },
                                      "description" + partOf))
                    continue;
                // Other languages are passed over without a warning; the comparison is exact.
                if (language != "en-US" && language != "es-MX")
                    continue;
                const std::string converted = ConvertCatalogText(entryText, encoding);
                (language == "en-US" ? english : spanish) = converted;
                // The tokens come from the converted but untrimmed text, while the plain
                // descriptions in the catalog item are trimmed below. A second entry in the same
                // language replaces the first.
                description.Languages[language == "en-US" ? "en" : "es"] = Tokenize(converted);
            }
        }
        // Replaces the PLU's earlier description even when this item has no long texts; PLUs
        // absent from the catalog keep theirs from earlier loads.
        m_tables.itemDescriptions[plu] = std::move(description);
        if (const Json::Value* sells = FindArrayOf(element, "SuggestiveSells")) {
            for (const Json::Value& entry : *sells) {
                CCatalogSuggestiveSell sell;
                std::string sellText;
                std::string dayparts;
                if (!IsCatalogObject(entry, "suggestive sell" + partOf) ||
                    !ReadCatalogTexts(entry,
                                      { { "Text", &sellText }, { "Type", &sell.Type }, { "DayParts", &dayparts } },
                                      "suggestive sell" + partOf))
                    continue;
                sell.Text = ConvertCatalogText(sellText, encoding);
                // The cast to unsigned char matters: std::tolower is undefined for negative values
                // other than EOF, which a non-ASCII byte can be in a signed char.
                std::transform(dayparts.begin(), dayparts.end(), dayparts.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                // The text is a set of letters, searched anywhere and in any order, not a list of
                // words. "BL" becomes "bl" and sets Breakfast and Lunch; "*" sets all five; an
                // empty text sets none.
                const bool all = dayparts.find('*') != std::string::npos;
                sell.Breakfast = all || dayparts.find('b') != std::string::npos;
                sell.Lunch = all || dayparts.find('l') != std::string::npos;
                sell.Afternoon = all || dayparts.find('a') != std::string::npos;
                sell.Dinner = all || dayparts.find('d') != std::string::npos;
                sell.Evening = all || dayparts.find('e') != std::string::npos;
                item.SuggestiveSells.push_back(std::move(sell));
            }
        }
        item.EnglishLongDescription = Trimmed(english);
        item.SpanishLongDescription = Trimmed(spanish);
        item.ImagePath = Trimmed(item.ImagePath);
        item.ImageType = Trimmed(item.ImageType);
        // emplace keeps the first item when a PLU repeats, whereas the description stored above
        // comes from the last one.
        m_tables.productCatalog.emplace(plu, std::move(item));
    }
    // Skipped items, images and texts show up only as warnings; false is returned only when the
    // file cannot be read or is no JSON object.
    return true;
}
