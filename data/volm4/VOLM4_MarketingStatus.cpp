/*
 * Builds the JSON report of campaigns, catalogs and media files from fields that other code has
 * filled in.
 */
#include "data/volm4/VOLM4_MarketingStatus.h"

namespace {

Json::Value ItemsToJson(const std::vector<CVOLM4_MarketingStatus::StatusItem>& items)
{
    // Starting as an array makes an empty list come out as [] and not as null.
    Json::Value json(Json::arrayValue);
    for (const auto& item : items) {
        Json::Value entry(Json::objectValue);
        entry["ID"] = item.id;
        entry["Status"] = item.status;
        entry["Header"] = item.header;
        json.append(std::move(entry));
    }
    return json;
}

} // namespace

Json::Value CVOLM4_MarketingStatus::ToJson() const
{
    Json::Value json(Json::objectValue);
    json["Campaigns"] = ItemsToJson(campaigns);
    json["Catalogs"] = ItemsToJson(catalogs);
    // The assignment yields a reference to the member stored in json, so the appends below go
    // straight into the result and no copy back is needed.
    Json::Value& media = json["MediaFiles"] = Json::Value(Json::arrayValue);
    for (const std::string& file : mediaFiles)
        media.append(file);
    json["ActiveCampaign"] = activeCampaign;
    json["ActiveCatalog"] = activeCatalog;
    return json;
}
