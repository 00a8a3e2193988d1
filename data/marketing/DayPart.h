#pragma once

#include "data/RecordRect.h"
#include "data/marketing/MarketingRecords.h"
#include "utilities/TimeUtil.h"

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The older daypart layouts of a campaign: the daypart's start time and experience, and per visit phase its
// playlists, clickable screen sets and trivia. Nothing creates one while the campaign loaders accept only
// the standard content; the model is kept so the retail UI mode's slots have their type.

// Categories of a phase's playlists; each playlist carries the category's name.
enum PlaylistCategory : int {
    kPlaylistLTO = 0,
    kPlaylistSlideshow = 1,
    kPlaylistWhatsNew = 2,
    kPlaylistFirstTimeFood = 3,
    kPlaylistFirstTimeDrinks = 4,
    kPlaylistFirstTimeSides = 5,
    kPlaylistTrending = 6,
    kPlaylistTips = 7,
};
const char* PlaylistCategoryName(int category);

enum DaypartPhase : int {
    kPhaseEmpty = 0,
    kPhasePreOrder = 1,
    kPhaseOrdering = 2,
    kPhasePostOrder = 3,
    kPhasePostOrderEat = 4
};

class CBaseMarketingPlaylist {
public:
    CBaseMarketingPlaylist() = default;
    explicit CBaseMarketingPlaylist(std::string name)
        : name(std::move(name))
    {}
    virtual ~CBaseMarketingPlaylist() = default;
    virtual bool Load(const Json::Value& json, uint32_t version, const std::string& encoding);
    std::unique_ptr<CBaseMarketingPlaylist> Clone() const { return std::make_unique<CBaseMarketingPlaylist>(*this); }

    std::string name;
    std::string coverImage;
    std::vector<CPlaylistMediaItem> items;

private:
    void LoadTrivia(const Json::Value& json, const std::string& encoding);
};

class CClickmapScreenTimer {
public:
    virtual ~CClickmapScreenTimer() = default;
    virtual bool Load(const Json::Value& json, uint32_t version, const std::string& encoding);

    std::string text = "{%%}";
    std::string link;
    int32_t duration = 0;
    std::string font = "Tahoma";
    std::string color = "White";
    int32_t fontSize = 24;
    RecordRect bounds;
};

class CClickmapScreenHotspot {
public:
    virtual ~CClickmapScreenHotspot() = default;
    virtual bool Load(const Json::Value& json, uint32_t version, const std::string& encoding);

    std::string id;
    std::string link;
    std::string touchColor;
    RecordRect bounds;
};

class CClickmapScreen {
public:
    virtual ~CClickmapScreen() = default;
    virtual bool Load(const Json::Value& json, uint32_t version, const std::string& encoding);

    std::string id;
    std::string baseImage;
    bool hasTimer = false;
    CClickmapScreenTimer timer;
    std::vector<std::unique_ptr<CClickmapScreenHotspot>> hotspots;
};

class CClickmapScreenSet {
public:
    virtual ~CClickmapScreenSet() = default;
    virtual bool Load(const Json::Value& json, uint32_t version, const std::string& encoding);

    std::string startScreenId;
    std::vector<std::unique_ptr<CClickmapScreen>> screens;
};

class CPhase {
public:
    virtual ~CPhase() = default;
    virtual bool Load(const Json::Value& json, uint32_t version, const std::string& encoding);

    // Replaces (and frees) the playlist held under the category.
    void SetPlaylist(int category, std::unique_ptr<CBaseMarketingPlaylist> playlist);
    // Null when the category holds none.
    const CBaseMarketingPlaylist* GetPlaylist(int category) const;
    // Loads the object (skipped when absent or no object) as the category's playlist.
    void LoadPlaylist(const Json::Value* json, int category, uint32_t version, const std::string& encoding);

    std::string name;
    bool interactive = false;
    bool taskbarVisible = false;
    bool ltoVisible = false;
    std::map<int, std::unique_ptr<CBaseMarketingPlaylist>> playlists;
    std::unique_ptr<CClickmapScreenSet> clickmapScreenSet;
};

class CDaypart {
public:
    virtual ~CDaypart() = default;
    // Below 3.1 the older layout, 3.1 to 4.1 nothing, above 4.1 the daypart layout.
    virtual bool Load(const Json::Value& json, uint32_t version, const std::string& encoding);

    // Per phase by index, per playlist by category: the cover image when set, then the files of the items
    // whose type is "IMAGE" (any case); then the base image of each screen of the phase's screen set.
    std::vector<std::string> CollectMediaFiles() const;

    std::string name;
    CTimeOfDay startTime;
    std::string experience;
    bool whatsThis = false;
    bool appleLogo = false;
    bool androidLogo = false;
    std::map<int, std::unique_ptr<CPhase>> phases;

private:
    bool LoadLegacyLayout(Json::Value json, uint32_t version, const std::string& encoding);
    bool LoadDaypartLayout(Json::Value json, uint32_t version, const std::string& encoding);
    CPhase& NewPhase(int index, const std::string& phaseName);
};
