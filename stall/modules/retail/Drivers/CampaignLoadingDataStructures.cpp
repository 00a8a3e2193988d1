/*
 * Turns the JSON records of a campaign into typed records and reports for each whether it was
 * complete. Loading is nested: a daypart loads its phases, a phase its controls, a playlist its
 * assets and an asset its overlays and button, with the nested verdict folded into the outer one.
 * A Load refuses versions outside its range, then notes faults and reads on where it can, so one
 * pass logs several faults and a false result may leave a partly filled record. Lists are appended
 * to without being emptied, so a record should be freshly constructed when it is loaded.
 */
#include "stall/modules/retail/Drivers/CampaignLoadingDataStructures.h"

#include "utilities/JsonRead.h"
#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <limits>
#include <string_view>

namespace {

constexpr const char* kCampaignLoadingDataStructuresCategory = "CAMPAIGN LOAD DATA STRUCT";

// Callers pass fixed record and member names here; texts taken from the campaign data go through
// ForLog instead.
void LogMissing(const char* what)
{
    LOG_DEBUG(kCampaignLoadingDataStructuresCategory, "Error while loading %s - missing or invalid member/type", what);
}

void LogInvalidVersion(const char* record)
{
    LOG_DEBUG(kCampaignLoadingDataStructuresCategory, "Error while loading %s - invalid version", record);
}

// Outside texts go into the log escaped, one line each.
std::string ForLog(const std::string& text) { return EscapeForLog(text); }

// Blanks, an optional sign, then digits up to the first other character; none gives 0. Bounded to the
// 32-bit range instead of overflowing.
int64_t ParseLeadingInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // One above the largest 32-bit value, so that a negative number can still reach -2147483648;
    // the positive side is brought back to 2147483647 at the end.
    constexpr int64_t kBound = int64_t { std::numeric_limits<int32_t>::max() } + 1;
    int64_t value = 0;
    // Clamping after every digit keeps value * 10 far inside 64 bits however long the text is.
    // "12abc" gives 12, and "99999999999" stops at the bound.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), kBound);
    if (negative)
        return -value;
    return std::min<int64_t>(value, std::numeric_limits<int32_t>::max());
}

bool IsVersion(CampaignVersion version, int32_t major, int32_t minor)
{
    return version == CampaignVersion::Of(major, minor);
}

// Both ends are included: 1.0, 1.1 and 1.2 pass, 1.3 does not.
bool IsVersion1To12(CampaignVersion version)
{
    return version >= CampaignVersion::Of(1, 0) && version <= CampaignVersion::Of(1, 2);
}

// Looser than the range checks, for records nested in others of differing versions: an asset is
// loaded with 1.0 from a playlist but with 1.0 or 1.1 from a suggestive sell rule.
bool IsMajor1(CampaignVersion version) { return version.Major() == 1; }

// A member read leniently as text: absent or null "", a string itself, a number or boolean its text. False
// for an array or object, which no text stands for.
bool ReadLenientText(const CGuardedJsonReader& reader, const char* key, std::string& out)
{
    const Json::Value* member = reader.Find(key);
    if (member == nullptr) {
        out.clear();
        return true;
    }
    return ConvertJsonToText(*member, out);
}

// Every element of a list of texts; false (elements stored so far kept) at the first that is no text.
bool AppendTexts(const Json::Value& array, std::vector<std::string>& out)
{
    for (const Json::Value& element : array) {
        std::string text;
        if (!ConvertJsonToText(element, text))
            return false;
        out.push_back(std::move(text));
    }
    return true;
}

// The four integers of a "Layout", each with default 0; false when one is not a number in range.
bool ReadLayout(const Json::Value& layout, int32_t& bottom, int32_t& left, int32_t& width, int32_t& height)
{
    // The four reads run without a check in between and the reader is asked once at the end, so
    // one bad side does not stop the others from being read.
    CGuardedJsonReader reader(layout);
    reader.ConvertInt32("Bottom", bottom);
    reader.ConvertInt32("Left", left);
    reader.ConvertInt32("Width", width);
    reader.ConvertInt32("Height", height);
    return reader.Ok();
}

