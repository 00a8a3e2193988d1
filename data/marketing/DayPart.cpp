/*
 * Loads the dayparts of a marketing campaign from JSON, in several generations of the format, into
 * one tree of phases, playlists and clickmap screens. CDaypart::Load chooses a layout by version
 * and makes the phases; each phase hands parts of its JSON down to playlists and a screen set, and
 * version and encoding travel along because keys and text depend on them. Older layouts are mapped
 * onto the same phase and category numbers as the newest, so a reader of the tree needs no
 * version. CollectMediaFiles walks the finished tree and is useful only after a load.
 */
#include "data/marketing/DayPart.h"

#include "utilities/log_manager/Log_Manager.h"

#include <strings.h>

namespace {

constexpr const char* kCategory = "Marketing";

// Indexed by category, so the names have to stay in the order of the kPlaylist constants, with
// kPlaylistTips as the last.
const char* const kCategoryNames[] = {
    "LTO", "Slideshow", "Whats_New", "First_Time_Food", "First_Time_Drinks", "First_Time_Sides", "Trending", "Tips"
};

// Trivia items carry a countdown in the intro's style with their own text.
CTimerTextStyle TriviaStyle(const char* text)
{
    CTimerTextStyle style;
    style.paddingBottom = 25;
    style.paddingRight = 75;
    style.text = text;
    return style;
}

CPlaylistMediaItem TriviaItem(int32_t duration, const std::string& file, const char* timerText)
{
    // The type is fixed to IMAGE, which is what lets CollectMediaFiles find these files. A null
    // timerText, as for the outro, leaves the item without a countdown.
    CPlaylistMediaItem item;
    item.SetType("IMAGE");
    item.SetDuration(duration);
    item.SetRelativeFileName(file);
    if (timerText) {
        item.SetTimer(true);
        item.SetTimerTextStyle(TriviaStyle(timerText));
    }
    return item;
}

bool Has(const Json::Value& object, const char* key) { return JsonMember(object, key) != nullptr; }

bool TakeBoolOr(const Json::Value& object, const char* key, bool fallback)
{
    bool value = fallback;
    TakeJsonBool(object, key, value);
    return value;
}

const Json::Value* ObjectMember(const Json::Value& object, const char* key)
{
    const Json::Value* value = JsonMember(object, key);
    return value && value->isObject() ? value : nullptr;
}

}  // namespace

const char* PlaylistCategoryName(int category)
{
    // Out of range gives an empty string, not null, so the result can go straight into a
    // std::string.
    return category >= 0 && category <= kPlaylistTips ? kCategoryNames[category] : "";
}

// Up to 2.0 the playlist is read as trivia; 2.1 to 3.0 list their items under "Items", later
// versions under "MediaList". The result is false if an item failed to load, yet that item stays
// in the list.
bool CBaseMarketingPlaylist::Load(const Json::Value& json, uint32_t version, const std::string& encoding)
{
    items.clear();
    TakeJsonString(json, "CoverImage", coverImage);
    if (version <= MarketingFormatVersion(2, 0)) {
        LoadTrivia(json, encoding);
        return true;
    }
    bool ok = true;
    const char* listKey = version > MarketingFormatVersion(3, 0) ? "MediaList" : "Items";
    if (const Json::Value* list = JsonMember(json, listKey); list && list->isArray()) {
        for (const Json::Value& element : *list) {
            CPlaylistMediaItem item;
            // Load stands before && ok so that it runs for each element; the other way round, one
            // failure would leave the items after it unread.
            ok = item.Load(element, version, encoding) && ok;
            items.push_back(std::move(item));
        }
    }
    return ok;
}

