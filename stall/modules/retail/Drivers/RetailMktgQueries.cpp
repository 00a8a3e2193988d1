/*
 * Answers questions about the loaded campaign and assembles the experience definition for a
 * daypart. A daypart name or a time of day is turned into a daypart of the tables, and its code
 * then selects which translations of media and copy and which suggestive sell rules apply.
 * BuildExperienceDefinition drives the assembly: phases and theme first, then the media they
 * reference, copy, prices, actions and rule media, all written into one output object. The tables
 * behind GetTables() are the shared state; apart from GetThemeCopy, which can add an empty table,
 * the queries only read them. A broken reference is logged and left out, and the assembly goes on.
 */
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"

#include "utilities/log_manager/Log_Manager.h"

#include <cstdio>

namespace {

constexpr const char* kCategory = "RETAIL MKTG";
constexpr const char* kRecordCategory = "CAMPAIGN LOAD DATA STRUCT";

struct DaypartNames {
    CampaignDaypartCode code;
    const char* letter;
    const char* name;
};

// GetDefaultSuggestiveSellRule pairs this table with its list of defaults by index, so the order
// here and there must stay the same.
constexpr DaypartNames kDayparts[] = {
    { CampaignDaypartCode::Breakfast, "B", "Breakfast" }, { CampaignDaypartCode::Lunch, "L", "Lunch" },
    { CampaignDaypartCode::Afternoon, "A", "Afternoon" }, { CampaignDaypartCode::Dinner, "D", "Dinner" },
    { CampaignDaypartCode::Evening, "E", "Evening" },
};

// The bit of a rule's Dayparts flags a daypart code stands for; None stands for every daypart.
int32_t DaypartMask(CampaignDaypartCode code)
{
    // A value outside the enum falls through to 0, which shares no bit with a rule's flags and so
    // selects no rule.
    switch (code) {
    case CampaignDaypartCode::None:
        return kSuggestiveSellAllDayparts;
    case CampaignDaypartCode::Breakfast:
        return kSuggestiveSellBreakfast;
    case CampaignDaypartCode::Lunch:
        return kSuggestiveSellLunch;
    case CampaignDaypartCode::Afternoon:
        return kSuggestiveSellAfternoon;
    case CampaignDaypartCode::Dinner:
        return kSuggestiveSellDinner;
    case CampaignDaypartCode::Evening:
        return kSuggestiveSellEvening;
    }
    return 0;
}

// A daypart named outside the table: the all-day translations and every rule.
CampaignDaypartCode DaypartCodeOf(const std::string& name)
{
    // ParseDaypartName leaves the code alone when it fails, so the None set here survives and the
    // result needs no check.
    CampaignDaypartCode code = CampaignDaypartCode::None;
    CRetailMktgDriver::ParseDaypartName(name, code);
    return code;
}

// Copies the rule's assets and copy ID for one PLU. A rule that lists three PLUs yields three sets
// that differ only in PLU.
CExperiencePlaylistItemSet BuildPlaylistItemSet(const std::string& plu, const CSuggestiveSellRule& rule)
{
    CExperiencePlaylistItemSet set;
    set.RuleID = rule.RuleID;
    set.RuleName = rule.RuleName;
    set.PLU = plu;
    set.PrimaryAsset = rule.PrimaryAsset;
    set.SecondaryAsset = rule.SecondaryAsset;
    set.ThumbnailAsset = rule.ThumbnailAsset;
    set.DriveThruAsset = rule.DriveThruAsset;
    set.CopyID = rule.CopyID;
    return set;
}

int32_t SecondsOf(const CCampaignDaypart& daypart) { return daypart.StartTime.GetSeconds(); }

}  // namespace

