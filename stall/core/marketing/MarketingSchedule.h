#pragma once

#include "utilities/TimeUtil.h"

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum CampaignStatus : int32_t {
    CHECK_MEDIA = 0,
    NEEDS_PKG = 1,
    DOWNLOADING = 2,
    READY = 3,
    DL_ERROR = 4,
    ACTIVE = 5,
    EXPIRED = 6,
};

enum CatalogStatus : int32_t {
    CHECK_MEDIA_ACTIVE = 0,
    CHECK_MEDIA_INACTIVE = 1,
    NEEDS_MEDIA_ACTIVE = 2,
    NEEDS_MEDIA_INACTIVE = 3,
    NEEDS_PKG_ACTIVE = 4,
    NEEDS_PKG_INACTIVE = 5,
    DOWNLOADING_ACTIVE = 6,
    DOWNLOADING_INACTIVE = 7,
    DOWNLOAD_ERROR_ACTIVE = 8,
    DOWNLOAD_ERROR_INACTIVE = 9,
    CATALOG_READY = 10,
    CATALOG_ACTIVE = 11,
};

// Empty for a value outside the table.
const char* GetCampaignStatusName(int32_t status);
// "UNKNOWN" for a value outside the table.
const char* GetCatalogStatusName(int32_t status);

struct CCampaignScheduleEntry {
    int32_t status = CHECK_MEDIA;
    std::string name;
    CSystemTime activation;
    CSystemTime end;
};

struct CCatalogScheduleEntry {
    int32_t status = CHECK_MEDIA_ACTIVE;
    std::string name;
    CSystemTime activation;
};

// Both lists sorted by activation time, earliest first.
struct CMarketingSchedule {
    std::vector<CCampaignScheduleEntry> campaigns;
    std::vector<CCatalogScheduleEntry> catalogs;

    void Clear()
    {
        campaigns.clear();
        catalogs.clear();
    }
    void Sort();
};

// Header and Distribution objects of a campaign or catalog file.
struct CMarketingDocument {
    Json::Value header;
    Json::Value distribution;
};

// What the schedule needs of a campaign or catalog file. The dates are local times: a date written with a zone is
// the local time of its instant.
struct CMarketingEnvelope {
    CSystemTime activation;
    CSystemTime end;
    CMarketingDocument document;
    int64_t version = 0;
};

// The lowest and highest campaign format versions the schedule takes (5.0 and 5.6).
inline constexpr int64_t kMinCampaignVersion = 5 * 65536;
inline constexpr int64_t kMaxCampaignVersion = 5 * 65536 + 6;

// "major.minor" as major * 65536 + minor (the minor part as 16 bits); text without a point is read whole
// as both parts.
int64_t ParseCampaignVersion(const std::string& text);

// Reads the envelope in the schedule's order, stopping at the first element missing or a date that does not read
// as an ISO time; its reader logs the warning under category. False then.
bool ReadCampaignEnvelope(const Json::Value& file, CMarketingEnvelope& envelope, const char* category);
bool ReadCatalogEnvelope(const Json::Value& file, CMarketingEnvelope& envelope, const char* category);

// The member of an object; null when the value is no object or lacks it.
const Json::Value* FindMember(const Json::Value& object, const char* key);

// The Header's "DeploymentID", empty when missing or not a string.
std::string DeploymentIdOf(const Json::Value& header);

// Adds the Distribution's "MediaList" (name -> MD5) to media; an earlier name is replaced only when its MD5
// was empty. False (logged) without a "MediaList" array.
bool ReadMediaList(const Json::Value& distribution, bool catalog, std::map<std::string, std::string>& media,
                   const char* category);
