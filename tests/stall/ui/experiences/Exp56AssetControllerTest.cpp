// The asset controller alone and in the carousels: which media it shows, when they expire (broken ones too),
// how text boxes and the action button are scaled, and how the action button is given back.

#include "stall/ui/experiences/5.6/Controls/CarouselControls.h"

#include "Exp56ControlsFixture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace exp56_asset_controller_test {

namespace {

using namespace exp56_test;
using Exp56::AssetMediaMode;
using Exp56::CAssetController;

// Records the action presses its assets report.
class PressRecorder : public CBaseExperienceControl {
public:
    // Build, timer, show and hide do nothing here: the tests drive the asset controller directly
    // and need an owner only for its press callback.
    void Build() override {}
    void OnTimerElapsed() override {}
    void Show() override {}
    void Hide() override {}
    void OnActionPressed(const std::string& actionId, const CExperienceAsset&, const LKRect&) override
    {
        // Every report is kept in order, repeats included, so a test that compares the whole
        // vector notices a doubled press as well as a missing one.
        presses.push_back(actionId);
    }
    std::vector<std::string> presses;
};

// Holds one asset item at a time in m_item, which the fixture owns. MakeAsset overwrites that
// pointer without freeing it, so a test that calls it in a loop deletes the item and nulls the
// pointer after each case.
class Exp56AssetControllerTest : public Exp56ControlsFixture {
protected:
    void TearDown() override
    {
        // Frees what the test left behind, also when an ASSERT left a loop halfway. After a loop
        // that cleaned up itself the pointer is null and the delete does nothing.
        delete m_item;
        m_item = nullptr;
        Exp56ControlsFixture::TearDown();
    }

    // An attached "Asset" item of 800 x 600 whose "onAssetExpired" is counted.
    CAssetController* MakeAsset()
    {
        // The item is stored before the controller is checked, so TearDown frees it even when
        // nullptr is returned for a controller of another type.
        m_item = GetPackageManager().CreateItem("Asset");
        auto* controller = dynamic_cast<CAssetController*>(static_cast<Core::CLKItem*>(m_item)->GetController());
        if (!controller) {
            return nullptr;
        }
        // This frame is what pictures are stretched to: the scale test's 12.5 and 9.375 are 800 /
        // 64 and 600 / 64.
        m_item->SetFrame(LKRect(0, 0, 800, 600));
        // The id is also the prefix of the animation names: the last test looks for
        // "Test_PrimaryAsset_ButtonEnter".
        controller->SetItemId("Test_PrimaryAsset");
        controller->SetOwnerControl(&m_owner);
        Base()->AddChild("asset", m_item);
        m_item->SetEventHandler("onAssetExpired", LKEventDelegate::Bind(this, &Exp56AssetControllerTest::Expired));
        Serve();
        // Zeroed last, after the queue is served, so that nothing raised while setting up counts
        // as an expiry of the test's own asset.
        m_expired = 0;
        return controller;
    }

    void Expired(CLKBaseItem*, const LKEventArgument&) { ++m_expired; }

    // Seconds of the control's timer until the asset expired; 0 when it did not within the limit.
    int SecondsToExpiry(CAssetController& asset, int limit = 10)
    {
        // Each pass is one timer second. Serving comes before the count is read, so an expiry
        // still on its way is credited to the second that caused it. The count must be 0 on entry,
        // or the first pass returns 1 whatever the asset did.
        for (int second = 1; second <= limit; ++second) {
            asset.OnSecondElapsed();
            Serve();
            if (m_expired > 0) {
                return second;
            }
        }
        return 0;
    }

    static CExperienceAsset Asset(int type, const std::string& path, int32_t durationMs)
    {
        // The duration is stored in milliseconds while the controller is driven in whole seconds,
        // so 5500 is expected to take 6 calls.
        CExperienceAsset asset;
        asset.mediaValue = type;
        asset.mediaPath = path;
        asset.assetValue = durationMs;
        return asset;
    }

    static CAssetActionButton Button(const std::string& actionId, float x, float y)
    {
        CAssetActionButton button;
        button.x = x;
        button.y = y;
        button.width = 200;
        button.height = 80;
        button.text = "More";
        button.actionId = actionId;
        return button;
    }