// Takes the letter or the full name, matched exactly and with case: "L" and "Lunch" both give
// Lunch, "lunch" fails. Empty text succeeds as None. On failure the code keeps its old value,
// which DaypartCodeOf and GetSuggestiveSellRules rely on for their None default.
bool CRetailMktgDriver::ParseDaypartName(const std::string& text, CampaignDaypartCode& code)
{
    if (text.empty()) {
        code = CampaignDaypartCode::None;
        return true;
    }
    for (const DaypartNames& names : kDayparts) {
        if (text == names.letter || text == names.name) {
            code = names.code;
            return true;
        }
    }
    LOG_DEBUG(kRecordCategory, "Invalid Daypart : %s", text.c_str());
    return false;
}

// ParseCampaignControlType does the parsing; this only adds the log line for a text it rejects.
bool CRetailMktgDriver::ParseControlType(const std::string& text, CampaignControlType& type)
{
    if (ParseCampaignControlType(text, type)) {
        return true;
    }
    LOG_DEBUG(kRecordCategory, "Invalid Control : %s", text.c_str());
    return false;
}

bool CRetailMktgDriver::ParsePhaseName(const std::string& text, CampaignPhaseName& phase)
{
    if (ParseCampaignPhaseName(text, phase)) {
        return true;
    }
    LOG_DEBUG(kRecordCategory, "Unknown Phase - %s", text.c_str());
    return false;
}

// Returns a copy of the first daypart with exactly this name. An unknown name gives a default
// daypart, not an error, so a caller that must tell the two apart has to compare the name.
CCampaignDaypart CRetailMktgDriver::GetDaypart(const std::string& name) const
{
    for (const CCampaignDaypart& daypart : GetTables().dayparts) {
        if (daypart.Name == name) {
            return daypart;
        }
    }
    LOG_WARNING(kCategory, "Tried to retrieve non-existent daypart %s, returning empty daypart", name.c_str());
    return {};
}

// Picks the latest start that is not after the given time. With starts at 05:00, 10:30 and 17:00,
// 12:00 gives the 10:30 daypart and 10:30 sharp does too; at 02:00 none has started, so the 17:00
// one is returned. The table needs no sorting, and of two equal starts the first listed wins
// because the comparison is strict.
CCampaignDaypart CRetailMktgDriver::GetDaypartAtTime(const CTimeOfDay& time) const
{
    const std::vector<CCampaignDaypart>& dayparts = GetTables().dayparts;
    const CCampaignDaypart* best = nullptr;
    const CCampaignDaypart* latest = nullptr;
    for (const CCampaignDaypart& daypart : dayparts) {
        if (SecondsOf(daypart) <= time.GetSeconds() && (!best || SecondsOf(daypart) > SecondsOf(*best))) {
            best = &daypart;
        }
        if (!latest || SecondsOf(daypart) > SecondsOf(*latest)) {
            latest = &daypart;
        }
    }
    if (best) {
        return *best;
    }
    if (latest) {
        // The daypart that began the day before runs over midnight.
        return *latest;
    }
    const int seconds = time.GetSeconds();
    char text[32];
    // 45000 seconds print as 12:30: 45000 / 3600 is 12, and 45000 / 60 is 750, whose remainder by
    // 60 is 30.
    std::snprintf(text, sizeof(text), "%02d:%02d", seconds / 3600, seconds / 60 % 60);
    LOG_ERROR(kCategory, "Looking for daypart at time %s, but no possibilities found", text);
    return {};
}

// Reads the clock on each call, so two calls on either side of a daypart start give different
// names.
std::string CRetailMktgDriver::GetCurrentDaypartName() const { return GetDaypartAtTime(m_now()).Name; }

// Finds the earliest start strictly after the given time, wrapping to the first start of the day.
// With starts at 05:00, 10:30 and 17:00, 10:30 sharp gives 17:00 and 18:00 gives 05:00. The result
// carries no date: a value not later than the argument means tomorrow. Without dayparts it is a
// default CTimeOfDay.
CTimeOfDay CRetailMktgDriver::GetNextDaypartStart(const CTimeOfDay& time) const
{
    const CCampaignDaypart* next = nullptr;
    const CCampaignDaypart* earliest = nullptr;
    for (const CCampaignDaypart& daypart : GetTables().dayparts) {
        if (SecondsOf(daypart) > time.GetSeconds() && (!next || SecondsOf(daypart) < SecondsOf(*next))) {
            next = &daypart;
        }
        if (!earliest || SecondsOf(daypart) < SecondsOf(*earliest)) {
            earliest = &daypart;
        }
    }
    if (next) {
        return next->StartTime;
    }
    return earliest ? earliest->StartTime : CTimeOfDay();
}