// The "Translations" of copy and media: each element an object of three texts; value names the member
// whose text is stored. False when an element or member is of another kind (the caller logs that) or a
// daypart is invalid (logged here).
bool ReadTranslations(const Json::Value& array, const char* value, CampaignTranslations& out, bool& kindFault)
{
    // A bad element is skipped and the rest are still stored, so the table can hold usable
    // translations even when the result is false. Callers must pass kindFault as false, since it
    // is only ever raised here and also decides the result.
    bool result = true;
    for (const Json::Value& element : array) {
        if (!element.isObject()) {
            kindFault = true;
            continue;
        }
        CGuardedJsonReader reader(element);
        std::string language;
        std::string text;
        std::string daypart;
        if (!ReadLenientText(reader, "Language", language) || !ReadLenientText(reader, value, text) ||
            !ReadLenientText(reader, "DayPart", daypart)) {
            kindFault = true;
            continue;
        }
        // An empty daypart is valid and gives code 0, so a translation without a daypart gets a
        // key of its own beside those for breakfast or lunch.
        CampaignDaypartCode code = CampaignDaypartCode::None;
        if (!ParseCampaignDaypartCode(daypart, code)) {
            LOG_DEBUG(kCampaignLoadingDataStructuresCategory, "Invalid Daypart : %s", ForLog(daypart).c_str());
            result = false;
            continue;
        }
        // Language and daypart together form the key, so a later element with the same pair
        // replaces the text of an earlier one.
        out[{ language, code }] = text;
    }
    return result && !kindFault;
}

// A nested asset is loaded when the member is an object; a required one that is not logs its message.
bool LoadAsset(const CGuardedJsonReader& reader, CampaignVersion version, const char* key, const char* message,
               bool required, CExperiencePlaylistItem& asset)
{
    // An optional member of another kind counts as absent and passes. Once it is an object, its
    // own faults count even if it is optional, so a broken SecondaryAsset fails its rule.
    const Json::Value* member = reader.Find(key);
    if (member != nullptr && member->isObject())
        return asset.Load(version, *member);
    if (!required)
        return true;
    LogMissing(message);
    return false;
}

// Shared by assets and modal action data; message is what gets logged for an element that is no
// object. Such an element adds no overlay, while one that fails in its own Load stays in the list.
template <typename Record>
bool LoadOverlays(const Json::Value& array, CampaignVersion version, const char* message, std::vector<Record>& overlays)
{
    bool result = true;
    for (const Json::Value& element : array) {
        if (!element.isObject()) {
            LogMissing(message);
            result = false;
            continue;
        }
        overlays.emplace_back();
        // Load stands left of && so that it still runs after an earlier failure; the other way
        // round, the first fault would leave the later overlays empty. The same order is used for
        // the nested loads below.
        result = overlays.back().Load(version, element) && result;
    }
    return result;
}

// One row of the name tables. The value is cast straight to the enum, so the numbers here must
// stay equal to the enumerators they stand for.
struct NamedValue {
    const char* text;
    int32_t value;
};

constexpr NamedValue kPhaseNames[] = {
    { "Empty", 0 }, { "PreOrder", 1 }, { "Ordering", 2 }, { "PostOrder", 3 }, { "PostOrderEat", 4 }
};
constexpr NamedValue kControlTypes[] = {
    { "Slideshow", 0 }, { "OrderConfirmation", 1 }, { "Tabbed", 2 }, { "Slider", 3 }, { "Sidebar", 4 }
};
// A daypart may be given as a letter or as its full name: "L" and "Lunch" both give 2.
constexpr NamedValue kDaypartCodes[] = { { "", 0 },       { "B", 1 }, { "Breakfast", 1 }, { "L", 2 },
                                         { "Lunch", 2 },  { "A", 3 }, { "Afternoon", 3 }, { "D", 4 },
                                         { "Dinner", 4 }, { "E", 5 }, { "Evening", 5 } };

// Compares the whole text, case included, so "lunch" is not found. On a miss out keeps its former
// value, which is why callers must look at the result.
template <typename Enum, size_t N>
bool LookUp(const NamedValue (&table)[N], const std::string& text, Enum& out)
{
    for (const NamedValue& entry : table) {
        if (text == entry.text) {
            out = static_cast<Enum>(entry.value);
            return true;
        }
    }
    return false;
}

