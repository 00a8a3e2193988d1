#pragma once

#include "utilities/TimeUtil.h"

#include <json/value.h>

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The campaign records and the tables they fill. Each record reads itself from its JSON object with
// Load(version, object): the version check first, then every key in turn; a missing or mistyped key is
// logged and fails the record but the other keys are still read. Nothing here throws on odd input: a
// member or list element of another kind fails its record with the message of the key that holds it.

// "major.minor" as one number, major * 65536 + minor. Kept in 64 bits with a major bounded to 32 bits, so
// no text wraps around into another version.
struct CampaignVersion {
    int64_t number = 0;

    // Text before the first "." and after it, each a decimal integer (blanks, a sign, digits; none gives
    // 0). Without a "." the whole text is both. The minor is taken modulo 65536.
    static CampaignVersion Parse(const std::string& text);
    static constexpr CampaignVersion Of(int32_t major, int32_t minor)
    {
        return CampaignVersion { int64_t { major } * 65536 + (minor & 0xFFFF) };
    }

    int64_t Major() const { return number >= 0 ? number / 65536 : -((-number + 65535) / 65536); }
    int32_t Minor() const { return static_cast<int32_t>(number & 0xFFFF); }
    auto operator<=>(const CampaignVersion&) const = default;
};

enum class CampaignPhaseName : int32_t { Empty = 0, PreOrder = 1, Ordering = 2, PostOrder = 3, PostOrderEat = 4 };
enum class CampaignControlType : int32_t { Slideshow = 0, OrderConfirmation = 1, Tabbed = 2, Slider = 3, Sidebar = 4 };
enum class CampaignDaypartCode : int32_t { None = 0, Breakfast = 1, Lunch = 2, Afternoon = 3, Dinner = 4, Evening = 5 };
enum class CampaignMediaType : int32_t { IMAGE = 0, VIDEO = 1 };
enum class CampaignActionType : int32_t { Modal = 0 };
enum class CopyTokenKind : int32_t { Text = 0, Variable = 1 };

// The file's texts, compared exactly. False (out untouched) for a text that names none.
bool ParseCampaignPhaseName(const std::string& text, CampaignPhaseName& out);
bool ParseCampaignControlType(const std::string& text, CampaignControlType& out);
// "" None; "B"/"Breakfast", "L"/"Lunch", "A"/"Afternoon", "D"/"Dinner", "E"/"Evening".
bool ParseCampaignDaypartCode(const std::string& text, CampaignDaypartCode& out);
const char* CampaignPhaseNameText(CampaignPhaseName phase);
const char* CampaignControlTypeText(CampaignControlType control);

// Translations of copy and media: (language, daypart code) -> text.
using CampaignTranslations = std::map<std::pair<std::string, CampaignDaypartCode>, std::string>;

class CCampaignControl {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    CampaignControlType Control = CampaignControlType::Slideshow;
    std::string ControlID;
    std::string PlaylistID;
    int32_t Bottom = 0;
    int32_t Left = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

class CCampaignPhase {
public:
    bool Load(CampaignVersion version, const std::string& name, const Json::Value& object);

    CampaignPhaseName Phase = CampaignPhaseName::Empty;
    bool TaskbarVisible = true;
    std::string BackgroundColor;
    std::string BackgroundMediaID;
    std::vector<CCampaignControl> Controls;
};

class CCampaignDaypart {
public:
    bool Load(CampaignVersion version, const std::string& name, const Json::Value& object);