// Expects a fresh definition: nothing is cleared here, and controls and skins are appended, so a
// reused object would collect them twice. An unknown daypart name still produces a definition,
// built from the default daypart that GetDaypart returns.
void CRetailMktgDriver::BuildExperienceDefinition(const std::string& daypartName, CExperienceDefinition& out)
{
    const CCampaignDaypart daypart = GetDaypart(daypartName);
    const CampaignDaypartCode code = DaypartCodeOf(daypart.Name);
    FillPhaseDefinitions(daypart, out);
    FillTheme(daypart.ThemeID, out);
    // Needs the phases filled above. ResolveAssetMedia writes only to out.Media, so the walk over
    // out.Phases is not disturbed.
    for (const auto& [phase, definition] : out.Phases) {
        for (const CControlDefinition& control : definition.Controls) {
            for (const CExperiencePlaylistItem& asset : control.Assets) {
                ResolveAssetMedia(code, asset, out);
            }
        }
    }
    BuildCopyItems(daypart, out.CopyItems);
    out.ItemDescriptions = GetTables().itemDescriptions;
    // Must follow BuildCopyItems: both write by ID, and the price has to win where a PLU equals a
    // copy ID.
    AddPriceCopyItems(out.CopyItems);
    FillActionDefinitions(code, out);
    out.PaymentSettings = GetTables().paymentSettings;
    ResolveSuggestiveSellMedia(code, out);
    out.TimelineVisibleWithoutCheckin = daypart.TimelineVisibleWithoutCheckin;
}

// Phases are keyed by their number. If a daypart lists one phase twice, both share an entry: the
// later flags and background replace the earlier ones, while the controls add up.
void CRetailMktgDriver::FillPhaseDefinitions(const CCampaignDaypart& daypart, CExperienceDefinition& out) const
{
    out.DaypartName = daypart.Name;
    for (const CCampaignPhase& phase : daypart.Phases) {
        CPhaseDefinition& definition = out.Phases[static_cast<int32_t>(phase.Phase)];
        definition.Phase = static_cast<int32_t>(phase.Phase);
        definition.TaskbarVisible = phase.TaskbarVisible;
        definition.BackgroundColor = phase.BackgroundColor;
        definition.BackgroundMediaID = phase.BackgroundMediaID;
        for (const CCampaignControl& control : phase.Controls) {
            CControlDefinition& added = definition.Controls.emplace_back();
            added.Control = static_cast<int32_t>(control.Control);
            added.ControlID = control.ControlID;
            added.Bottom = control.Bottom;
            added.Left = control.Left;
            added.Width = control.Width;
            added.Height = control.Height;
            // The control is already in the list with its position and size, so skipping here, or
            // for an unknown playlist below, drops only its assets and not the control.
            if (control.PlaylistID.empty()) {
                continue;
            }
            auto playlist = GetTables().playlistsTable.find(control.PlaylistID);
            if (playlist == GetTables().playlistsTable.end()) {
                LOG_WARNING(kCategory, "Non-existent playlist %s referenced for screen data",
                            control.PlaylistID.c_str());
                continue;
            }
            added.PlaylistName = playlist->second.Name;
            added.Assets = playlist->second.Assets;
        }
    }
}

// The skin is appended, while fonts and scripts replace what was there. An unknown theme leaves
// all three as they were.
void CRetailMktgDriver::FillTheme(const std::string& themeId, CExperienceDefinition& out) const
{
    auto theme = GetTables().themesTable.find(themeId);
    if (theme == GetTables().themesTable.end()) {
        LOG_ERROR(kCategory, "Attempted to fill screen data with non-existent theme %s", themeId.c_str());
        return;
    }
    out.Skins.push_back(theme->second.SkinDefinition);
    out.Fonts = theme->second.Fonts;
    out.Scripts = theme->second.Scripts;
}

