// The DriveThru controls in the real stall, portrait and in kiosk mode, with the sample campaign: the slideshow's
// cuts, the slider's arrows, the tabs' fades, the action button with its learn-more modal, the corner hotspots, the
// order list with its total animation and the tray's texts. To remake a screenshot after an intended change, run
// with LK_REMAKE_REFERENCES=1, look at the new file and commit it.

#include "DriveThruProgramFixture.h"
#include "utilities/video_playback/ClipWriter.h"

#include <fstream>
#include <ostream>

namespace {

using namespace drivethru_program_test;

class DriveThruControlsProgramTest : public DriveThruProgramFixture {
protected:
    // The picture a slot shows: its image's leaf, "video" once a video plays, "" while it holds neither.
    static std::string Shown(const Json::Value& asset)
    {
        if (AnyItem(asset, [](const Json::Value& item) { return item["id"].asString() == "BackgroundVideo"; })) {
            return "video";
        }
        return Picture(asset);
    }

    // The slideshow's shown and hidden pictures, as (shown, hidden), each time the other slot comes to the front,
    // until there are `count` of them.
    std::vector<std::pair<std::string, std::string>> SlideshowCuts(size_t count)
    {
        std::vector<std::pair<std::string, std::string>> cuts;
        bool frontIsA = false;
        m_run.WaitUntil(
            [&] {
                const Json::Value tree = m_hook.Ask("tree");
                const Json::Value a = ItemIn(tree, "SlideshowControl", "AssetControl_IdleShow_A");
                const Json::Value b = ItemIn(tree, "SlideshowControl", "AssetControl_IdleShow_B");
                if (a.isNull() || b.isNull() || a["visible"].asBool() == b["visible"].asBool()) {
                    return false;
                }
                const bool aShown = a["visible"].asBool();
                if (cuts.empty() || aShown != frontIsA) {
                    frontIsA = aShown;
                    cuts.emplace_back(Shown(aShown ? a : b), Shown(aShown ? b : a));
                    if (cuts.back().first.empty()) {
                        m_emptySlotLooks.push_back(PixelIn(aShown ? a : b));
                    }
                }
                return cuts.size() >= count;
            },
            "the slideshow's cuts", std::chrono::seconds(60));
        return cuts;
    }

    // The slider's slot standing at x 0, and its picture.
    std::string SliderShows()
    {
        const Json::Value clip = Item("Slider", "slideClipArea");
        for (const Json::Value& slot : clip["children"]) {
            const std::vector<float> frame = Floats(slot["frame"]);
            if (frame.size() == 4 && std::abs(frame[0]) < 0.5f) {
                return Picture(slot);
            }
        }
        return "<none>";
    }
    std::string SliderSlotAt(float x)
    {
        const Json::Value clip = Item("Slider", "slideClipArea");
        for (const Json::Value& slot : clip["children"]) {
            const std::vector<float> frame = Floats(slot["frame"]);
            if (frame.size() == 4 && std::abs(frame[0] - x) < 0.5f) {
                return Picture(slot);
            }
        }
        return "<none>";
    }
    bool SliderSettlesOn(const std::string& picture)
    {
        return m_run.WaitUntil(
            [&] {
                const Json::Value clip = Item("Slider", "slideClipArea");
                int still = 0;
                for (const Json::Value& slot : clip["children"]) {
                    const std::vector<float> frame = Floats(slot["frame"]);
                    still += frame.size() == 4 && std::fmod(std::abs(frame[0]), 1080.0f) < 0.5f;
                }
                return still == 3 && SliderShows() == picture;
            },
            "the slider on " + picture, std::chrono::seconds(20));
    }

    // The frames (design units) and client rectangles of the base's children without an id: the hotspots.
    std::vector<std::vector<float>> Hotspots(const char* key)
    {
        std::vector<std::vector<float>> rects;
        const Json::Value tree = m_hook.Ask("tree");
        for (const Json::Value& root : tree["roots"]) {
            if (const Json::Value* base = FindItem(root, "base")) {
                for (const Json::Value& child : (*base)["children"]) {
                    if (child["id"].asString().empty()) {
                        rects.push_back(Floats(child[key]));
                    }
                }
                break;
            }
        }
        return rects;
    }

    void Hold(int x, int y, std::chrono::milliseconds time)
    {
        ASSERT_TRUE(m_xdo.ButtonDown(x, y));
        // The hold itself is what is tested: the finger stays down that long.
        std::this_thread::sleep_for(time);
        ASSERT_TRUE(m_xdo.ButtonUp());
    }