// The reverse lookup returns the first row with the value, so a table with several names for one
// value would give the earliest. An unlisted value gives an empty text, not null, so the result
// can be used as a string without a check.
template <size_t N>
const char* NameOf(const NamedValue (&table)[N], int32_t value)
{
    for (const NamedValue& entry : table) {
        if (entry.value == value)
            return entry.text;
    }
    return "";
}

}  // namespace

// Major and minor are read as whole numbers, not as a decimal fraction: "1.10" gives minor 10, and
// "1.2.3" gives 1.2 because reading stops at the second dot. Without a dot the same text is read
// for both, so "1" gives 1.1. Text without leading digits gives 0.
CampaignVersion CampaignVersion::Parse(const std::string& text)
{
    const size_t dot = text.find('.');
    const std::string_view whole(text);
    const int64_t major = ParseLeadingInteger(dot == std::string::npos ? whole : whole.substr(0, dot));
    const int64_t minor = ParseLeadingInteger(dot == std::string::npos ? whole : whole.substr(dot + 1));
    return CampaignVersion::Of(static_cast<int32_t>(major), static_cast<int32_t>(minor));
}

bool ParseCampaignPhaseName(const std::string& text, CampaignPhaseName& out) { return LookUp(kPhaseNames, text, out); }

bool ParseCampaignControlType(const std::string& text, CampaignControlType& out)
{
    return LookUp(kControlTypes, text, out);
}

bool ParseCampaignDaypartCode(const std::string& text, CampaignDaypartCode& out)
{
    return LookUp(kDaypartCodes, text, out);
}

const char* CampaignPhaseNameText(CampaignPhaseName phase) { return NameOf(kPhaseNames, static_cast<int32_t>(phase)); }

const char* CampaignControlTypeText(CampaignControlType control)
{
    return NameOf(kControlTypes, static_cast<int32_t>(control));
}

// The control type, ControlID and the four sides are required. A fault in one is logged and the
// next is still read, so the log shows all that is wrong with the control.
bool CCampaignControl::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsVersion1To12(version)) {
        LogInvalidVersion("Control");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    std::string control;
    if (reader.TakeText("Control", control)) {
        if (!ParseCampaignControlType(control, Control)) {
            LOG_DEBUG(kCampaignLoadingDataStructuresCategory, "Invalid Control : %s", ForLog(control).c_str());
            result = false;
        }
    } else {
        LogMissing("Control");
        result = false;
    }
    if (!reader.TakeText("ControlID", ControlID)) {
        LogMissing("ControlID");
        result = false;
    }
    // Optional: the result is not looked at, so a control without a playlist still loads.
    reader.TakeText("PlaylistID", PlaylistID);
    // Pairs each key with its field, so one loop reads the sides and the key also names the faulty
    // one in the log.
    const std::pair<const char*, int32_t*> sides[] = {
        { "Bottom", &Bottom }, { "Left", &Left }, { "Width", &Width }, { "Height", &Height }
    };
    for (const auto& [key, field] : sides) {
        if (!reader.TakeInt32(key, *field)) {
            // The joined text is a temporary that lives until the end of the full expression, long
            // enough for LogMissing to use its characters.
            LogMissing((std::string("Control ") + key).c_str());
            result = false;
        }
    }
    return result;
}