// Chooses one file per language, from the most specific source down: this daypart's translation,
// the all-day one, then RelativeFileName for "en". For Lunch, with "es" given both for Lunch and
// all day and "en" only all day, "es" takes the Lunch file, "en" the all-day file, and
// RelativeFileName is not used. An unknown ID returns false before the output is touched.
bool CRetailMktgDriver::ResolveMediaItem(CampaignDaypartCode code, const std::string& mediaId, CMediaItem& out) const
{
    auto found = GetTables().mediaTable.find(mediaId);
    if (found == GetTables().mediaTable.end()) {
        LOG_WARNING(kCategory, "Non-existent media item %s referenced for screen data", mediaId.c_str());
        return false;
    }
    const CCampaignMedia& media = found->second;
    out.ID = media.ID;
    out.PromoName = media.PromoName;
    out.Type = static_cast<int32_t>(media.Type);
    // ResolveAssetMedia passes the same object for an asset and then its thumbnail; without the
    // clear, the asset's files would show up in the thumbnail's entry.
    out.Files.clear();
    for (const auto& [key, file] : media.Translations) {
        if (key.second == code) {
            out.Files[key.first] = file;
        }
    }
    // emplace keeps an existing entry, so an all-day file fills only the languages the daypart's
    // own pass left open. Assignment here would reverse the priority.
    for (const auto& [key, file] : media.Translations) {
        if (key.second == CampaignDaypartCode::None) {
            out.Files.emplace(key.first, file);
        }
    }
    out.Files.emplace("en", media.RelativeFileName);
    return true;
}

// An empty ID means the asset has no such media and is skipped silently. A broken one is logged
// twice: ResolveMediaItem names the missing item, and the error here tells which kind of reference
// led to it.
void CRetailMktgDriver::ResolveAssetMedia(CampaignDaypartCode code, const CExperiencePlaylistItem& asset,
                                          CExperienceDefinition& out) const
{
    CMediaItem media;
    if (!asset.MediaID.empty()) {
        if (ResolveMediaItem(code, asset.MediaID, media)) {
            out.Media[asset.MediaID] = media;
        } else {
            LOG_ERROR(kCategory, "Broken reference in screen asset media: %s", asset.MediaID.c_str());
        }
    }
    if (!asset.ThumbnailMediaID.empty()) {
        if (ResolveMediaItem(code, asset.ThumbnailMediaID, media)) {
            out.Media[asset.ThumbnailMediaID] = media;
        } else {
            LOG_ERROR(kCategory, "Broken reference in screen asset thumbnail: %s", asset.ThumbnailMediaID.c_str());
        }
    }
}

// Merges the copy sources by ID, then picks one text per language for each ID and splits it into
// tokens.
void CRetailMktgDriver::BuildCopyItems(const CCampaignDaypart& daypart, std::map<std::string, CCopyItem>& items)
{
    CampaignDaypartCode code = CampaignDaypartCode::None;
    bool known = false;
    for (const DaypartNames& names : kDayparts) {
        if (daypart.Name == names.name) {
            code = names.code;
            known = true;
        }
    }
    // An unmatched name keeps the code None, so the copy is still built, from the all-day texts.
    if (!known) {
        LOG_ERROR(kCategory, "Unrecognized daypart '%s' while forming copy list", daypart.Name.c_str());
    }
    // The campaign copy first, then the theme's, then the suggestive sell's: an ID takes the first one's.
    const CampaignCopyTable& themeCopy = GetThemeCopy(daypart.ThemeID);
    // Works on a copy because the merge must not reach the campaign's own table. insert skips IDs
    // already present, and it does so for the whole entry: if the campaign copy has an ID in "en"
    // only, the theme's "es" text for that ID is not taken over.
    CampaignCopyTable merged = GetTables().copyTable;
    merged.insert(themeCopy.begin(), themeCopy.end());
    merged.insert(GetTables().suggestiveSellCopyTable.begin(), GetTables().suggestiveSellCopyTable.end());
    for (const auto& [id, copy] : merged) {
        std::map<std::string, std::vector<CCopyToken>> translations;
        for (const auto& [key, text] : copy.Translations) {
            if (key.second == code) {
                TokenizeCopy(text, translations[key.first]);
            }
        }
        // The count check has to come before translations[...] creates the entry; it keeps a
        // daypart's own text from being tokenized over by the all-day one.
        for (const auto& [key, text] : copy.Translations) {
            if (key.second == CampaignDaypartCode::None && translations.count(key.first) == 0) {
                TokenizeCopy(text, translations[key.first]);
            }
        }
        // Every item ends up with an "en" entry, taken from the plain text when no translation
        // supplied it.
        if (translations.count("en") == 0) {
            TokenizeCopy(copy.Text, translations["en"]);
        }
        CCopyItem& item = items[id];
        item.ID = id;
        item.Translations = std::move(translations);
    }
}