// Flattens the quiz into one run of items: intro, then question and answer for each entry, then
// outro. An intro, two questions and an outro give 1 + 2 * 2 + 1 = 6 items. Intro and outro each
// need both duration and file name, or they are left out.
void CBaseMarketingPlaylist::LoadTrivia(const Json::Value& json, const std::string& encoding)
{
    if (Has(json, "IntroSplashDuration") && Has(json, "IntroSplashRelativeFilename")) {
        items.push_back(TriviaItem(JsonInt(json, "IntroSplashDuration"), JsonText(json, "IntroSplashRelativeFilename"),
                                   "You ready?  Starting in...{%%}"));
    }
    if (const Json::Value* list = JsonMember(json, "Items"); list && list->isArray()) {
        for (const Json::Value& element : *list) {
            // All four keys are needed for a pair; an entry lacking one is loaded as an ordinary
            // item.
            if (Has(element, "QuestionDuration") && Has(element, "QuestionRelativeFilename") &&
                Has(element, "AnswerDuration") && Has(element, "AnswerRelativeFilename")) {
                items.push_back(TriviaItem(JsonInt(element, "QuestionDuration"),
                                           JsonText(element, "QuestionRelativeFilename"), "{%%}"));
                items.push_back(TriviaItem(JsonInt(element, "AnswerDuration"),
                                           JsonText(element, "AnswerRelativeFilename"), "Next question in...{%%}"));
            } else {
                CPlaylistMediaItem item;
                item.Load(element, MarketingFormatVersion(2, 0), encoding);
                items.push_back(std::move(item));
            }
        }
    }
    if (Has(json, "OutroSplashDuration") && Has(json, "OutroSplashRelativeFilename")) {
        items.push_back(
            TriviaItem(JsonInt(json, "OutroSplashDuration"), JsonText(json, "OutroSplashRelativeFilename"), nullptr));
    }
}

bool CClickmapScreenTimer::Load(const Json::Value& json, uint32_t, const std::string& encoding)
{
    if (const Json::Value* value = JsonMember(json, "Text"); value && value->isString()) {
        text = encoding == kAnsiEncoding ? std::string(AnsiToUtf8(value->asString())) : value->asString();
    }
    TakeJsonString(json, "Link", link);
    TakeJsonString(json, "Font", font);
    TakeJsonString(json, "Color", color);
    TakeJsonInt(json, "Duration", duration);
    TakeJsonInt(json, "FontSize", fontSize);
    if (const Json::Value* rect = ObjectMember(json, "Bounds")) {
        bounds = JsonRect(*rect);
    }
    return true;
}

bool CClickmapScreenHotspot::Load(const Json::Value& json, uint32_t, const std::string&)
{
    TakeJsonString(json, "Id", id);
    TakeJsonString(json, "Link", link);
    TakeJsonString(json, "TouchColor", touchColor);
    if (const Json::Value* rect = ObjectMember(json, "Bounds")) {
        bounds = JsonRect(*rect);
    }
    return true;
}

bool CClickmapScreen::Load(const Json::Value& json, uint32_t version, const std::string& encoding)
{
    TakeJsonString(json, "Id", id);
    TakeJsonString(json, "BaseImage", baseImage);
    if (const Json::Value* value = ObjectMember(json, "Timer")) {
        hasTimer = true;
        timer.Load(*value, version, encoding);
    }
    // Hotspots are appended to what is there, so a screen is meant to be loaded once;
    // CClickmapScreenSet::Load makes a new one for each element.
    if (const Json::Value* list = JsonMember(json, "Hotspots"); list && list->isArray()) {
        for (const Json::Value& element : *list) {
            auto hotspot = std::make_unique<CClickmapScreenHotspot>();
            hotspot->Load(element, version, encoding);
            hotspots.push_back(std::move(hotspot));
        }
    }
    return true;
}

bool CClickmapScreenSet::Load(const Json::Value& json, uint32_t version, const std::string& encoding)
{
    TakeJsonString(json, "StartScreenId", startScreenId);
    if (const Json::Value* list = JsonMember(json, "Screens"); list && list->isArray()) {
        for (const Json::Value& element : *list) {
            auto screen = std::make_unique<CClickmapScreen>();
            screen->Load(element, version, encoding);
            screens.push_back(std::move(screen));
        }
    }
    return true;
}

