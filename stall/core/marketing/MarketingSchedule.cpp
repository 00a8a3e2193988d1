/*
 * Turns parsed campaign and product catalog JSON into the data a marketing schedule works with,
 * and gives status numbers their printable names. The two envelope readers share ReadDate and
 * ReadObject, which differ between file kinds only in the warning texts handed to them. Lookups go
 * through FindMember, so a value of the wrong type is handled like a missing one. The Header and
 * Distribution objects copied into an envelope have the form that DeploymentIdOf and ReadMediaList
 * take. Nothing here keeps state between calls; results go to the caller's objects.
 */
#include "stall/core/marketing/MarketingSchedule.h"

#include "utilities/IsoTime.h"
#include "utilities/JsonRead.h"
#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed directly by CampaignStatus, so the order must follow the enum and EXPIRED must stay the
// last entry.
const char* const kCampaignNames[] = { "CHECK_MEDIA", "NEEDS_PKG", "DOWNLOADING", "READY",
                                       "DL_ERROR",    "ACTIVE",    "EXPIRED" };
// Indexed directly by CatalogStatus, with CATALOG_ACTIVE last. The final two names drop the enum's
// CATALOG_ prefix.
const char* const kCatalogNames[] = { "CHECK_MEDIA_ACTIVE",
                                      "CHECK_MEDIA_INACTIVE",
                                      "NEEDS_MEDIA_ACTIVE",
                                      "NEEDS_MEDIA_INACTIVE",
                                      "NEEDS_PKG_ACTIVE",
                                      "NEEDS_PKG_INACTIVE",
                                      "DOWNLOADING_ACTIVE",
                                      "DOWNLOADING_INACTIVE",
                                      "DOWNLOAD_ERROR_ACTIVE",
                                      "DOWNLOAD_ERROR_INACTIVE",
                                      "READY",
                                      "ACTIVE" };

// The two file kinds differ only in their texts.
struct Texts {
    // Logged through "%s", so it takes no argument of its own. The other three are used as format
    // strings, and their placeholders must match the arguments passed in ReadDate and ReadObject.
    const char* noHeader;
    const char* noDate;
    const char* noObject;
    // Takes the key first, then the date text, of which at most 64 characters are printed.
    const char* badDate;
};
constexpr Texts kCampaignTexts {
    "Unable to find header in JSON campaign.",
    "JSON campaign object did not contain \"%s\" object. Unable to read activation time.",
    "JSON campaign object did not contain \"%s\" object. Unable to read header.",
    "JSON campaign object's \"%s\" (%.64s) does not read as a time. Unable to read activation time.",
};
constexpr Texts kCatalogTexts {
    "Unable to find header in JSON product catalog.",
    "JSON product catalog object did not contain \"%s\" object. Unable to read activation time.",
    "JSON product catalog object did not contain \"%s\" object. Unable to read header.",
    "JSON product catalog object's \"%s\" (%.64s) does not read as a time. Unable to read activation time.",
};

// Looks for the date inside the file's Header object, not at the top level. True therefore also
// means that Header exists and is an object.
bool ReadDate(const Json::Value& file, const char* key, CSystemTime& time, const Texts& texts, const char* category)
{
    const Json::Value* header = FindMember(file, "Header");
    if (!header) {
        LOG_WARNING(category, "%s", texts.noHeader);
        return false;
    }
    const Json::Value* date = FindMember(*header, key);
    // A date of another type, such as a number, gets the same warning as a missing one.
    if (!date || !date->isString()) {
        LOG_WARNING(category, texts.noDate, key);
        return false;
    }
    // A date that does not read counts as missing: taken as the zero time it would expire a campaign at once.
    if (!ReadIsoTimeAsLocal(date->asString(), time)) {
        LOG_WARNING(category, texts.badDate, key, EscapeForLog(date->asString()).c_str());
        return false;
    }
    return true;
}

bool ReadObject(const Json::Value& file, const char* key, Json::Value& out, const Texts& texts, const char* category)
{
    const Json::Value* value = FindMember(file, key);
    if (!value || !value->isObject()) {
        LOG_WARNING(category, texts.noObject, key);
        return false;
    }
    // Copies the whole subtree, so the envelope stays usable after the parsed file is gone.
    out = *value;
    return true;
}

}  // namespace

// The result points into object and is valid only while that value lives unchanged. The type test
// comes first because jsoncpp's find raises an error on values such as arrays or strings.
const Json::Value* FindMember(const Json::Value& object, const char* key)
{
    return object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
}

const char* GetCampaignStatusName(int32_t status)
{
    // Status is a plain integer, so both bounds are tested before it is used as an index.
    return status >= 0 && status <= EXPIRED ? kCampaignNames[status] : "";
}

const char* GetCatalogStatusName(int32_t status)
{
    return status >= 0 && status <= CATALOG_ACTIVE ? kCatalogNames[status] : "UNKNOWN";
}