    CLKBaseItem* m_item = nullptr;
    // A member outlives TearDown, so the owner pointer handed to the controller stays valid until
    // the item is deleted.
    PressRecorder m_owner;
    int m_expired = 0;
};

TEST_F(Exp56AssetControllerTest, MediaKindsDecideWhatShowsAndEveryAssetExpiresOnceAfterItsDuration)
{
    // The field seconds is the number of timer calls until expiry, and a null error means that
    // nothing may be logged.
    struct Case {
        int type;
        const char* path;
        int32_t durationMs;
        AssetMediaMode mode;
        int seconds;
        const char* error;
    };
    // Durations round up to whole seconds with a floor of one: 5500 gives 6, 2500 gives 3, and 0,
    // -300 and 1 all give 1. The upper-case path shows that the extension is matched without
    // regard to case. An empty path and a video that does not start show nothing, but are not
    // reported as errors either.
    const Case cases[] = {
        { 0, "Images/noImage.png", 0, AssetMediaMode::Image, 1, nullptr },
        { 0, "Images/noImage.png", -300, AssetMediaMode::Image, 1, nullptr },
        { 0, "Images/noImage.png", 1, AssetMediaMode::Image, 1, nullptr },
        { 0, "Images/noImage.png", 5000, AssetMediaMode::Image, 5, nullptr },
        { 0, "Images/noImage.png", 5500, AssetMediaMode::Image, 6, nullptr },
        { 0, "Images/NOIMAGE.PNG", 2000, AssetMediaMode::Image, 2, nullptr },
        // Nothing shows these, yet they give way after their duration, at least a second.
        { 0, ".png", 0, AssetMediaMode::None, 1,
          "Error | .png is set as a IMAGE in the campaign. Skipping this media item." },
        { 0, "Images/photo.jpg", 3000, AssetMediaMode::None, 3,
          "Error | Images/photo.jpg is set as a IMAGE in the campaign. Skipping this media item." },
        { 1, "Images/noImage.png", 2000, AssetMediaMode::None, 2,
          "Error | Images/noImage.png is set as a VIDEO in the campaign. Skipping this media item." },
        { 7, "Images/other.png", 1000, AssetMediaMode::None, 1,
          "Error | Images/other.png is set as a <INVALID> in the campaign. Skipping this media item." },
        { 1, "Videos/clip.mp4", 2500, AssetMediaMode::None, 3, nullptr },
        { 0, "", 1000, AssetMediaMode::None, 1, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " type " + std::to_string(c.type) + " " + std::to_string(c.durationMs));
        CAssetController* asset = MakeAsset();
        ASSERT_NE(asset, nullptr);
        // Called for its effect alone: what was logged during setup must not be among the errors
        // compared below.
        m_log.Messages();
        asset->SetAsset(Asset(c.type, c.path, c.durationMs));
        asset->ShowAsset();
        EXPECT_EQ(asset->GetMode(), c.mode);
        EXPECT_EQ(Errors(), c.error ? std::vector<std::string> { c.error } : std::vector<std::string>());
        EXPECT_EQ(SecondsToExpiry(*asset), c.seconds);
        // Expiry also empties the slot, so even a picture that was showing is back to None.
        EXPECT_EQ(asset->GetMode(), AssetMediaMode::None);
        // Once: nothing more comes of further seconds.
        for (int i = 0; i < 3; ++i) {
            asset->OnSecondElapsed();
        }
        Serve();
        EXPECT_EQ(m_expired, 1);
        // The next MakeAsset adds a child under the same name "asset" and overwrites m_item, so
        // this one has to go first.
        delete m_item;
        m_item = nullptr;
    }
}

TEST_F(Exp56AssetControllerTest, ABrokenEntryIsLoggedOncePerPathHoweverOftenItComesRound)
{
    CAssetController* asset = MakeAsset();
    ASSERT_NE(asset, nullptr);
    m_log.Messages();
    // The same controller goes through all rounds and the log is not read in between, so the
    // errors at the end cover all three. Each round must still expire on time: keeping quiet about
    // the path must not keep the entry on screen.
    for (int round = 0; round < 3; ++round) {
        asset->SetAsset(Asset(0, "Images/photo.jpg", 1000));
        asset->ShowAsset();
        EXPECT_EQ(SecondsToExpiry(*asset), 1);
        // Without this the next SecondsToExpiry would see the old count and return 1 even if the
        // asset never expired again.
        m_expired = 0;
    }
    EXPECT_EQ(Errors().size(), 1u);
}

// A reused slot whose new media cannot show must not go on showing the media of the asset before it.
TEST_F(Exp56AssetControllerTest, MediaThatCannotShowLeavesNothingOfTheMediaBefore)
{
    // Four ways to fail: an image with an unaccepted extension, a picture declared as video, no
    // path at all, and a video that does not start.
    const CExperienceAsset failures[] = {
        Asset(0, "Images/photo.jpg", 2000),
        Asset(1, "Images/noImage.png", 2000),
        Asset(0, "", 2000),
        Asset(1, "Videos/missing.mp4", 2000),
    };
    for (const CExperienceAsset& failure : failures) {
        SCOPED_TRACE(failure.mediaPath + " type " + std::to_string(failure.mediaValue));
        CAssetController* asset = MakeAsset();
        ASSERT_NE(asset, nullptr);
        asset->SetAsset(Asset(0, "Images/noImage.png", 2000));
        asset->ShowAsset();
        CLKBaseItem* area = m_item->FindItem("mediaArea");
        ASSERT_NE(area, nullptr);
        // Proves that the first picture was really there. Otherwise the null checks below would
        // also pass on a slot that never showed anything.
        ASSERT_NE(area->FindItem("imageLayer.BackgroundImage"), nullptr);
        asset->SetAsset(failure);
        asset->ShowAsset();
        EXPECT_EQ(area->FindItem("imageLayer"), nullptr) << "the picture before is gone";
        EXPECT_EQ(asset->GetImageLayer(), nullptr);
        EXPECT_EQ(asset->GetVideoItem(), nullptr);
        EXPECT_EQ(SecondsToExpiry(*asset), 2) << "and it still gives way after its duration";
        delete m_item;
        m_item = nullptr;
    }
}

TEST_F(Exp56AssetControllerTest, ImagesSwapTheirLayerAndOpacityReachesOnlyTheCurrentMedia)
{
    CAssetController* asset = MakeAsset();
    ASSERT_NE(asset, nullptr);
    asset->SetAsset(Asset(0, "Images/noImage.png", 1000));
    asset->ShowAsset();
    CLKBaseItem* layer = asset->GetImageLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(m_item->FindItem("mediaArea.imageLayer.BackgroundImage") != nullptr, true);
    asset->SetAsset(Asset(0, "Images/still_here_clock.png", 1000));
    asset->ShowAsset();
    ASSERT_NE(asset->GetImageLayer(), nullptr);
    // One child means that the old layer was removed and not merely covered by the new one.
    EXPECT_EQ(m_item->FindItem("mediaArea")->GetChildCount(), 1);
    // Set on the outer item and read back from the image layer, so the value must have been passed
    // down by the controller.
    m_item->SetProperty<float>("opacity", 0.25f);
    float opacity = 0;
    asset->GetImageLayer()->GetProperty("opacity", opacity);
    EXPECT_FLOAT_EQ(opacity, 0.25f);
    // A video that cannot start shows nothing, not the picture before it.
    asset->SetAsset(Asset(1, "Videos/clip.mp4", 1000));
    asset->ShowAsset();
    EXPECT_EQ(asset->GetImageLayer(), nullptr);
    EXPECT_EQ(m_item->FindItem("mediaArea")->GetChildCount(), 0);
    EXPECT_EQ(asset->GetVideoSession(), nullptr);
}

TEST_F(Exp56AssetControllerTest, TextsAndTheButtonOfMediaOfUnknownSizeAreDrawnAsDesigned)
{
    struct Case {
        const char* before;
        const char* path;
        float scaleX;
        float scaleY;
    };
    // noImage.png is 64 x 64: 800 x 600 stretches it by 12.5 and 9.375. Media that cannot show has no size,
    // whatever the slot showed before it.
    for (const Case& c :
         { Case { "", "Images/missing.png", 1.0f, 1.0f }, Case { "", "Images/noImage.png", 12.5f, 9.375f },
           Case { "Images/noImage.png", "Images/missing.png", 1.0f, 1.0f },
           Case { "Images/noImage.png", "Images/photo.jpg", 1.0f, 1.0f },
           Case { "Images/noImage.png", "", 1.0f, 1.0f } }) {
        SCOPED_TRACE(std::string(c.before) + " then " + c.path);
        CAssetController* asset = MakeAsset();
        ASSERT_NE(asset, nullptr);
        // An empty "before" leaves the slot fresh. Otherwise a picture of known size is shown
        // first, whose scale must not carry over.
        if (*c.before) {
            asset->SetAsset(Asset(0, c.before, 5000));
            asset->ShowAsset();
        }
        CExperienceAsset record = Asset(0, c.path, 5000);
        CAssetTextBox box;
        box.SetPosition(10, 20);
        box.SetSize(40, 16);
        box.SetText("Fresh");
        record.textBoxes.push_back(box);
        record.actionButtons.push_back(Button("Act", 8, 4));
        asset->SetAsset(record);
        asset->ShowAsset();
        EXPECT_FLOAT_EQ(asset->GetScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(asset->GetScaleY(), c.scaleY);
        ASSERT_NE(asset->GetTextOverlay(), nullptr);
        ASSERT_EQ(asset->GetTextOverlay()->GetChildCount(), 1);
        const LKRect layer = asset->GetTextOverlay()->GetChildAt(0)->GetFrame();
        // Position and size are scaled, then widened by 5 on each side without scaling. For
        // noImage.png that gives x 125 - 5 = 120, y 187.5 - 5 = 182.5, width 500 + 10 = 510 and
        // height 150 + 10 = 160; at scale 1 it is 5, 15, 50 and 26.
        EXPECT_EQ(layer, LKRect(10 * c.scaleX - 5, 20 * c.scaleY - 5, 40 * c.scaleX + 10, 16 * c.scaleY + 10));
        ASSERT_NE(asset->GetButtonLayer(), nullptr);
        const LKRect button = asset->GetButtonLayer()->GetFrame();
        // Dividing by a media size of zero would give infinity or NaN, which this catches under
        // its own message.
        EXPECT_TRUE(std::isfinite(button.x) && std::isfinite(button.y));
        // The 1000 is taken off after scaling: y is 4 - 1000 = -996 at scale 1 and 37.5 - 1000 =
        // -962.5 for noImage.png.
        EXPECT_EQ(button, LKRect(8 * c.scaleX, 4 * c.scaleY - 1000, 200 * c.scaleX, 80 * c.scaleY));
        delete m_item;
        m_item = nullptr;
    }
}

TEST_F(Exp56AssetControllerTest, OnlyTheDrawnButtonsActionGivesItBack)
{
    CAssetController* asset = MakeAsset();
    ASSERT_NE(asset, nullptr);
    CExperienceAsset record = Asset(0, "Images/noImage.png", 5000);
    record.actionButtons.push_back(Button("First", 1, 1));
    // Only the first button is drawn, as the child count below shows. The second supplies an
    // action id that belongs to the asset but not to the drawn button.
    record.actionButtons.push_back(Button("Second", 20, 20));
    asset->SetAsset(record);
    asset->ShowAsset();
    ASSERT_NE(asset->GetButton(), nullptr);
    EXPECT_EQ(asset->GetButtonLayer()->GetChildCount(), 1);
    // Looks the button up at each press instead of keeping a pointer, since the asset is set and
    // shown again between presses.
    const auto press = [&] { asset->GetButton()->FireEvent("onClicked"); };
    press();
    press();
    // Two presses, one report: the first makes the action active, and the button stays silent
    // until it is given back.
    EXPECT_EQ(m_owner.presses, (std::vector<std::string> { "First" }));
    EXPECT_TRUE(asset->IsActionActive());
    // While the action is open a new asset waits for the next show.
    asset->SetAsset(Asset(0, "Images/still_here_clock.png", 5000));
    asset->ShowAsset();
    EXPECT_TRUE(asset->GetImageLayer()->FindItem("BackgroundImage") != nullptr);
    asset->SetAsset(record);
    // Event name and action id must both match. This call has the right name with the wrong id,
    // the next one the right id with the wrong name, and neither may release the button.
    asset->OnActionClosed("ActionClosed", "Second");
    asset->OnActionClosed("Closed", "First");
    EXPECT_TRUE(asset->IsActionActive());
    asset->OnActionClosed("ActionClosed", "First");
    EXPECT_FALSE(asset->IsActionActive());
    EXPECT_TRUE(CLKAnimationManager::Get().FindAnimation("Test_PrimaryAsset_ButtonEnter") != nullptr);
    // The button must really work again, not just be drawn: the second "First" can only come from
    // this press.
    press();
    EXPECT_EQ(m_owner.presses, (std::vector<std::string> { "First", "First" }));
}

}  // namespace

}  // namespace exp56_asset_controller_test