// Drops any playlist the category had, which also ends the life of pointers GetPlaylist gave out
// for it. The new one must not be null, since CollectMediaFiles dereferences each entry.
void CPhase::SetPlaylist(int category, std::unique_ptr<CBaseMarketingPlaylist> playlist)
{
    playlists[category] = std::move(playlist);
}

const CBaseMarketingPlaylist* CPhase::GetPlaylist(int category) const
{
    auto found = playlists.find(category);
    return found == playlists.end() ? nullptr : found->second.get();
}

// Takes a pointer so that a JsonMember result can be passed on untested; null or a non-object
// leaves the category as it was. A playlist with an item that failed is still stored, as the
// result of its Load is not used.
void CPhase::LoadPlaylist(const Json::Value* json, int category, uint32_t version, const std::string& encoding)
{
    if (!json || !json->isObject()) {
        return;
    }
    auto playlist = std::make_unique<CBaseMarketingPlaylist>(PlaylistCategoryName(category));
    playlist->Load(*json, version, encoding);
    SetPlaylist(category, std::move(playlist));
}

bool CPhase::Load(const Json::Value& json, uint32_t version, const std::string& encoding)
{
    taskbarVisible = TakeBoolOr(json, "TaskbarVisible", true);
    ltoVisible = TakeBoolOr(json, "LTOVisible", true);
    LoadPlaylist(JsonMember(json, "LTO"), kPlaylistLTO, version, encoding);
    LoadPlaylist(JsonMember(json, "Slideshow"), kPlaylistSlideshow, version, encoding);
    if (const Json::Value* inner = ObjectMember(json, "Interactive")) {
        interactive = true;
        LoadPlaylist(JsonMember(*inner, "Whats_New"), kPlaylistWhatsNew, version, encoding);
        if (const Json::Value* firstTime = ObjectMember(*inner, "First_Time")) {
            LoadPlaylist(JsonMember(*firstTime, "Food"), kPlaylistFirstTimeFood, version, encoding);
            LoadPlaylist(JsonMember(*firstTime, "Drinks"), kPlaylistFirstTimeDrinks, version, encoding);
            LoadPlaylist(JsonMember(*firstTime, "Sides"), kPlaylistFirstTimeSides, version, encoding);
        }
        LoadPlaylist(JsonMember(*inner, "Trending"), kPlaylistTrending, version, encoding);
        LoadPlaylist(JsonMember(*inner, "Tips"), kPlaylistTips, version, encoding);
    }
    // Goes to the same category as "Slideshow" above, so it has to come after it: when both are
    // present, this one wins.
    LoadPlaylist(JsonMember(json, "NonInteractive"), kPlaylistSlideshow, version, encoding);
    if (const Json::Value* trivia = ObjectMember(json, "Trivia")) {
        // Built apart and then moved in, so screens from an earlier load do not mix with the new
        // ones.
        auto set = std::make_unique<CClickmapScreenSet>();
        set->Load(*trivia, version, encoding);
        clickmapScreenSet = std::move(set);
    }
    return true;
}

// Below 3.1 the legacy layout applies, above 4.1 the daypart layout. Versions 3.1 to 4.1 leave the
// object as it is and still report success.
bool CDaypart::Load(const Json::Value& json, uint32_t version, const std::string& encoding)
{
    if (version < MarketingFormatVersion(3, 1)) {
        return LoadLegacyLayout(json, version, encoding);
    }
    if (version <= MarketingFormatVersion(4, 1)) {
        return true;
    }
    return LoadDaypartLayout(json, version, encoding);
}