// Turns each price into a copy item whose ID is the PLU. Clearing the translations first removes
// other languages of a copy item with the same ID, so the price stands alone under "en".
void CRetailMktgDriver::AddPriceCopyItems(std::map<std::string, CCopyItem>& items) const
{
    for (const auto& [plu, price] : GetTables().pricesTable) {
        CCopyItem& item = items[plu];
        item.ID = plu;
        item.Translations.clear();
        TokenizeCopy(price.Price, item.Translations["en"]);
    }
}

// Returns a reference into the driver's tables, so writing through it changes the campaign. An
// unknown theme gets an empty table, which is why this is not const and why the error is not
// repeated while that table stays. The added table also counts in AllThemesHaveCopy, which then
// finds every ID missing from it.
CampaignCopyTable& CRetailMktgDriver::GetThemeCopy(const std::string& themeId)
{
    std::map<std::string, CampaignCopyTable>& tables = GetTables().themeCopyTables;
    auto found = tables.find(themeId);
    if (found == tables.end()) {
        LOG_ERROR(kCategory, "Missing copy for theme %s", themeId.c_str());
        found = tables.emplace(themeId, CampaignCopyTable()).first;
    }
    return found->second;
}

// Copies every action whatever the daypart; the code only decides which media files are chosen.
void CRetailMktgDriver::FillActionDefinitions(CampaignDaypartCode code, CExperienceDefinition& out) const
{
    for (const auto& [id, action] : GetTables().actionsTable) {
        CActionDefinition& definition = out.Actions[id];
        definition.Type = static_cast<int32_t>(action.Type);
        definition.ID = action.ID;
        definition.MediaID = action.Data.MediaID;
        definition.Duration = action.Data.Duration;
        definition.TextOverlays = action.Data.TextOverlays;
        // Only a modal action has its media resolved here; for other types the media ID is passed
        // on without adding an entry to out.Media.
        if (action.Type == CampaignActionType::Modal && !action.Data.MediaID.empty()) {
            CMediaItem media;
            if (ResolveMediaItem(code, action.Data.MediaID, media)) {
                out.Media[action.Data.MediaID] = media;
            } else {
                LOG_ERROR(kCategory, "Broken reference in action media: %s", action.Data.MediaID.c_str());
            }
        }
    }
}

// Adds only the media of the matching rules to the definition; the rules themselves are fetched
// through GetSuggestiveSellRules. A rule without any daypart flag matches nothing, not even the
// None code.
void CRetailMktgDriver::ResolveSuggestiveSellMedia(CampaignDaypartCode code, CExperienceDefinition& out) const
{
    for (const CSuggestiveSellRule& rule : GetTables().suggestiveSellRules) {
        if ((rule.Dayparts & DaypartMask(code)) == 0) {
            continue;
        }
        ResolveAssetMedia(code, rule.PrimaryAsset, out);
        ResolveAssetMedia(code, rule.SecondaryAsset, out);
        ResolveAssetMedia(code, rule.ThumbnailAsset, out);
        ResolveAssetMedia(code, rule.DriveThruAsset, out);
    }
}

