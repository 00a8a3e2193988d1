#pragma once

#include "stall/modules/retail/Drivers/CampaignLoadingDataStructures.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CControlDefinition {
    int32_t Control = 0;
    std::string ControlID;
    int32_t Bottom = 0;
    int32_t Left = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::string PlaylistName;
    std::vector<CExperiencePlaylistItem> Assets;
};

struct CPhaseDefinition {
    int32_t Phase = 0;
    bool TaskbarVisible = false;
    std::string BackgroundColor;
    std::string BackgroundMediaID;
    std::vector<CControlDefinition> Controls;
};

struct CMediaItem {
    std::string ID;
    std::string PromoName;
    int32_t Type = 0;
    // Language -> file relative to the media folder.
    std::map<std::string, std::string> Files;
};

struct CCopyItem {
    std::string ID;
    // Language -> the tokenized text.
    std::map<std::string, std::vector<CCopyToken>> Translations;
};

struct CActionDefinition {
    int32_t Type = 0;
    std::string ID;
    std::string MediaID;
    int32_t Duration = 0;
    std::vector<CTextOverlay> TextOverlays;
};

// The campaign of one daypart as the customer experiences show it: self-contained, built fresh for each
// publication and owned by whoever takes it out of the packet.
struct CExperienceDefinition {
    std::string ExperienceName;
    std::string CampaignName;
    std::string DaypartName;
    std::map<int32_t, CPhaseDefinition> Phases;
    std::string MediaPath;
    std::map<std::string, CMediaItem> Media;
    std::vector<std::string> Skins;
    std::map<std::string, CCopyItem> CopyItems;
    std::map<std::string, CMenuItemDescription> ItemDescriptions;
    std::map<std::string, CActionDefinition> Actions;
    std::vector<std::string> Fonts;
    std::vector<std::string> Scripts;
    bool TimelineVisibleWithoutCheckin = false;
    CPaymentSettings PaymentSettings;
};

// The retail UI mode's name for the same record.
using StandardMarketingRecord = CExperienceDefinition;

// One suggestion: a suggestive-sell rule for one PLU.
struct CExperiencePlaylistItemSet {
    std::string RuleID;
    std::string RuleName;
    std::string PLU;
    CExperiencePlaylistItem PrimaryAsset;
    CExperiencePlaylistItem SecondaryAsset;
    CExperiencePlaylistItem ThumbnailAsset;
    CExperiencePlaylistItem DriveThruAsset;
    std::string CopyID;
};
