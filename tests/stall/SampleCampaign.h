#pragma once

// The sample campaign (tests/data/campaign/sample, media made at build time) for program tests: laid into a
// stall's marketing folder and changed there one JSON file at a time.

#include "support/ProgramRun.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace sample_campaign_test {

// The local time `offset` seconds from now, as strftime writes it.
inline std::string LocalTimeText(int offset, const char* format)
{
    const std::time_t when = std::time(nullptr) + offset;
    std::tm local {};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

inline Json::Value ReadJson(const std::string& path)
{
    std::ifstream in(path);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << path << ": " << errors;
    return root;
}

inline void WriteJson(const std::string& path, const Json::Value& root)
{
    std::ofstream(path) << Json::StyledWriter().write(root);
}

inline void EditJson(const std::string& path, const std::function<void(Json::Value&)>& change)
{
    Json::Value root = ReadJson(path);
    change(root);
    WriteJson(path, root);
}

// Files a test adds to a campaign's media folder, listed with the campaign's media (campaign.json at the path): the
// stall deletes the ones no campaign lists once the campaign is up, which may be before the screen has read them.
inline void ListCampaignMedia(const std::string& campaignJson, const std::vector<std::string>& files)
{
    EditJson(campaignJson, [&](Json::Value& root) {
        for (const std::string& file : files) {
            Json::Value entry;
            entry["RelativeFileName"] = file;
            root["Distribution"]["MediaList"].append(entry);
        }
    });
}

// Copies the sample, as built, into the marketing folder (created when missing); false when it was not built.
inline bool CopySampleCampaign(const std::string& marketingFolder)
{
    const std::string sample = testing_support::BuildFolder() + "/tests/data/campaign/sample";
    if (!std::filesystem::exists(sample + "/Campaigns/Sample/campaign.json")) {
        return false;
    }
    std::filesystem::create_directories(marketingFolder);
    std::filesystem::copy(sample, marketingFolder, std::filesystem::copy_options::recursive);
    return true;
}

}  // namespace sample_campaign_test