    // A clip of that many seconds, 24 frames each, whose grey brightens evenly from its first frame to its last,
    // so that a pixel of it tells how far it has played: the medium "Ramp" of the campaign.
    void AddRampClip(int seconds)
    {
        m_rampSeconds = static_cast<float>(seconds);
        video_test::ClipSpec clip;
        clip.container = "mp4";
        clip.codec = "mpeg4";
        clip.width = 270;
        clip.height = 160;
        const int frames = seconds * 24;
        for (int i = 0; i < frames; ++i) {
            const auto grey = static_cast<uint8_t>(16 + std::lround(i * 224.0 / (frames - 1)));
            clip.frames.push_back({ grey, grey, grey });
        }
        ASSERT_EQ(video_test::WriteClip(Marketing() + "media/sample/ramp.mp4", clip), "");
        ListMedia({ "media/sample/ramp.mp4" });
        EditJson(Sample("Media.json"), [](Json::Value& root) {
            Json::Value ramp;
            ramp["ID"] = "Ramp";
            ramp["RelativeFileName"] = "media/sample/ramp.mp4";
            ramp["Type"] = "VIDEO";
            root["Media"].append(ramp);
        });
    }

    // The slideshow's shown slot, or null while neither or both show.
    static const Json::Value* ShownSlot(const Json::Value& tree)
    {
        const Json::Value* shown = nullptr;
        for (const char* letter : { "A", "B" }) {
            for (const Json::Value& root : tree["roots"]) {
                const Json::Value* control = FindItem(root, "SlideshowControl");
                const Json::Value* slot =
                    control ? FindItem(*control, std::string("AssetControl_IdleShow_") + letter) : nullptr;
                if (slot && (*slot)["visible"].asBool()) {
                    if (shown) {
                        return nullptr;
                    }
                    shown = slot;
                }
            }
        }
        return shown;
    }

    // The screen's pixel in the upper right of the item, away from an asset's button.
    std::optional<uint32_t> PixelIn(const Json::Value& item)
    {
        const std::vector<float> rect = Floats(item["window"]);
        // The tree is ahead of the screen until the loop has composed a frame after the look.
        FramesAfter(2);
        const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
        if (rect.size() != 4 || !image || image->width == 0) {
            return std::nullopt;
        }
        const int x = std::clamp(static_cast<int>(rect[0] + rect[2] * 0.8f), 0, image->width - 1);
        const int y = std::clamp(static_cast<int>(rect[1] + rect[3] * 0.25f), 0, image->height - 1);
        return image->At(x, y);
    }

    // What the screen shows in the upper right of the slideshow's shown slot, away from its button: the ramp
    // clip's time in seconds, or NAN for anything else; black counts as -1.
    float RampShown()
    {
        const Json::Value tree = m_hook.Ask("tree");
        const Json::Value* slot = ShownSlot(tree);
        const std::optional<uint32_t> shown = slot ? PixelIn(*slot) : std::nullopt;
        if (!shown) {
            return NAN;
        }
        const uint32_t pixel = *shown;
        const int red = (pixel >> 16) & 0xFF;
        const int green = (pixel >> 8) & 0xFF;
        const int blue = pixel & 0xFF;
        if (std::max({ red, green, blue }) < 6) {
            return -1;
        }
        if (std::abs(red - green) > 10 || std::abs(green - blue) > 10) {
            return NAN;
        }
        return static_cast<float>(green - 16) / 224 * m_rampSeconds;
    }

    // The stream of that type and id as the report side last persisted its streams (the newer of its two files).
    Json::Value PersistedStream(const std::string& type, const std::string& id) const
    {
        Json::Value newest;
        for (const char* name : { "state_streams_a.json", "state_streams_b.json" }) {
            std::ifstream in(Root() + "/data/stall/reports/" + name);
            Json::Value document;
            std::string errors;
            if (in && Json::parseFromStream(Json::CharReaderBuilder(), in, &document, &errors) &&
                document["Timestamp"].asString() >= newest["Timestamp"].asString()) {
                newest = document;
            }
        }
        for (const Json::Value& stream : newest["Streams"]) {
            if (stream["Type"].asString() == type && stream["ID"].asString() == id) {
                return stream;
            }
        }
        return Json::Value();
    }

    int ErrorsNaming(const std::string& text) const
    {
        int errors = 0;
        for (const LogLine& line : Lines()) {
            errors += line.level == "Error" && line.message.find(text) != std::string::npos;
        }
        return errors;
    }