// Maps each PLU to the set of the last matching rule that lists it: if the first rule lists 10 and
// 11 and the second lists 11, then 10 gets the first and 11 the second. An invalid daypart name is
// logged, but the code stays None, so the rules of all dayparts are returned.
void CRetailMktgDriver::GetSuggestiveSellRules(const std::string& daypartName,
                                               std::map<std::string, CExperiencePlaylistItemSet>& out) const
{
    out.clear();
    CampaignDaypartCode code = CampaignDaypartCode::None;
    if (!ParseDaypartName(daypartName, code)) {
        LOG_ERROR(kCategory, "Invalid daypart name '%s' when retrieving suggestive sell rules", daypartName.c_str());
    }
    for (const CSuggestiveSellRule& rule : GetTables().suggestiveSellRules) {
        if ((rule.Dayparts & DaypartMask(code)) == 0) {
            continue;
        }
        for (const std::string& plu : rule.PLUs) {
            out[plu] = BuildPlaylistItemSet(plu, rule);
        }
    }
}

// Looks up the rule ID set as the daypart's default and builds its set with the rule's first PLU,
// or an empty one if it lists none. The rule's own daypart flags are not consulted. When no rule
// matches, the set is left untouched, so the caller should pass one it has initialised.
void CRetailMktgDriver::GetDefaultSuggestiveSellRule(const std::string& daypartName,
                                                     CExperiencePlaylistItemSet& set) const
{
    const CSuggestiveSellSettings& settings = GetTables().suggestiveSellSettings;
    const std::string* ruleId = nullptr;
    // Same order as kDayparts, since the loop below uses one index for both.
    const std::string* defaults[] = { &settings.DefaultBreakfast, &settings.DefaultLunch, &settings.DefaultAfternoon,
                                      &settings.DefaultDinner, &settings.DefaultEvening };
    for (size_t i = 0; i < std::size(kDayparts); ++i) {
        if (daypartName == kDayparts[i].letter || daypartName == kDayparts[i].name) {
            ruleId = defaults[i];
        }
    }
    const std::string none;
    for (const CSuggestiveSellRule& rule : GetTables().suggestiveSellRules) {
        if (rule.RuleID == (ruleId ? *ruleId : none)) {
            set = BuildPlaylistItemSet(rule.PLUs.empty() ? std::string() : rule.PLUs.front(), rule);
            return;
        }
    }
}

bool CRetailMktgDriver::HasMedia(const std::string& id) const { return GetTables().mediaTable.count(id) != 0; }

bool CRetailMktgDriver::HasPlaylist(const std::string& id) const { return GetTables().playlistsTable.count(id) != 0; }

bool CRetailMktgDriver::HasTheme(const std::string& id) const { return GetTables().themesTable.count(id) != 0; }

bool CRetailMktgDriver::HasAction(const std::string& id) const { return GetTables().actionsTable.count(id) != 0; }

bool CRetailMktgDriver::HasPrice(const std::string& plu) const { return GetTables().pricesTable.count(plu) != 0; }

bool CRetailMktgDriver::HasSuggestiveSellCopy(const std::string& id) const
{
    return GetTables().suggestiveSellCopyTable.count(id) != 0;
}

// One theme without the ID is enough for false. With no theme copy tables there is nothing to miss
// it, and the answer is true.
bool CRetailMktgDriver::AllThemesHaveCopy(const std::string& id) const
{
    for (const auto& [theme, table] : GetTables().themeCopyTables) {
        if (table.count(id) == 0) {
            return false;
        }
    }
    return true;
}

// Covers the sources that BuildCopyItems and AddPriceCopyItems draw on. Theme copy counts only
// when all themes have the ID, because the theme in use changes with the daypart.
bool CRetailMktgDriver::HasCopy(const std::string& id) const
{
    return GetTables().copyTable.count(id) != 0 || AllThemesHaveCopy(id) || HasPrice(id) || HasSuggestiveSellCopy(id);
}