    std::string Name;
    // Always within 0..86399.
    CTimeOfDay StartTime;
    bool TimelineVisibleWithoutCheckin = false;
    std::string ThemeID;
    std::vector<CCampaignPhase> Phases;
};

class CCampaignCopy {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    std::string ID;
    std::string Text;
    CampaignTranslations Translations;
};

// copy ID -> copy.
using CampaignCopyTable = std::map<std::string, CCampaignCopy>;

class CCampaignTheme {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    std::string ID;
    std::string Name;
    std::string SkinDefinition;
    std::string CopyDefinition;
    std::vector<std::string> Fonts;
    std::vector<std::string> Scripts;
};

class CTextOverlay {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    std::string CopyID;
    int32_t Bottom = 0;
    int32_t Left = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

class CAssetButton {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    // True only when the asset has a button that loaded completely.
    bool Valid = false;
    std::string ActionID;
    std::string CopyID;
    int32_t Bottom = 0;
    int32_t Left = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// One asset of a playlist (also the assets of a suggestive-sell rule).
class CExperiencePlaylistItem {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    std::string MediaID;
    // Milliseconds on screen.
    int32_t Duration = 0;
    std::string ThumbnailMediaID;
    std::vector<CTextOverlay> TextOverlays;
    CAssetButton Button;
};

class CCampaignPlaylist {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    std::string ID;
    std::string Name;
    std::vector<CExperiencePlaylistItem> Assets;
};

class CCampaignMedia {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    std::string ID;
    CampaignMediaType Type = CampaignMediaType::IMAGE;
    std::string RelativeFileName;
    std::string PromoName;
    // (language, daypart) -> relative file name.
    CampaignTranslations Translations;
};

class CCampaignPrice {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    std::string PLU;
    std::string Price;
};

class CActionDataModal {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    std::string MediaID;
    int32_t Duration = 0;
    std::vector<CTextOverlay> TextOverlays;
};

class CCampaignAction {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    std::string ID;
    CampaignActionType Type = CampaignActionType::Modal;
    CActionDataModal Data;
};

class CPaymentSettings {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    bool ValkoPayEnabled = false;
    bool MobileEnabled = false;
    int32_t IdleTimeoutSeconds = 0;
    int32_t ApprovedPaymentResultsTimeoutSeconds = 0;
    int32_t ErrorPaymentResultsTimeoutSeconds = 0;
    // Negative: the configuration's own wait is used.
    int32_t OrderConfirmationWaitSeconds = -1;
    int32_t DriveThruTotalTimeoutSeconds = 0;
    int32_t DriveThruPreOverlayTimeSeconds = 10;
    int32_t RedButtonBarTimeSeconds = 10;
    int32_t CustomerMessageTimeSeconds = 3;
    int32_t CustomerCheckoutConfirmationTimeSeconds = 10;
    int32_t DeliveryOverlayTimeSeconds = 3;
    int32_t LogoutConfirmationTimeoutSeconds = 3;
    int32_t VisitCompleteMessageTimeSeconds = 3;
    int32_t StillHereWarningTimeSeconds = 60;
    int32_t HideTimelineTimeoutSeconds = 20;
    int32_t TicketAssignFailureAlertTimeSeconds = 30;
};

class CSuggestiveSellSettings {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    int32_t RuleDelayTimeSeconds = 0;
    std::string DefaultBreakfast;
    std::string DefaultLunch;
    std::string DefaultAfternoon;
    std::string DefaultDinner;
    std::string DefaultEvening;
};

// Bits of CSuggestiveSellRule::Dayparts.
inline constexpr int32_t kSuggestiveSellBreakfast = 1;
inline constexpr int32_t kSuggestiveSellLunch = 2;
inline constexpr int32_t kSuggestiveSellAfternoon = 4;
inline constexpr int32_t kSuggestiveSellDinner = 8;
inline constexpr int32_t kSuggestiveSellEvening = 16;
inline constexpr int32_t kSuggestiveSellAllDayparts = 31;

class CSuggestiveSellRule {
public:
    bool Load(CampaignVersion version, const Json::Value& object);

    std::string RuleID;
    std::string RuleName;
    std::vector<std::string> PLUs;
    int32_t Dayparts = 0;
    CExperiencePlaylistItem PrimaryAsset;
    CExperiencePlaylistItem SecondaryAsset;
    std::string CopyID;
    CExperiencePlaylistItem ThumbnailAsset;
    CExperiencePlaylistItem DriveThruAsset;
};

class CCopyToken {
public:
    CopyTokenKind Kind = CopyTokenKind::Text;
    std::string Text;

    bool operator==(const CCopyToken&) const = default;
};

class CCatalogSuggestiveSell {
public:
    std::string Text;
    std::string Type;
    bool Breakfast = false;
    bool Lunch = false;
    bool Afternoon = false;
    bool Dinner = false;
    bool Evening = false;
};

class CProductCatalogItem {
public:
    std::string EnglishLongDescription;
    std::string SpanishLongDescription;
    std::string ImagePath;
    std::string ImageType;
    std::vector<CCatalogSuggestiveSell> SuggestiveSells;
};

class CMenuItemDescription {
public:
    std::string PLU;
    // "en" / "es" -> the description's copy tokens.
    std::map<std::string, std::vector<CCopyToken>> Languages;
};

// The tables a campaign load fills and the campaign queries read.
struct CampaignTables {
    // "DriveThru" on a drive-thru stall, else the campaign's "Version" text.
    std::string experienceName;
    std::string campaignName;
    std::string deploymentId;
    std::vector<CCampaignDaypart> dayparts;
    std::map<std::string, CCampaignTheme> themesTable;
    // theme ID -> that theme's copy; kept across campaign loads.
    std::map<std::string, CampaignCopyTable> themeCopyTables;
    std::map<std::string, CCampaignPlaylist> playlistsTable;
    std::map<std::string, CCampaignMedia> mediaTable;
    CampaignCopyTable copyTable;
    // PLU -> price.
    std::map<std::string, CCampaignPrice> pricesTable;
    std::map<std::string, CCampaignAction> actionsTable;
    CPaymentSettings paymentSettings;
    CSuggestiveSellSettings suggestiveSellSettings;
    std::vector<CSuggestiveSellRule> suggestiveSellRules;
    CampaignCopyTable suggestiveSellCopyTable;
    // PLU -> item; PLU -> description (kept across catalog loads).
    std::map<std::string, CProductCatalogItem> productCatalog;
    std::map<std::string, CMenuItemDescription> itemDescriptions;

    // What a new campaign load starts from: every table emptied and the settings reset, except the theme
    // copy tables, the two catalog tables, the campaign name and the deployment id.
    void ClearForCampaignLoad();
};