    float m_rampSeconds = 1;
    // The screen where a slot holding nothing came to the front, at each such cut.
    std::vector<std::optional<uint32_t>> m_emptySlotLooks;
};

// ---- Slideshow ----

// Entry `index` of the slideshow's playlist becomes the medium, shown for that long. "Gone" is a copy of a sample
// picture that the test deletes once the stall has loaded the campaign; "Unreadable" a clip no decoder can read, so
// it never has a first frame.
struct Replacement {
    int index;
    const char* mediaId;
    int duration;
};

struct SlideshowCase {
    const char* name;
    std::vector<Replacement> replacements;
    std::vector<std::string> shown;
};

void PrintTo(const SlideshowCase& slideshow, std::ostream* out) { *out << slideshow.name; }

class DriveThruSlideshowProgramTest : public DriveThruControlsProgramTest,
                                      public ::testing::WithParamInterface<SlideshowCase> {
protected:
    void Replace(const Replacement& replacement)
    {
        if (std::string(replacement.mediaId) == "Gone") {
            std::filesystem::copy_file(Marketing() + "media/sample/coffee.png", Marketing() + "media/sample/gone.png");
            ListMedia({ "media/sample/gone.png" });
            EditJson(Sample("Media.json"), [](Json::Value& root) {
                Json::Value gone;
                gone["ID"] = "Gone";
                gone["RelativeFileName"] = "media/sample/gone.png";
                gone["Type"] = "IMAGE";
                root["Media"].append(gone);
            });
        }
        if (std::string(replacement.mediaId) == "Unreadable") {
            std::ofstream(Marketing() + "media/sample/unreadable.mp4") << std::string(4096, 'x');
            ListMedia({ "media/sample/unreadable.mp4" });
            EditJson(Sample("Media.json"), [](Json::Value& root) {
                Json::Value clip;
                clip["ID"] = "Unreadable";
                clip["RelativeFileName"] = "media/sample/unreadable.mp4";
                clip["Type"] = "VIDEO";
                root["Media"].append(clip);
            });
        }
        EditJson(Sample("Playlists.json"), [&](Json::Value& root) {
            for (Json::Value& playlist : root["Playlists"]) {
                if (playlist["ID"] == "DriveThruShow") {
                    Json::Value& asset = playlist["Assets"][replacement.index];
                    asset = Json::Value(Json::objectValue);
                    asset["MediaID"] = replacement.mediaId;
                    asset["Duration"] = replacement.duration;
                }
            }
        });
    }
};

TEST_P(DriveThruSlideshowProgramTest, TheSlideshowCutsInOrderWithTheNextEntryReadyBehind)
{
    PinDaypart("Lunch");
    SetDurations("DriveThruMenu", 600000);
    // Each picture stands long enough to be seen between two looks at a slow, loaded stall.
    SetDurations("DriveThruShow", 6000);
    for (const Replacement& replacement : GetParam().replacements) {
        Replace(replacement);
    }
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    // The picture the campaign held when it loaded is lost before the slideshow reaches it.
    std::filesystem::remove(Marketing() + "media/sample/gone.png");
    ASSERT_TRUE(WaitForState("PreOrder"));
    const std::vector<std::string>& expected = GetParam().shown;
    const std::vector<std::pair<std::string, std::string>> cuts = SlideshowCuts(expected.size());
    std::vector<std::string> shown;
    for (size_t i = 0; i < cuts.size(); ++i) {
        // "*": a medium that cannot show; what its slot holds is not its own.
        shown.push_back(expected[i] == "*" ? "*" : cuts[i].first);
        // The next picture waits, loaded, in the hidden slot (a video shows once its first frame is decoded).
        if (i + 1 < cuts.size() && expected[i + 1] != "video" && expected[i + 1] != "*") {
            EXPECT_EQ(cuts[i].second, cuts[i + 1].first) << "behind " << cuts[i].first;
        }
    }
    EXPECT_EQ(shown, expected);
    // A slot that holds nothing (a clip before its first frame) leaves the screen's dark ground there.
    for (const std::optional<uint32_t>& pixel : m_emptySlotLooks) {
        ASSERT_TRUE(pixel.has_value());
        EXPECT_LT(std::max({ (*pixel >> 16) & 0xFFu, (*pixel >> 8) & 0xFFu, *pixel & 0xFFu }), 40u)
            << std::hex << *pixel;
    }
    // A medium that cannot show is named once, however often the slideshow passes it.
    EXPECT_LE(ErrorsNaming("lunch-promo.mp4"), 1);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Playlists, DriveThruSlideshowProgramTest,
    ::testing::Values(
        SlideshowCase { "ThreePictures", {}, { "lunch-hero.png", "coffee.png", "burrito.png", "lunch-hero.png" } },
        // The clip plays to its end, long before its duration.
        SlideshowCase { "AClip", { { 1, "LunchClip", 600000 } }, { "lunch-hero.png", "video", "burrito.png" } },
        // A clip shows nothing until its first frame; one that never has a frame gives way after its duration.
        SlideshowCase { "AClipWithoutFrames",
                        { { 1, "Unreadable", 4000 } },
                        { "lunch-hero.png", "", "burrito.png", "lunch-hero.png" } },
        // An ".avi" is no video to the slideshow, and a picture gone from the disk shows nothing: each gives way
        // after its duration.
        SlideshowCase { "AnAviAndAMissingPicture",
                        { { 1, "LunchPromo", 4000 }, { 2, "Gone", 4000 } },
                        { "lunch-hero.png", "*", "gone.png", "lunch-hero.png", "*", "gone.png", "lunch-hero.png" } }),
    [](const ::testing::TestParamInfo<SlideshowCase>& info) { return std::string(info.param.name); });

// The learn-more modal over a playing clip holds it where it is; once the modal has gone the clip plays on from
// there to its end, and the slideshow then moves on.
TEST_F(DriveThruControlsProgramTest, AClipUnderTheLearnMoreModalPlaysOnFromWhereItWasAfterwards)
{
    PinDaypart("Lunch");
    SetDurations("DriveThruMenu", 600000);
    ASSERT_NO_FATAL_FAILURE(AddRampClip(12));
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            if (playlist["ID"] == "DriveThruShow") {
                Json::Value& clip = playlist["Assets"][1];
                clip = Json::Value(Json::objectValue);
                clip["MediaID"] = "Ramp";
                clip["Duration"] = 600000;
                clip["Button"]["ActionID"] = "LearnMoreBurger";
                clip["Button"]["CopyID"] = "LearnMore";
                clip["Button"]["Layout"]["Bottom"] = 12;
                clip["Button"]["Layout"]["Left"] = 20;
                clip["Button"]["Layout"]["Width"] = 60;
                clip["Button"]["Layout"]["Height"] = 20;
            }
        }
    });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(m_xdo.WaitForWindow());
    ASSERT_TRUE(WaitForState("PreOrder"));
    // Four seconds into the clip: a clip started again would take that long to come back there.
    float before = NAN;
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            before = RampShown();
            return before >= 4;
        },
        "the clip playing"));
    const Json::Value tree = m_hook.Ask("tree");
    const Json::Value* shown = ShownSlot(tree);
    ASSERT_NE(shown, nullptr);
    const std::string slot = (*shown)["id"].asString();
    const auto loads = [&] {
        int count = 0;
        for (const LogLine& line : Lines()) {
            count += line.message.rfind("Setting item ", 0) == 0 && line.message.find("ramp.mp4") != std::string::npos;
        }
        return count;
    };
    const int loadsBefore = loads();
    ASSERT_TRUE(ClickOn(slot, "button"));
    ASSERT_TRUE(WaitFor("Modal LearnMoreModal opened"));
    ASSERT_TRUE(WaitForProperty("LearnMoreModalID", "backButtonLayer", "opacity", 1));
    ASSERT_TRUE(ClickOn("LearnMoreModalID", "backButton"));
    ASSERT_TRUE(WaitFor("Modal LearnMoreModal closed (3)"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !TreeHasId(m_hook.Ask("tree"), "LearnMoreModalID"); }, "the modal gone"));
    // Not started again: it shows no earlier part of the clip than before the modal, and was not loaded anew.
    float after = NAN;
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            after = RampShown();
            return !std::isnan(after);
        },
        "the clip again"));
    EXPECT_GE(after, before - 0.2f);
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(loads(), loadsBefore);
    // Not frozen: it plays on and, at its end, gives way to the next picture.
    EXPECT_TRUE(m_run.WaitUntil([&] { return RampShown() > after + 1; }, "the clip playing on"));
    EXPECT_TRUE(m_run.WaitUntil(
        [&] {
            const Json::Value tree = m_hook.Ask("tree");
            const Json::Value* shown = ShownSlot(tree);
            return shown && Picture(*shown) == "burrito.png";
        },
        "the next picture"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(DriveThruControlsProgramTest, AOneEntrySlideshowStartsItsAssetAgainAtEachEnd)
{
    PinDaypart("Lunch");
    SetDurations("DriveThruMenu", 600000);
    // The one picture carries an action button: each start puts it back below its place, unseen.
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            if (playlist["ID"] == "DriveThruShow") {
                Json::Value first = playlist["Assets"][0];
                first["Duration"] = 3000;
                first["Button"]["ActionID"] = "LearnMoreBurger";
                first["Button"]["CopyID"] = "LearnMore";
                first["Button"]["Layout"]["Bottom"] = 12;
                first["Button"]["Layout"]["Left"] = 200;
                first["Button"]["Layout"]["Width"] = 100;
                first["Button"]["Layout"]["Height"] = 28;
                playlist["Assets"] = Json::Value(Json::arrayValue);
                playlist["Assets"].append(first);
            }
        }
    });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(WaitForState("PreOrder"));
    const std::string slot = "AssetControl_IdleShow_A";
    ASSERT_TRUE(WaitForProperty(slot, "buttonLayer", "opacity", 1)) << "the button risen";
    // Each start drops the button below its place and lets it rise again; a start every three seconds gives
    // several chances to see it low.
    ASSERT_TRUE(m_run.WaitUntil([&] { return Number(Item(slot, "buttonLayer"), "opacity") < 0.9f; },
                                "the asset started again", std::chrono::seconds(30)));
    ASSERT_TRUE(WaitForProperty(slot, "buttonLayer", "opacity", 1)) << "the button risen again";
    const Json::Value tree = m_hook.Ask("tree");
    EXPECT_FALSE(TreeHasId(tree, "AssetControl_IdleShow_B"));
    EXPECT_EQ(Picture(ItemIn(tree, "SlideshowControl", slot)), "lunch-hero.png");
    EXPECT_EQ(ErrorsNaming("Trying to transition slides"), 0);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// ---- Slider ----