// Must be called after entries are added, since the lists are plain vectors that do not order
// themselves. The stable sort keeps entries with equal activation times in the order they were
// added.
void CMarketingSchedule::Sort()
{
    std::stable_sort(campaigns.begin(), campaigns.end(),
                     [](const auto& a, const auto& b) { return a.activation < b.activation; });
    std::stable_sort(catalogs.begin(), catalogs.end(),
                     [](const auto& a, const auto& b) { return a.activation < b.activation; });
}

int64_t ParseCampaignVersion(const std::string& text)
{
    const size_t point = text.find('.');
    const std::string major = point == std::string::npos ? text : text.substr(0, point);
    // "5.6" gives 5 * 65536 + 6 = 327686, which is kMaxCampaignVersion. "5" has no point, so it
    // counts as 5.5 and gives 327685.
    const std::string minor = point == std::string::npos ? text : text.substr(point + 1);
    // In 64 bits: a major past 65535 must not wrap back into the range the schedule takes.
    return int64_t { StringToInt(major) } * 65536 + static_cast<uint16_t>(StringToInt(minor));
}

bool ReadCampaignEnvelope(const Json::Value& file, CMarketingEnvelope& envelope, const char* category)
{
    if (!file.isObject()) {
        LOG_WARNING(category, "%s", kCampaignTexts.noHeader);
        return false;
    }
    // The short-circuit stops at the first failure, so one warning is logged and later fields stay
    // untouched. On false the envelope may be partly filled: without an EndDate, activation is
    // already set.
    if (!ReadDate(file, "ActivationDate", envelope.activation, kCampaignTexts, category) ||
        !ReadDate(file, "EndDate", envelope.end, kCampaignTexts, category) ||
        !ReadObject(file, "Header", envelope.document.header, kCampaignTexts, category) ||
        !ReadObject(file, "Distribution", envelope.document.distribution, kCampaignTexts, category)) {
        return false;
    }
    const Json::Value* campaign = FindMember(file, "Campaign");
    if (!campaign || !campaign->isObject()) {
        LOG_WARNING(category, "JSON campaign did not contain campaign content tag");
        return false;
    }
    const Json::Value* version = FindMember(*campaign, "Version");
    if (!version || !version->isString()) {
        LOG_WARNING(category, "JSON campaign object did not contain campaign version tag");
        return false;
    }
    // The range is not tested here: a version of 7.0 is stored and still returns true, so
    // comparing with kMinCampaignVersion and kMaxCampaignVersion is up to the caller.
    envelope.version = ParseCampaignVersion(version->asString());
    return true;
}

bool ReadCatalogEnvelope(const Json::Value& file, CMarketingEnvelope& envelope, const char* category)
{
    if (!file.isObject()) {
        LOG_WARNING(category, "%s", kCatalogTexts.noHeader);
        return false;
    }
    // Catalogs have no end date or version here, so envelope.end and envelope.version keep
    // whatever they held before the call.
    return ReadDate(file, "ActivationDate", envelope.activation, kCatalogTexts, category) &&
           ReadObject(file, "Header", envelope.document.header, kCatalogTexts, category) &&
           ReadObject(file, "Distribution", envelope.document.distribution, kCatalogTexts, category);
}

// Expects the Header object itself, as stored in CMarketingDocument, not the whole file.
std::string DeploymentIdOf(const Json::Value& header)
{
    if (!header.isObject()) {
        return {};
    }
    const Json::Value* id = FindMember(header, "DeploymentID");
    return id && id->isString() ? id->asString() : std::string();
}

// Does not clear media first, so the lists of several distributions can be gathered in one map by
// repeated calls.
bool ReadMediaList(const Json::Value& distribution, bool catalog, std::map<std::string, std::string>& media,
                   const char* category)
{
    const Json::Value* list = distribution.isObject() ? FindMember(distribution, "MediaList") : nullptr;
    if (!list || !list->isArray()) {
        LOG_WARNING(category, catalog ? "JSON product catalog object did not contain a \"MediaList\" array. "
                                        "Unable to read media."
                                      : "JSON campaign distribution object did not contain a \"MediaList\" array. "
                                        "Unable to read media.");
        return false;
    }
    // Each item leads to a lookup, even one that is not an object: its name and MD5 stay empty,
    // and it goes under the empty name.
    for (const Json::Value& item : *list) {
        std::string name;
        std::string md5;
        if (item.isObject()) {
            const Json::Value* file = FindMember(item, "RelativeFileName");
            if (file) {
                ConvertJsonToText(*file, name);
            }
            const Json::Value* sum = FindMember(item, "MD5");
            if (sum && sum->isString()) {
                md5 = sum->asString();
            }
        }
        // The first MD5 that is not empty wins. If "a.mp4" comes with "", then "ab12", then
        // "cd34", it is added empty, filled with "ab12", and the third is ignored.
        auto found = media.find(name);
        if (found == media.end()) {
            media.emplace(name, md5);
        } else if (found->second.empty()) {
            found->second = md5;
        }
    }
    return true;
}