// The phase's name is the member key in the daypart's "Phases" and is not read from the object
// itself. An unknown name fails the phase, but its content is still read so that further faults
// are logged too.
bool CCampaignPhase::Load(CampaignVersion version, const std::string& name, const Json::Value& object)
{
    bool result = true;
    if (!ParseCampaignPhaseName(name, Phase)) {
        LOG_DEBUG(kCampaignLoadingDataStructuresCategory, "Unknown Phase - %s", ForLog(name).c_str());
        result = false;
    }
    if (!IsVersion1To12(version)) {
        LogInvalidVersion("Phase");
        return false;
    }
    CGuardedJsonReader reader(object);
    // Set before the optional read, so a phase that does not mention the taskbar shows it.
    TaskbarVisible = true;
    reader.TakeBool("TaskbarVisible", TaskbarVisible);
    const Json::Value* background = reader.Find("Background");
    // A background that is missing or no object is passed over without failing the phase. Inside
    // an object, a colour or media ID that cannot be read as text does fail it.
    if (background != nullptr && background->isObject()) {
        CGuardedJsonReader backgroundReader(*background);
        if (!ReadLenientText(backgroundReader, "Color", BackgroundColor) ||
            !ReadLenientText(backgroundReader, "MediaID", BackgroundMediaID)) {
            LogMissing("Phase Background");
            result = false;
        }
    }
    const Json::Value* controls = reader.FindArray("Controls");
    // Without a list of controls there is nothing left to read, so the phase ends here, with
    // whatever was read above still in place.
    if (controls == nullptr) {
        LogMissing("Phase Controls");
        return false;
    }
    for (const Json::Value& element : *controls) {
        if (!element.isObject()) {
            LOG_DEBUG(kCampaignLoadingDataStructuresCategory, "Error while loading Phase Controls - invalid object");
            result = false;
            continue;
        }
        // The control is built in place and loaded afterwards, so one that fails stays in the
        // list. The list may therefore hold incomplete controls whenever the phase returned false.
        Controls.emplace_back();
        result = Controls.back().Load(version, element) && result;
    }
    return result;
}

// Reads the start time, the theme, the optional features and the phases. The name is stored before
// the version check, so it is set even on a daypart that is refused.
bool CCampaignDaypart::Load(CampaignVersion version, const std::string& name, const Json::Value& object)
{
    Name = name;
    if (!IsVersion1To12(version))
        return false;
    CGuardedJsonReader reader(object);
    bool result = true;
    std::string start;
    if (reader.TakeText("StartTime", start)) {
        // Hours, minutes and seconds; parts that the text does not give stay 0, so "10:30" is
        // 10:30:00 and "7" is 07:00:00.
        int64_t parts[3] = { 0, 0, 0 };
        size_t from = 0;
        for (int64_t& part : parts) {
            // After the last part, from is one past the end of the text, where substr would throw.
            // A from equal to the size is still allowed and gives an empty part, as for the text
            // "10:".
            if (from > start.size())
                break;
            // A missing colon gives npos, which is cut to the text's length so that the last part
            // runs to the end.
            const size_t colon = std::min(start.find(':', from), start.size());
            part = ParseLeadingInteger(std::string_view(start).substr(from, colon - from));
            from = colon + 1;
        }
        // Kept within one day whatever the parts: a start below zero or past midnight never leaves 0..86399.
        const int64_t seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
        // The inner remainder can be negative, so a day is added and the remainder taken again.
        // "25:00" is 90000 seconds and becomes 3600, or 01:00; "-1:00" is -3600 and becomes 82800,
        // or 23:00. The 64-bit sum has room for the largest parts the parser returns.
        StartTime = CTimeOfDay(static_cast<int>((seconds % 86400 + 86400) % 86400));
    } else {
        LogMissing("Daypart StartTime");
        result = false;
    }
    if (!reader.TakeText("ThemeID", ThemeID)) {
        LogMissing("Daypart ThemeID");
        result = false;
    }
    const Json::Value* features = reader.Find("Features");
    if (features != nullptr && features->isObject()) {
        // Features came with 1.1, so a 1.0 daypart that holds a "Features" object fails, while one
        // without it loads with the timeline flag off.
        if (version >= CampaignVersion::Of(1, 1)) {
            CGuardedJsonReader(*features).TakeBool("TimelineVisibleWithoutCheckin", TimelineVisibleWithoutCheckin);
        } else {
            LOG_DEBUG(kCampaignLoadingDataStructuresCategory,
                      "Error while loading campaign features - invalid version");
            result = false;
        }
    } else {
        TimelineVisibleWithoutCheckin = false;
    }
    const Json::Value* phases = reader.Find("Phases");
    if (phases == nullptr || !phases->isObject()) {
        LogMissing("Daypart Phases");
        return false;
    }
    std::vector<std::string> names = phases->getMemberNames();
    // Fixes the order of Phases by name, not by the course of a visit: "Ordering" comes before
    // "PostOrder", and "PreOrder" after both. Code that needs a certain phase must look at its
    // Phase value and not at its position.
    std::sort(names.begin(), names.end());
    for (const std::string& phaseName : names) {
        const Json::Value& value = (*phases)[phaseName];
        if (!value.isObject()) {
            // A phase of another kind would read as no phase at all: the daypart fails instead.
            LogMissing("Daypart Phases");
            result = false;
            continue;
        }
        Phases.emplace_back();
        result = Phases.back().Load(version, phaseName, value) && result;
    }
    return result;
}