TEST_F(DriveThruControlsProgramTest, TheSliderTurnsOnceForTapsDuringASlideAndWrapsBothWays)
{
    PinDaypart("Lunch");
    SetDurations("DriveThruMenu", 600000);
    SetDurations("DriveThruShow", 600000);
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(m_xdo.WaitForWindow());
    ASSERT_TRUE(WaitForState("PreOrder"));
    // The previous entry waits on the left, the next on the right.
    ASSERT_TRUE(SliderSettlesOn("burger.png"));
    EXPECT_EQ(SliderSlotAt(-1080), "shake.png");
    EXPECT_EQ(SliderSlotAt(1080), "fries.png");
    // The arrows' layers take their share of the control's 1080 x 880.
    const std::vector<float> layer = Floats(Item("Slider", "rightNavBtnLayer")["frame"]);
    ASSERT_EQ(layer.size(), 4u);
    EXPECT_NEAR(layer[2], 0.10052083f * 1080, 0.5f);
    EXPECT_NEAR(layer[3], 0.3175925f * 880, 0.5f);

    // Two taps on the right arrow during one slide turn it once.
    const std::vector<float> right = Floats(Item("Slider", "rightNavBtnLayer")["window"]);
    ASSERT_EQ(right.size(), 4u);
    ASSERT_TRUE(m_xdo.Click(static_cast<int>(right[0] + right[2] / 2), static_cast<int>(right[1] + right[3] / 2), 1, 2,
                            std::chrono::milliseconds(150)));
    ASSERT_TRUE(WaitFor("Transitioning forward."));
    ASSERT_TRUE(SliderSettlesOn("fries.png"));
    EXPECT_EQ(SliderSlotAt(-1080), "burger.png");
    EXPECT_EQ(SliderSlotAt(1080), "shake.png");
    FramesAfter(3);
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(Count("Transitioning forward."), 1);
    // Back to the first, then left once more: the last entry.
    ASSERT_TRUE(ClickOn("Slider", "leftNavBtnLayer"));
    ASSERT_TRUE(SliderSettlesOn("burger.png"));
    ASSERT_TRUE(ClickOn("Slider", "leftNavBtnLayer"));
    ASSERT_TRUE(SliderSettlesOn("shake.png"));
    EXPECT_EQ(SliderSlotAt(-1080), "fries.png");
    EXPECT_EQ(SliderSlotAt(1080), "burger.png");
    // The slide is logged as it starts: the log may not have its line yet when the slide has settled.
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(Count("Transitioning backward."), 2);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// ---- Action button and learn-more modal ----

TEST_F(DriveThruControlsProgramTest, TheActionButtonOpensTheLearnMoreModalWhichEachWayOfClosingEnds)
{
    PinDaypart("Lunch");
    SetDurations("DriveThruMenu", 600000);
    SetDurations("DriveThruShow", 600000);
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(m_xdo.WaitForWindow());
    ASSERT_TRUE(WaitForState("PreOrder"));
    const std::string current = "SliderControl_MenuSlider_A";
    ASSERT_TRUE(WaitForButtonAtRest(current));
    EXPECT_TRUE(Shows("drivethru-preorder"));

    struct Close {
        const char* how;
        const char* id;
    };
    int opened = 0;
    for (const Close& close :
         { Close { "back button", "backButton" }, Close { "picture", "image" }, Close { "display time", nullptr } }) {
        SCOPED_TRACE(close.how);
        ASSERT_TRUE(WaitForProperty(current, "buttonLayer", "opacity", 1)) << "the button back in place";
        ASSERT_TRUE(ClickOn(current, "button"));
        ASSERT_TRUE(WaitFor("Modal LearnMoreModal opened", ++opened));
        ASSERT_TRUE(WaitForProperty("LearnMoreModalID", "backButtonLayer", "opacity", 1));
        if (close.id) {
            ASSERT_TRUE(ClickOn("LearnMoreModalID", close.id));
        } else {
            // Looked at while it waits out its display time: a slow look must not outlast a modal to be tapped.
            EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), "Our classic burger"));
            // The back button is opaque well before its entry ends: it still moves and grows until then.
            ASSERT_TRUE(m_run.WaitUntil([&] { return !AnimationRunning("LearnMoreModalID_Enter"); },
                                        "the modal's entry ended", std::chrono::seconds(20)));
            EXPECT_TRUE(Shows("drivethru-learn-more"));
        }
        ASSERT_TRUE(WaitFor("Modal LearnMoreModal closed (3)", opened));
        ASSERT_TRUE(
            m_run.WaitUntil([&] { return !TreeHasId(m_hook.Ask("tree"), "LearnMoreModalID"); }, "the modal gone"));
    }
    ASSERT_TRUE(WaitForProperty(current, "buttonLayer", "opacity", 1));
    // The report database holds each opening of the modal with its close.
    EXPECT_EQ(Rows("SELECT StreamIdentifier || '|' || json_extract(EndPayload, '$.CloseReason') FROM Traces "
                   "WHERE StreamType = 'Modal' AND StreamIdentifier = 'LearnMoreModal' ORDER BY rowid;",
                   3),
              (std::vector<std::string> { "LearnMoreModal|3", "LearnMoreModal|3", "LearnMoreModal|3" }));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    // The button's action has its stream, kept with the others when the stall stops; the experience reports no
    // action of its own on it, so it holds no trace.
    const Json::Value action = PersistedStream("Action", "LearnMoreBurger");
    EXPECT_EQ(action["Category"], 3) << action;
    EXPECT_TRUE(action["IsStreamActive"].asBool()) << action;
    EXPECT_FALSE(action["IsTraceOpen"].asBool()) << action;
}

