/*
 * Loads day parts from small JSON texts and checks which phases, flags and playlists come out,
 * depending on the version number passed to CDaypart::Load. Versions 0x20000 and 0x30000 read the
 * Playlists layout, 0x40002 reads the Phases layout, and three numbers between them load nothing.
 * The tests parse a text, load it into a new CDaypart and look inside through PhaseOf and FilesOf,
 * which turn a missing phase or playlist into an empty one.
 */
#include "data/marketing/DayPart.h"
#include "utilities/JsonRead.h"

#include <gtest/gtest.h>

namespace {

// A text that does not parse marks the test failed but does not stop it, since the check is an
// EXPECT; the caller goes on with whatever value the parser left.
Json::Value Parse(const std::string& text)
{
    Json::Value json;
    EXPECT_TRUE(ParseJsonText(text, json)) << text;
    return json;
}

// The reference points into the day part, which must outlive it. An index that is not in the map
// gives one shared default phase instead of dereferencing end().
const CPhase& PhaseOf(const CDaypart& daypart, int index)
{
    static const CPhase none;
    auto found = daypart.phases.find(index);
    return found == daypart.phases.end() ? none : *found->second;
}

// A null playlist and one without items both give an empty list, so a test that must tell them
// apart checks the pointer itself.
std::vector<std::string> FilesOf(const CBaseMarketingPlaylist* playlist)
{
    std::vector<std::string> files;
    if (playlist) {
        for (const auto& item : playlist->items) {
            files.push_back(item.GetRelativeFileName());
        }
    }
    return files;
}

}  // namespace

TEST(DayPart, VersionsBetweenTheLayoutsLoadEmpty)
{
    // The first and last are direct neighbours of 0x30000 and 0x40002, which do load in the tests
    // below. Load still returns true, yet takes neither the name nor the Empty phase.
    for (uint32_t version : { 0x30001u, 0x30005u, 0x40001u }) {
        CDaypart daypart;
        EXPECT_TRUE(daypart.Load(Parse(R"({"Name": "x", "Phases": {"Empty": {}}})"), version, ""));
        EXPECT_TRUE(daypart.phases.empty());
        EXPECT_EQ(daypart.name, "");
    }
}

TEST(DayPart, DaypartLayoutReadsMobileFlagsPhasesAndPlaylists)
{
    const Json::Value json = Parse(R"({
        "Name": "Lunch", "StartTime": "11:30", "Experience": "E", "Mobile": {"WhatsThis": true, "AndroidLogo": 1},
        "Phases": {
            "PreOrder": {
                "TaskbarVisible": false,
                "Slideshow": {"MediaList": [{"RelativeFileName": "s.png"}]},
                "NonInteractive": {"CoverImage": "cover.png",
                                   "MediaList": [{"RelativeFileName": "n.png", "Type": "image"},
                                                 {"RelativeFileName": "v.mp4", "Type": "VIDEO"}]},
                "Interactive": {"First_Time": {"Drinks": {"MediaList": []}}},
                "Trivia": {"StartScreenId": "1", "Screens": [{"Id": "1", "BaseImage": "b.png",
                           "Timer": {"Bounds": {"x": 1}}, "Hotspots": [{"Id": "h"}]}, {}]}
            },
            "Ordering": "not an object"
        }})");
    CDaypart daypart;
    // Set beforehand so that the false expected below can only come from Load writing the flag,
    // not from its initial value.
    daypart.appleLogo = true;
    ASSERT_TRUE(daypart.Load(json, 0x40002, ""));
    EXPECT_EQ(daypart.name, "Lunch");
    EXPECT_EQ(daypart.startTime.GetSeconds(), 11 * 3600 + 30 * 60);
    EXPECT_TRUE(daypart.whatsThis);
    EXPECT_FALSE(daypart.appleLogo) << "absent from Mobile";
    EXPECT_FALSE(daypart.androidLogo) << "not a boolean";
    // Ordering holds a string instead of an object, so it is skipped and only PreOrder is left.
    ASSERT_EQ(daypart.phases.size(), 1u);
    const CPhase& phase = PhaseOf(daypart, kPhasePreOrder);
    EXPECT_EQ(phase.name, "PreOrder");
    EXPECT_FALSE(phase.taskbarVisible);
    EXPECT_TRUE(phase.ltoVisible);
    EXPECT_TRUE(phase.interactive);
    EXPECT_EQ(FilesOf(phase.GetPlaylist(kPlaylistSlideshow)), (std::vector<std::string> { "n.png", "v.mp4" }))
        << "NonInteractive replaces Slideshow";
    // The playlist exists although its MediaList is empty, and its name joins the nested keys
    // First_Time and Drinks with an underscore.
    ASSERT_NE(phase.GetPlaylist(kPlaylistFirstTimeDrinks), nullptr);
    EXPECT_EQ(phase.GetPlaylist(kPlaylistFirstTimeDrinks)->name, "First_Time_Drinks");
    ASSERT_TRUE(phase.clickmapScreenSet);
    // The empty object in Screens still makes a screen.
    ASSERT_EQ(phase.clickmapScreenSet->screens.size(), 2u);
    const CClickmapScreen& screen = *phase.clickmapScreenSet->screens[0];
    EXPECT_TRUE(screen.hasTimer);
    EXPECT_EQ(screen.timer.text, "{%%}");
    EXPECT_EQ(screen.timer.bounds.x, 1);
    EXPECT_EQ(screen.hotspots.size(), 1u);
    // s.png went with the replaced slideshow, and v.mp4, the item of type VIDEO, is not listed.
    // The empty string at the end comes from the second screen, which has no BaseImage.
    EXPECT_EQ(daypart.CollectMediaFiles(), (std::vector<std::string> { "cover.png", "n.png", "b.png", "" }));
}