// ID and Text are required and translations are optional. A present but faulty list of
// translations fails the copy, though the entries that could be read are kept.
bool CCampaignCopy::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsVersion(version, 1, 0)) {
        LogInvalidVersion("Copy");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    if (!reader.TakeText("ID", ID)) {
        LogMissing("Copy ID");
        result = false;
    }
    if (!reader.TakeText("Text", Text)) {
        LogMissing("Copy Text");
        result = false;
    }
    if (const Json::Value* translations = reader.FindArray("Translations")) {
        // Collects faults of kind over the whole list, so the message below is logged once however
        // many elements are affected. Invalid dayparts are logged one by one inside the helper.
        bool kindFault = false;
        result = ReadTranslations(*translations, "Text", Translations, kindFault) && result;
        if (kindFault)
            LogMissing("Copy Translations");
    }
    return result;
}

bool CCampaignTheme::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsVersion(version, 1, 0)) {
        LogInvalidVersion("Theme");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    // All four texts are required; the key doubles as the name in the log message.
    const std::pair<const char*, std::string*> texts[] = {
        { "ID", &ID }, { "Name", &Name }, { "SkinDefinition", &SkinDefinition }, { "CopyDefinition", &CopyDefinition }
    };
    for (const auto& [key, field] : texts) {
        if (!reader.TakeText(key, *field)) {
            LogMissing((std::string("Theme ") + key).c_str());
            result = false;
        }
    }
    const Json::Value* fonts = reader.FindArray("Fonts");
    // Fonts are required, unlike the scripts below. An entry that is no text ends the reading, so
    // fonts before it are kept and those after it are not looked at.
    if (fonts == nullptr || !AppendTexts(*fonts, Fonts)) {
        LogMissing("Theme Fonts");
        result = false;
    }
    if (const Json::Value* scripts = reader.FindArray("Scripts")) {
        if (!AppendTexts(*scripts, Scripts)) {
            LogMissing("Theme Scripts");
            result = false;
        }
    }
    return result;
}

// Needs the copy's ID and a layout. The copy itself is not looked up here, so a CopyID without
// matching copy goes unnoticed at this point.
bool CTextOverlay::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsMajor1(version)) {
        LogInvalidVersion("TextOverlay");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    if (!reader.TakeText("CopyID", CopyID)) {
        LogMissing("TextOverlay CopyID");
        result = false;
    }
    const Json::Value* layout = reader.Find("Layout");
    if (layout == nullptr || !layout->isObject() || !ReadLayout(*layout, Bottom, Left, Width, Height)) {
        LogMissing("TextOverlay Layout");
        return false;
    }
    return result;
}

bool CAssetButton::Load(CampaignVersion version, const Json::Value& object)
{
    // Cleared first, so that each early return leaves the button marked as unusable; it is set
    // again at the end if nothing failed. Code that holds a button can thus tell a loaded one from
    // a missing or faulty one without the result of Load.
    Valid = false;
    if (!IsMajor1(version))
        return false;
    CGuardedJsonReader reader(object);
    bool result = true;
    if (!reader.TakeText("ActionID", ActionID)) {
        LogMissing("Button ActionID");
        result = false;
    }
    if (!reader.TakeText("CopyID", CopyID)) {
        LogMissing("Button CopyID");
        result = false;
    }
    const Json::Value* layout = reader.Find("Layout");
    if (layout == nullptr || !layout->isObject() || !ReadLayout(*layout, Bottom, Left, Width, Height)) {
        LogMissing("Button Layout");
        return false;
    }
    Valid = result;
    return result;
}