// ---- Tabs ----

TEST_F(DriveThruControlsProgramTest, TheTabsFadeOnExpiryAndOnATapAndATapDuringAFadeIsOnlyLogged)
{
    PinDaypart("Lunch");
    EditJson(Sample("SuggestiveSellRules.json"),
             [](Json::Value& root) { root["Configuration"]["RuleDelayTimeSeconds"] = 600; });
    SetDurations("DriveThruOffers", 600000);
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            if (playlist["ID"] == "DriveThruOffers") {
                playlist["Assets"][0]["Duration"] = 2000;
            }
        }
    });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(m_xdo.WaitForWindow());
    ASSERT_TRUE(WaitForState("PreOrder"));
    m_store->Command(TicketUpdate("81", "ACTIVE", "4.00", "4.00"));
    ASSERT_TRUE(WaitForState("Ordering"));
    // Three tabs of a third of the 700 high control each, in a column 1.565217 x 1.02 times that wide.
    const float tab = 700.0f / 3;
    for (int index = 0; index < 3; ++index) {
        const std::vector<float> frame = Floats(Item("tabArea", std::to_string(index))["frame"]);
        ASSERT_EQ(frame.size(), 4u) << index;
        EXPECT_NEAR(frame[0], 0, 0.01f);
        EXPECT_NEAR(frame[1], 700 - (index + 1) * tab, 0.01f) << index;
        EXPECT_NEAR(frame[2], tab * 1.565217f * 1.02f, 0.01f);
        EXPECT_NEAR(frame[3], tab, 0.01f);
    }
    // The red edge marks the tab; once a fade has ended the display area holds the one offer, opaque.
    const auto showsOnly = [&](int index) {
        return m_run.WaitUntil(
            [&] {
                const Json::Value tree = m_hook.Ask("tree");
                const Json::Value tabs = ItemIn(tree, "TabbedControl", "tabArea");
                for (int i = 0; i < 3; ++i) {
                    const Json::Value* item = FindItem(tabs, std::to_string(i));
                    const Json::Value* edge = item ? FindItem(*item, "selectionIndicatorItem") : nullptr;
                    if (!edge || (*edge)["visible"].asBool() != (i == index)) {
                        return false;
                    }
                }
                int assets = 0;
                bool opaque = false;
                AnyItem(ItemIn(tree, "TabbedControl", "mainDisplayArea"), [&](const Json::Value& item) {
                    if (item["id"].asString() == "asset") {
                        ++assets;
                        opaque = Number(item, "opacity") > 0.99f;
                    }
                    return false;
                });
                return assets == 1 && opaque;
            },
            "the offer " + std::to_string(index) + " alone", std::chrono::seconds(20));
    };
    ASSERT_TRUE(showsOnly(1)) << "the fade on expiry";
    // Tab 2, then at once tab 0: the second tap finds the fade running.
    const std::vector<float> two = Floats(Item("tabArea", "2")["window"]);
    const std::vector<float> zero = Floats(Item("tabArea", "0")["window"]);
    ASSERT_EQ(two.size(), 4u);
    ASSERT_EQ(zero.size(), 4u);
    const auto middle = [](const std::vector<float>& r, int axis) {
        return std::to_string(static_cast<int>(r[axis] + r[axis + 2] / 2));
    };
    // The lines before the taps, the last fade's included.
    ASSERT_TRUE(CatchUpWithLog());
    const size_t settingBefore = Lines().size();
    ASSERT_TRUE(m_xdo.Run({ "mousemove", middle(two, 0), middle(two, 1), "click", "1", "mousemove", middle(zero, 0),
                            middle(zero, 1), "click", "1" }));
    ASSERT_TRUE(WaitFor("Not transitioning to requested tab. Already animating transition or there are no tabs to "
                        "transition to."));
    ASSERT_TRUE(showsOnly(2)) << "the fade to the tapped tab";
    // The entry after the tapped one is prepared behind it.
    std::string prepared;
    EXPECT_TRUE(m_run.WaitUntil(
        [&] {
            const std::vector<LogLine> lines = Lines();
            for (size_t i = settingBefore; i < lines.size(); ++i) {
                if (lines[i].message.rfind("Setting item ", 0) == 0) {
                    prepared = lines[i].message.substr(13);
                }
            }
            return prepared.find("coffee.png") != std::string::npos;
        },
        "the first offer prepared"))
        << prepared;
    EXPECT_TRUE(Shows("drivethru-tabs"));
    // The empty order's list says so in the campaign's words.
    EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), "Your order will show here"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(DriveThruControlsProgramTest, AtBreakfastTheEmptyTabsSayPlaylistEmptyAndTheTrayStaysHidden)
{
    PinDaypart("Breakfast");
    SetDurations("DriveThruMorning", 600000);
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(WaitForState("PreOrder"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return Item("TabbedControl", "PlaylistEmpty")["visible"].asBool(); },
                                "the empty playlist's panel"));
    const Json::Value tree = m_hook.Ask("tree");
    EXPECT_TRUE(AnyItem(ItemIn(tree, "TabbedControl", "PlaylistEmpty"), [](const Json::Value& item) {
        return item["properties"]["text"].asString().find("Playlist Empty") != std::string::npos;
    }));
    // The words fit their box on the 1080-wide screen: none is cut.
    const Json::Value panel = ItemIn(tree, "TabbedControl", "PlaylistEmpty");
    const Json::Value* title = FindItem(panel, "title");
    ASSERT_NE(title, nullptr);
    EXPECT_GT((*title)["text-width"].asFloat(), 0);
    EXPECT_LE((*title)["text-width"].asFloat(), Floats((*title)["frame"]).at(2));
    EXPECT_FALSE(TreeHasId(tree, "tabArea"));
    EXPECT_FALSE(ItemIn(tree, "TrayControl", "Item")["visible"].asBool());
    ASSERT_TRUE(WaitForButtonAtRest("AssetControl_IdleShow_A"));
    EXPECT_TRUE(Shows("drivethru-breakfast"));
    // The ordering phase shows the taskbar again.
    m_store->Command(TicketUpdate("82", "ACTIVE", "1.00", "1.00", "0.10"));
    ASSERT_TRUE(WaitForState("Ordering"));
    EXPECT_TRUE(m_run.WaitUntil([&] { return Item("TrayControl", "Item")["visible"].asBool(); }, "the tray shown"));
    EXPECT_TRUE(TrayReads("tax", "Tax $0.10"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// ---- Hotspots ----

class DriveThruHotspotProgramTest : public DriveThruControlsProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(DriveThruHotspotProgramTest, ATopCornerHeldTwoSecondsSwitchesToAdminAndAShorterHoldDoesNothing)
{
    PinDaypart("Lunch");
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(m_xdo.WaitForWindow());
    ASSERT_TRUE(WaitForState("PreOrder"));
    // The portrait screen's top corners.
    EXPECT_EQ(Hotspots("frame"), (std::vector<std::vector<float>> { { 0, 1670, 250, 250 }, { 830, 1670, 250, 250 } }));
    const std::vector<std::vector<float>> hotspots = Hotspots("window");
    ASSERT_EQ(hotspots.size(), 2u);
    const std::vector<float>& corner = hotspots[static_cast<size_t>(GetParam())];
    const int x = static_cast<int>(corner[0] + corner[2] / 2);
    const int y = static_cast<int>(corner[1] + corner[3] / 2);
    ASSERT_NO_FATAL_FAILURE(Hold(x, y, std::chrono::milliseconds(1500)));
    // A second's passes of the frame loop after the release: the hold's timer would have run out by then.
    FramesAfter(60);
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(Count("Setting AdminModule ACTIVE"), 0);
    EXPECT_TRUE(TreeHasId(m_hook.Ask("tree"), "SlideshowControl"));
    ASSERT_NO_FATAL_FAILURE(Hold(x, y, std::chrono::milliseconds(3000)));
    EXPECT_TRUE(WaitFor("Setting AdminModule ACTIVE"));
    EXPECT_TRUE(
        m_run.WaitUntil([&] { return !TreeHasId(m_hook.Ask("tree"), "SlideshowControl"); }, "the retail screen gone"));
}

INSTANTIATE_TEST_SUITE_P(Corners, DriveThruHotspotProgramTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "Left" : "Right");
                         });

