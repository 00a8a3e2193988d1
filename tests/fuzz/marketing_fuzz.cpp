// The marketing readers on one JSON document: the campaign and catalog envelopes with their media lists, and
// the media item and daypart layouts at every format version boundary. A reader may reject what it is
// given, but must never crash.

#include "data/marketing/DayPart.h"
#include "data/marketing/MarketingRecords.h"
#include "stall/core/marketing/MarketingSchedule.h"
#include "utilities/JsonRead.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value json;
    if (!ParseJsonText(text, json)) {
        return 0;
    }
    CMarketingEnvelope campaign;
    if (ReadCampaignEnvelope(json, campaign, "Fuzz")) {
        std::map<std::string, std::string> media;
        ReadMediaList(campaign.document.distribution, false, media, "Fuzz");
        DeploymentIdOf(campaign.document.header);
    }
    CMarketingEnvelope catalog;
    if (ReadCatalogEnvelope(json, catalog, "Fuzz")) {
        std::map<std::string, std::string> media;
        ReadMediaList(catalog.document.distribution, true, media, "Fuzz");
    }
    if (json.isString()) {
        ParseCampaignVersion(json.asString());
    }
    for (uint32_t version : { 0x20000u, 0x20001u, 0x30000u, 0x30001u, 0x40001u, 0x40002u, 0x50006u }) {
        for (const char* encoding : { "", "CP-1252" }) {
            CDaypart daypart;
            daypart.Load(json, version, encoding);
            daypart.CollectMediaFiles();
            CPlaylistMediaItem item;
            item.Load(json, version, encoding);
            CBaseMarketingPlaylist playlist;
            playlist.Load(json, version, encoding);
        }
    }
    return 0;
}