// MediaID and Duration are required; thumbnail, overlays and button may be absent. An overlay or
// button that is present but faulty fails the asset.
bool CExperiencePlaylistItem::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsMajor1(version)) {
        LogInvalidVersion("Asset");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    if (!reader.TakeText("MediaID", MediaID)) {
        LogMissing("Asset MediaID");
        result = false;
    }
    if (!reader.TakeInt32("Duration", Duration)) {
        LogMissing("Asset Duration");
        result = false;
    }
    const Json::Value* thumbnail = reader.Find("Thumbnail");
    // The result of this read is ignored, so a thumbnail without a media ID does not fail the
    // asset.
    if (thumbnail != nullptr && thumbnail->isObject())
        CGuardedJsonReader(*thumbnail).TakeText("MediaID", ThumbnailMediaID);
    if (const Json::Value* overlays = reader.FindArray("TextOverlays"))
        result = LoadOverlays(*overlays, version, "Asset TextOverlays", TextOverlays) && result;
    const Json::Value* button = reader.Find("Button");
    // Without a button object Load is not called, and Button keeps the state it was constructed
    // with.
    if (button != nullptr && button->isObject())
        result = Button.Load(version, *button) && result;
    return result;
}

bool CCampaignPlaylist::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsVersion(version, 1, 0)) {
        LogInvalidVersion("Playlist");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    if (!reader.TakeText("ID", ID)) {
        LogMissing("Playlist ID");
        result = false;
    }
    if (!reader.TakeText("Name", Name)) {
        LogMissing("Playlist Name");
        result = false;
    }
    const Json::Value* assets = reader.FindArray("Assets");
    if (assets == nullptr) {
        LogMissing("Playlist Assets");
        return false;
    }
    for (const Json::Value& element : *assets) {
        if (!element.isObject()) {
            LogMissing("Playlist Assets");
            result = false;
            continue;
        }
        Assets.emplace_back();
        // The check at the top let only 1.0 through, so this constant equals the version the
        // playlist was given.
        result = Assets.back().Load(CampaignVersion::Of(1, 0), element) && result;
    }
    return result;
}

// ID, RelativeFileName and Type are required, PromoName is optional. Translations replace the file
// name by language and daypart, not a displayed text.
bool CCampaignMedia::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsVersion(version, 1, 0)) {
        LogInvalidVersion("Media");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    if (!reader.TakeText("ID", ID)) {
        LogMissing("Media ID");
        result = false;
    }
    if (!reader.TakeText("RelativeFileName", RelativeFileName)) {
        LogMissing("Media RelativeFileName");
        result = false;
    }
    reader.TakeText("PromoName", PromoName);
    std::string type;
    if (reader.TakeText("Type", type)) {
        // The match is exact, so "image" is refused like any unknown type, and Type then keeps its
        // former value.
        if (type == "IMAGE") {
            Type = CampaignMediaType::IMAGE;
        } else if (type == "VIDEO") {
            Type = CampaignMediaType::VIDEO;
        } else {
            LOG_DEBUG(kCampaignLoadingDataStructuresCategory,
                      "Error while loading Media : %s - missing or invalid member/type", ForLog(type).c_str());
            result = false;
        }
    } else {
        LogMissing("Media Type");
        result = false;
    }
    if (const Json::Value* translations = reader.FindArray("Translations")) {
        bool kindFault = false;
        result = ReadTranslations(*translations, "RelativeFileName", Translations, kindFault) && result;
        if (kindFault)
            LogMissing("Media Translations");
    }
    return result;
}

// The price is kept as text and is not checked to be a number here. A wrong version is refused
// without a log line, unlike in most of the loaders.
bool CCampaignPrice::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsVersion(version, 1, 0))
        return false;
    CGuardedJsonReader reader(object);
    bool result = true;
    if (!reader.TakeText("PLU", PLU)) {
        LogMissing("Price PLU");
        result = false;
    }
    if (!reader.TakeText("Price", Price)) {
        LogMissing("Price -> Price");
        return false;
    }
    return result;
}

// The content of a modal action: a medium, its duration and optional text overlays. It is reached
// through CCampaignAction, which passes 1.0.
bool CActionDataModal::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsVersion(version, 1, 0)) {
        LogInvalidVersion("ActionDataModal");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    if (!reader.TakeText("MediaID", MediaID)) {
        LogMissing("ActionDataModal MediaID");
        result = false;
    }
    if (!reader.TakeInt32("Duration", Duration)) {
        LogMissing("ActionDataModal Duration");
        result = false;
    }
    if (const Json::Value* overlays = reader.FindArray("TextOverlays"))
        result =
            LoadOverlays(*overlays, CampaignVersion::Of(1, 0), "ActionDataModal TextOverlays", TextOverlays) && result;
    return result;
}