// ---- Order list, total animation and tray ----

TEST_F(DriveThruControlsProgramTest, TheOrderListKeepsItsEndInViewTheTotalMovesItAndTheTrayFormatsTheMoney)
{
    PinDaypart("Lunch");
    SetDurations("DriveThruMenu", 600000);
    SetDurations("DriveThruShow", 600000);
    EditJson(Sample("Payment.json"),
             [](Json::Value& root) { root["Settings"]["DriveThruPreOverlayTimeSeconds"] = 30; });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(WaitForState("PreOrder"));
    // Before any receipt there is no amount, and no currency sign alone stands for one.
    EXPECT_TRUE(TrayReads("tax", ""));
    EXPECT_TRUE(TrayReads("total", ""));

    // More rows than the list's height holds.
    std::string entries;
    for (int row = 0; row < 14; ++row) {
        entries += (row ? "," : "") + Entry("1001", "Burger", "3.00");
    }
    m_store->Command(TicketUpdate("91", "ACTIVE", "42.00", "42.00", "1.234", entries));
    ASSERT_TRUE(WaitForState("Ordering"));
    EXPECT_TRUE(TrayReads("tax", "Tax $1.234"));
    EXPECT_TRUE(TrayReads("total", "Total $42.00"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return TreeHasId(m_hook.Ask("tree"), "Item13"); }, "the last row"));
    // The suggestion for the burger comes as a square or, without room, as a bar.
    EXPECT_TRUE(m_run.WaitUntil(
        [&] {
            const Json::Value tree = m_hook.Ask("tree");
            return TreeHasId(tree, "square") || TreeHasId(tree, "bar");
        },
        "the suggestion"));
    m_store->Command(TicketUpdate("91", "ACTIVE", "42.00", "42.00", "-1.234", entries));
    EXPECT_TRUE(TrayReads("tax", "Tax -$1.23"));

    // At the total the list starts moving down by its scroll.
    const float y0 = Number(Item("base", "OrderControl"), "y");
    ASSERT_FALSE(std::isnan(y0));
    m_store->Command(TicketUpdate("91", "TOTALED", "42.00", "42.00", "-1.234", entries));
    ASSERT_TRUE(WaitForState("OrderConfirmationAnimation"));
    float lowest = y0;
    bool animated = false;
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            animated = animated || m_hook.Ask("animation OrderControlTransition")["running"].asBool();
            lowest = std::min(lowest, Number(Item("base", "OrderControl"), "y"));
            return lowest < y0 - 1;
        },
        "the list moved down"));
    EXPECT_TRUE(animated);
    // A new order while it moves: the list empties and stands at its place at once.
    m_store->Command(TicketUpdate("91", "ACTIVE", "0.00", "0.00", "0.00"));
    ASSERT_TRUE(WaitForState("Ordering"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !TreeHasId(m_hook.Ask("tree"), "Item0"); }, "the list emptied"));
    EXPECT_FLOAT_EQ(Number(Item("base", "OrderControl"), "y"), y0);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The breakfast rule for the burrito names no drive-thru picture: its coffee is offered in the bar under the rows,