CPhase& CDaypart::NewPhase(int index, const std::string& phaseName)
{
    auto phase = std::make_unique<CPhase>();
    phase->name = phaseName;
    // Taken before the move. It stays good while other phases are added, because the map holds a
    // pointer to the phase, but not once the same index is made again.
    CPhase& made = *phase;
    phases[index] = std::move(phase);
    return made;
}

bool CDaypart::LoadDaypartLayout(Json::Value json, uint32_t version, const std::string& encoding)
{
    TakeJsonString(json, "Name", name);
    startTime.Parse(JsonText(json, "StartTime"));
    TakeJsonString(json, "Experience", experience);
    if (const Json::Value* mobile = ObjectMember(json, "Mobile")) {
        whatsThis = TakeBoolOr(*mobile, "WhatsThis", false);
        appleLogo = TakeBoolOr(*mobile, "AppleLogo", false);
        androidLogo = TakeBoolOr(*mobile, "AndroidLogo", false);
    }
    phases.clear();
    if (const Json::Value* list = ObjectMember(json, "Phases")) {
        // Indexed by phase number, so the order has to follow the constants from kPhaseEmpty to
        // kPhasePostOrderEat, which have to start at 0; each key also becomes the phase's name.
        const char* const keys[] = { "Empty", "PreOrder", "Ordering", "PostOrder", "PostOrderEat" };
        for (int index = kPhaseEmpty; index <= kPhasePostOrderEat; ++index) {
            // A phase the JSON lacks gets no entry in phases, so lookups by number have to allow
            // for gaps.
            if (const Json::Value* object = ObjectMember(*list, keys[index])) {
                NewPhase(index, keys[index]).Load(*object, version, encoding);
            }
        }
    }
    return true;
}