bool CCampaignAction::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsVersion(version, 1, 0)) {
        LogInvalidVersion("Action");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    if (!reader.TakeText("ID", ID)) {
        LogMissing("Action ID");
        result = false;
    }
    std::string type;
    if (reader.TakeText("Type", type)) {
        // "Modal" is the one type accepted, and Data below is read as modal data whatever the type
        // said. A second type would need its own branch there too.
        if (type == "Modal") {
            Type = CampaignActionType::Modal;
        } else {
            LOG_DEBUG(kCampaignLoadingDataStructuresCategory, "Error while loading Action : %s - invalid Type",
                      ForLog(type).c_str());
            result = false;
        }
    } else {
        LogMissing("Action Type");
        result = false;
    }
    const Json::Value* data = reader.Find("Data");
    if (data == nullptr || !data->isObject()) {
        LogMissing("Action Data");
        return false;
    }
    // The data is loaded even if the ID or type already failed, so its faults are logged in the
    // same pass.
    return Data.Load(CampaignVersion::Of(1, 0), *data) && result;
}

bool CPaymentSettings::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsVersion1To12(version)) {
        LogInvalidVersion("Payment Settings");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    // Optional, unlike MobileEnabled below: its absence neither fails the settings nor is logged
    // here.
    reader.TakeBool("ValkoPayEnabled", ValkoPayEnabled);
    if (!reader.TakeBool("MobileEnabled", MobileEnabled)) {
        LogMissing("Payment Settings MobileEnabled");
        result = false;
    }
    // Ties a key to its field and says whether its absence fails the settings. A new time needs
    // just one more row in the table.
    struct IntegerKey {
        const char* key;
        int32_t* field;
        bool required;
    };
    const IntegerKey integers[] = {
        { "IdleTimeoutSeconds", &IdleTimeoutSeconds, true },
        { "ApprovedPaymentResultsTimeoutSeconds", &ApprovedPaymentResultsTimeoutSeconds, true },
        { "ErrorPaymentResultsTimeoutSeconds", &ErrorPaymentResultsTimeoutSeconds, true },
        { "OrderConfirmationWaitSeconds", &OrderConfirmationWaitSeconds, false },
        { "DriveThruTotalTimeoutSeconds", &DriveThruTotalTimeoutSeconds, false },
        { "DriveThruPreOverlayTimeSeconds", &DriveThruPreOverlayTimeSeconds, false },
        { "RedButtonBarTimeSeconds", &RedButtonBarTimeSeconds, false },
        { "CustomerMessageTimeSeconds", &CustomerMessageTimeSeconds, false },
        { "CustomerCheckoutConfirmationTimeSeconds", &CustomerCheckoutConfirmationTimeSeconds, false },
        { "DeliveryOverlayTimeSeconds", &DeliveryOverlayTimeSeconds, false },
        { "LogoutConfirmationTimeoutSeconds", &LogoutConfirmationTimeoutSeconds, false },
        { "VisitCompleteMessageTimeSeconds", &VisitCompleteMessageTimeSeconds, false },
        { "StillHereWarningTimeSeconds", &StillHereWarningTimeSeconds, false },
        { "HideTimelineTimeoutSeconds", &HideTimelineTimeoutSeconds, false },
        { "TicketAssignFailureAlertTimeSeconds", &TicketAssignFailureAlertTimeSeconds, false },
    };
    for (const IntegerKey& entry : integers) {
        // The read comes first in the condition, so optional fields are filled as well; required
        // only decides whether a failed read counts.
        if (!reader.TakeInt32(entry.key, *entry.field) && entry.required) {
            LogMissing((std::string("Payment Settings ") + entry.key).c_str());
            result = false;
        }
    }
    return result;
}

// The delay is required. The five daypart defaults are optional, and their reads do not affect the
// result.
bool CSuggestiveSellSettings::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsVersion(version, 1, 0) && !IsVersion(version, 1, 1)) {
        LOG_DEBUG(kCampaignLoadingDataStructuresCategory,
                  "Error while loading SuggestiveSellSettings - invalid version");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    if (!reader.TakeInt32("RuleDelayTimeSeconds", RuleDelayTimeSeconds)) {
        LogMissing("SuggestiveSellSettings RuleDelayTimeSeconds");
        result = false;
    }
    reader.TakeText("DefaultBreakfast", DefaultBreakfast);
    reader.TakeText("DefaultLunch", DefaultLunch);
    reader.TakeText("DefaultAfternoon", DefaultAfternoon);
    reader.TakeText("DefaultDinner", DefaultDinner);
    reader.TakeText("DefaultEvening", DefaultEvening);
    return result;
}