// and no empty square stands under the order.
TEST_F(DriveThruControlsProgramTest, ASuggestionWithoutADriveThruPictureShowsTheBarAndNoEmptyBox)
{
    PinDaypart("Breakfast");
    SetDurations("DriveThruMorning", 600000);
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(WaitForState("PreOrder"));
    m_store->Command(TicketUpdate("93", "ACTIVE", "4.31", "4.31", "0.32", Entry("2002", "Breakfast burrito", "3.99")));
    ASSERT_TRUE(WaitForState("Ordering"));
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const Json::Value tree = m_hook.Ask("tree");
            return TreeHasId(tree, "square") || TreeHasId(tree, "bar");
        },
        "the suggestion", std::chrono::seconds(30)));
    const Json::Value tree = m_hook.Ask("tree");
    EXPECT_FALSE(TreeHasId(tree, "square"));
    EXPECT_TRUE(TreeHasId(tree, "bar"));
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            return !AnimationRunning("OrderConfirmationListSuggestedSellBar") &&
                   !AnimationRunning("OrderConfirmationListSuggestiveSaleSquareIn");
        },
        "the suggestion at rest"));
    const std::vector<float> order = Floats(Item("base", "OrderControl")["window"]);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_TRUE(ShowsArea("drivethru-suggestion-bar", static_cast<int>(order[0]), static_cast<int>(order[1]),
                          static_cast<int>(order[2]), static_cast<int>(order[3])));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// An order the list holds without scrolling: its total has nothing to show, so the list stays where it stands