TEST(DayPart, OldestLayoutBuildsTriviaAndSharesThePostOrderTrivia)
{
    const Json::Value json = Parse(R"({"StartTime": "6", "Playlists": {"PostOrder_Trivia": {
        "IntroSplashDuration": 3, "IntroSplashRelativeFilename": "intro.png",
        "Items": [{"QuestionDuration": 5, "QuestionRelativeFilename": "q.png",
                   "AnswerDuration": 4, "AnswerRelativeFilename": "a.png"},
                  {"QuestionDuration": 5, "QuestionRelativeFilename": "q2.png", "AnswerDuration": 4,
                   "RelativeFileName": "plain.png"}],
        "OutroSplashDuration": 2, "OutroSplashRelativeFilename": "outro.png"}}})");
    CDaypart daypart;
    ASSERT_TRUE(daypart.Load(json, 0x20000, ""));
    // None of these keys is in the JSON: this layout fills in 4.1 and turns the flags on, whereas
    // the Mobile block above leaves a missing flag off.
    EXPECT_EQ(daypart.experience, "4.1");
    EXPECT_TRUE(daypart.whatsThis);
    EXPECT_TRUE(daypart.appleLogo);
    EXPECT_EQ(daypart.startTime.GetSeconds(), 6 * 3600);
    // Four phases are built although the JSON names only a post-order playlist.
    ASSERT_EQ(daypart.phases.size(), 4u);
    EXPECT_EQ(daypart.phases.count(kPhaseEmpty), 0u);
    // The second item has a RelativeFileName of its own, so it gives that single file and its
    // q2.png is not used.
    const std::vector<std::string> expected { "intro.png", "q.png", "a.png", "plain.png", "outro.png" };
    const CBaseMarketingPlaylist* post = PhaseOf(daypart, kPhasePostOrder).GetPlaylist(kPlaylistSlideshow);
    const CBaseMarketingPlaylist* eat = PhaseOf(daypart, kPhasePostOrderEat).GetPlaylist(kPlaylistSlideshow);
    EXPECT_EQ(FilesOf(post), expected);
    EXPECT_EQ(FilesOf(eat), expected);
    // The two phases have equal lists but separate playlist objects.
    EXPECT_NE(post, eat);
    EXPECT_EQ(post->items[0].GetTimerTextStyle().text, "You ready?  Starting in...{%%}");
    EXPECT_EQ(post->items[0].GetTimerTextStyle().paddingBottom, 25);
    EXPECT_EQ(post->items[2].GetTimerTextStyle().text, "Next question in...{%%}");
    EXPECT_FALSE(post->items[4].GetTimer());
    EXPECT_TRUE(PhaseOf(daypart, kPhasePreOrder).interactive);
    EXPECT_FALSE(PhaseOf(daypart, kPhasePreOrder).ltoVisible);
}

TEST(DayPart, LayoutBeforeThreeOneReadsPhaseFlagsFromTheDaypart)
{
    const Json::Value json = Parse(R"({"PostOrderLTO": false, "PreOrderTaskbar": "no",
        "Playlists": {"PreOrder": {"Interactive": {"Tips": {"Items": [{"RelativeFileName": "t.png"}]}}},
                      "PostOrder": {"Slideshow": {"Items": [{"RelativeFileName": "s.png"}]}}}})");
    CDaypart daypart;
    ASSERT_TRUE(daypart.Load(json, 0x30000, ""));
    const CPhase& pre = PhaseOf(daypart, kPhasePreOrder);
    EXPECT_TRUE(pre.interactive);
    // The text "no" is not a boolean, so the taskbar stays visible.
    EXPECT_TRUE(pre.taskbarVisible);
    EXPECT_EQ(pre.name, "");
    EXPECT_EQ(FilesOf(pre.GetPlaylist(kPlaylistTips)), std::vector<std::string> { "t.png" });
    // The single PostOrderLTO flag of the day part reaches both post-order phases, as does the
    // PostOrder slideshow.
    EXPECT_FALSE(PhaseOf(daypart, kPhasePostOrder).ltoVisible);
    EXPECT_FALSE(PhaseOf(daypart, kPhasePostOrderEat).ltoVisible);
    EXPECT_EQ(FilesOf(PhaseOf(daypart, kPhasePostOrderEat).GetPlaylist(kPlaylistSlideshow)),
              std::vector<std::string> { "s.png" });
}

TEST(DayPart, WithoutPlaylistsTheOlderLayoutHasNoPhases)
{
    CDaypart daypart;
    EXPECT_TRUE(daypart.Load(Parse(R"({"StartTime": "1:2:3"})"), 0x20000, ""));
    EXPECT_TRUE(daypart.phases.empty());
    // 1 * 3600 + 2 * 60 + 3 = 3723, read even though no phase was built.
    EXPECT_EQ(daypart.startTime.GetSeconds(), 3723);
}