bool CDaypart::LoadLegacyLayout(Json::Value json, uint32_t version, const std::string& encoding)
{
    startTime.Parse(JsonText(json, "StartTime"));
    experience = "4.1";
    whatsThis = true;
    appleLogo = true;
    androidLogo = false;
    phases.clear();
    const Json::Value* lists = ObjectMember(json, "Playlists");
    // Worth a warning but no failure: the daypart loads with its start time and no phases.
    if (!lists) {
        LOG_WARNING(kCategory, "No playlists present in campaign.");
        return true;
    }
    // Before 2.1 the playlists lie flat under "Playlists", one key each; from 2.1 on the pre-order
    // and post-order ones are grouped in objects of their own.
    if (version < MarketingFormatVersion(2, 1)) {
        CPhase& pre = NewPhase(kPhasePreOrder, "PreOrder");
        pre.interactive = true;
        pre.taskbarVisible = true;
        pre.ltoVisible = false;
        const char* const preKeys[] = { "PreOrder_1", "PreOrder_2", "PreOrder_3",
                                        "PreOrder_4", "PreOrder_5", "PreOrder_6" };
        // Key and category go by position, so the six categories from kPlaylistWhatsNew have to
        // stay consecutive: PreOrder_3 (i = 2) lands in kPlaylistWhatsNew + 2, First_Time_Drinks.
        for (int i = 0; i < 6; ++i) {
            pre.LoadPlaylist(JsonMember(*lists, preKeys[i]), kPlaylistWhatsNew + i, version, encoding);
        }
        struct Later {
            int index;
            const char* name;
            const char* ltoKey;
            bool trivia;
        };
        for (const Later& later : { Later { kPhaseOrdering, "Ordering", "Order_LTO", false },
                                    Later { kPhasePostOrder, "PostOrder", "PostOrder_LTO", true },
                                    Later { kPhasePostOrderEat, "PostOrderEat", "PostOrderEat_LTO", true } }) {
            CPhase& phase = NewPhase(later.index, later.name);
            phase.ltoVisible = true;
            phase.taskbarVisible = true;
            phase.LoadPlaylist(JsonMember(*lists, later.ltoKey), kPlaylistLTO, version, encoding);
            if (later.trivia) {
                // Loaded once for each of the two post-order phases, since a phase owns its
                // playlists. At this version Load takes the trivia path.
                phase.LoadPlaylist(JsonMember(*lists, "PostOrder_Trivia"), kPlaylistSlideshow, version, encoding);
            }
        }
        return true;
    }

    // 2.1 to 3.0: phase names stay empty.
    const Json::Value* preOrder = ObjectMember(*lists, "PreOrder");
    CPhase& pre = NewPhase(kPhasePreOrder, "");
    pre.taskbarVisible = TakeBoolOr(json, "PreOrderTaskbar", true);
    if (const Json::Value* inner = preOrder ? ObjectMember(*preOrder, "Interactive") : nullptr) {
        pre.interactive = true;
        // Older names for the same six categories, in the same order: New_Food becomes Whats_New,
        // Guided_Visit_Drinks becomes First_Time_Drinks.
        const char* const keys[] = { "New_Food",           "Guided_Visit_Food", "Guided_Visit_Drinks",
                                     "Guided_Visit_Sides", "Trending",          "Tips" };
        for (int i = 0; i < 6; ++i) {
            pre.LoadPlaylist(JsonMember(*inner, keys[i]), kPlaylistWhatsNew + i, version, encoding);
        }
    }
    if (preOrder) {
        pre.LoadPlaylist(JsonMember(*preOrder, "NonInteractive"), kPlaylistSlideshow, version, encoding);
    }
    CPhase& ordering = NewPhase(kPhaseOrdering, "");
    ordering.ltoVisible = true;
    ordering.taskbarVisible = true;
    ordering.LoadPlaylist(JsonMember(*lists, "Order_LTO"), kPlaylistLTO, version, encoding);

    const Json::Value* postOrder = ObjectMember(*lists, "PostOrder");
    const bool taskbar = TakeBoolOr(json, "PostOrderTaskbar", true);
    const bool lto = TakeBoolOr(json, "PostOrderLTO", true);
    CPhase& post = NewPhase(kPhasePostOrder, "");
    // Both phases are made even without a "PostOrder" object, so that they carry the taskbar and
    // LTO flags.
    CPhase& eat = NewPhase(kPhasePostOrderEat, "");
    for (CPhase* phase : { &post, &eat }) {
        phase->taskbarVisible = taskbar;
        phase->ltoVisible = lto;
    }
    if (postOrder) {
        post.LoadPlaylist(JsonMember(*postOrder, "PostOrder_LTO"), kPlaylistLTO, version, encoding);
        post.LoadPlaylist(JsonMember(*postOrder, "Slideshow"), kPlaylistSlideshow, version, encoding);
        eat.LoadPlaylist(JsonMember(*postOrder, "PostOrderEat_LTO"), kPlaylistLTO, version, encoding);
        if (const CBaseMarketingPlaylist* slideshow = post.GetPlaylist(kPlaylistSlideshow)) {
            // A copy, because each phase owns its playlists; the JSON has one slideshow for both
            // phases.
            eat.SetPlaylist(kPlaylistSlideshow, slideshow->Clone());
        }
    }
    return true;
}

// Gathers cover images, image items and clickmap base images from all phases. Repeats are kept:
// the slideshow copied into PostOrderEat yields its files twice.
std::vector<std::string> CDaypart::CollectMediaFiles() const
{
    std::vector<std::string> files;
    for (const auto& [index, phase] : phases) {
        for (const auto& [category, playlist] : phase->playlists) {
            if (!playlist->coverImage.empty()) {
                files.push_back(playlist->coverImage);
            }
            for (const CPlaylistMediaItem& item : playlist->items) {
                if (::strcasecmp(item.GetType().c_str(), "IMAGE") == 0) {
                    files.push_back(item.GetRelativeFileName());
                }
            }
        }
        if (phase->clickmapScreenSet) {
            for (const auto& screen : phase->clickmapScreenSet->screens) {
                files.push_back(screen->baseImage);
            }
        }
    }
    return files;
}