// and the total comes after the time before the overlay alone.
TEST_F(DriveThruControlsProgramTest, AnOrderTheListHoldsWithoutScrollingTotalsWithoutMovingIt)
{
    PinDaypart("Lunch");
    SetDurations("DriveThruMenu", 600000);
    SetDurations("DriveThruShow", 600000);
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    ASSERT_TRUE(WaitForState("PreOrder"));
    const std::string entries = Entry("1001", "Burger", "3.00") + "," + Entry("1002", "Fries", "2.00");
    m_store->Command(TicketUpdate("92", "ACTIVE", "5.00", "5.00", "0.40", entries));
    ASSERT_TRUE(WaitForState("Ordering"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return TreeHasId(m_hook.Ask("tree"), "Item1"); }, "the second row"));
    const float y0 = Number(Item("base", "OrderControl"), "y");
    ASSERT_FALSE(std::isnan(y0));
    m_store->Command(TicketUpdate("92", "TOTALED", "5.00", "5.00", "0.40", entries));
    bool animated = false;
    float lowest = y0;
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            animated = animated || m_hook.Ask("animation OrderControlTransition")["running"].asBool();
            lowest = std::min(lowest, Number(Item("base", "OrderControl"), "y"));
            const std::vector<std::string> moves = Transitions();
            return !moves.empty() && moves.back() == "OrderConfirmationAnimation -> Total";
        },
        "the total", std::chrono::seconds(40)));
    const std::vector<std::string> moves = Transitions();
    EXPECT_NE(std::find(moves.begin(), moves.end(), "Ordering -> OrderConfirmationAnimation"), moves.end());
    EXPECT_FALSE(animated);
    EXPECT_FLOAT_EQ(lowest, y0);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