bool CSuggestiveSellRule::Load(CampaignVersion version, const Json::Value& object)
{
    if (!IsVersion(version, 1, 0) && !IsVersion(version, 1, 1)) {
        LOG_DEBUG(kCampaignLoadingDataStructuresCategory, "Error while loading SuggestiveSellRule - invalid version");
        return false;
    }
    CGuardedJsonReader reader(object);
    bool result = true;
    if (!reader.TakeText("RuleID", RuleID)) {
        LogMissing("SuggestiveSellRule RuleID");
        result = false;
    }
    std::string dayparts;
    if (reader.TakeText("Dayparts", dayparts)) {
        // Emptied first because the letters are added bit by bit: "BL" ends as breakfast and lunch
        // together, and a repeated letter changes nothing.
        Dayparts = 0;
        for (const char letter : dayparts) {
            switch (letter) {
            case 'B':
                Dayparts |= kSuggestiveSellBreakfast;
                break;
            case 'L':
                Dayparts |= kSuggestiveSellLunch;
                break;
            case 'A':
                Dayparts |= kSuggestiveSellAfternoon;
                break;
            case 'D':
                Dayparts |= kSuggestiveSellDinner;
                break;
            case 'E':
                Dayparts |= kSuggestiveSellEvening;
                break;
            case '*':
                Dayparts |= kSuggestiveSellAllDayparts;
                break;
            // Only the single capital letters and '*' are known here, not the full names that
            // translations accept. "Lunch" sets lunch for its 'L' and then fails at 'u'; a comma
            // or blank between letters fails the rule too. Valid letters around a bad one are
            // still taken.
            default:
                LOG_DEBUG(kCampaignLoadingDataStructuresCategory,
                          "Error while loading SuggestiveSellRule Dayparts - invalid Daypart");
                result = false;
                break;
            }
        }
    } else {
        LogMissing("SuggestiveSellRule Dayparts");
        result = false;
    }
    const Json::Value* plus = reader.FindArray("PLUs");
    if (plus == nullptr || !AppendTexts(*plus, PLUs)) {
        LogMissing("SuggestiveSellRule PLUs");
        result = false;
    }
    // Primary and thumbnail assets are required, secondary and drive-thru assets are not. The
    // rule's version is passed on unchanged, so assets must accept 1.1 as well as 1.0.
    result =
        LoadAsset(reader, version, "PrimaryAsset", "SuggestiveSellRule PrimaryAsset", true, PrimaryAsset) && result;
    result = LoadAsset(reader, version, "SecondaryAsset", "SuggestiveSellRule SecondaryAsset", false, SecondaryAsset) &&
             result;
    result = LoadAsset(reader, version, "ThumbnailAsset", "SuggestiveSellRule ThumbnailAsset", true, ThumbnailAsset) &&
             result;
    result = LoadAsset(reader, version, "DriveThruAsset", "SuggestiveSellRule DriveThruAsset", false, DriveThruAsset) &&
             result;
    if (!reader.TakeText("CopyID", CopyID)) {
        LogMissing("SuggestiveSellRule CopyID");
        result = false;
    }
    reader.TakeText("RuleName", RuleName);
    return result;
}

// To be called before a new campaign is read into the tables, so that no entries of the former one
// remain among the new. The two settings records are replaced by newly constructed ones, which
// also resets optional values that the next campaign may not mention.
void CampaignTables::ClearForCampaignLoad()
{
    experienceName.clear();
    dayparts.clear();
    themesTable.clear();
    playlistsTable.clear();
    mediaTable.clear();
    copyTable.clear();
    pricesTable.clear();
    actionsTable.clear();
    paymentSettings = CPaymentSettings();
    suggestiveSellSettings = CSuggestiveSellSettings();
    suggestiveSellRules.clear();
    suggestiveSellCopyTable.clear();
}
