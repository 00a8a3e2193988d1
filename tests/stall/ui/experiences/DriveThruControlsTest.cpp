// The DriveThru controls on the driver's window: the layout builder's controls, the carousels' turns, the
// learn-more modal opened from an asset and closed back into the driver, the order control's "Total", the tray's
// money texts and the hotspots; the failures that must not leave a control waiting; and a long run that must
// leave the item and texture counts where they started.

#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"

#include "data/marketing/MarketingRecords.h"
#include "data/volm4/Receipt.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "stall/ui/packages/ExpDriveThruControllers.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/experiences/DriveThru/Controls/CarouselControls.h"
#include "stall/ui/experiences/DriveThru/Controls/OrderControls.h"
#include "stall/ui/experiences/DriveThru/Controls/TrayControl.h"
#include "stall/ui/experiences/MediaExpiry.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"
#include "utilities/video_playback/VideoDecoderManager.h"

#include "Exp56Fixture.h"
#include "DriveThruWindowFixture.h"
#include "MeasuredText.h"
#include "OrderConfirmationList/OrderListFixture.h"
#include "support/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using Exp56::AssetMediaMode;
using Exp56::LearnMoreModalState;
using Exp56::TabbedControlState;

// The fake clock in seconds. It is shared by the whole binary, so SetUp puts it back to 1000
// before each test. It moves only when a test increments it, and only the long run does that.
int64_t g_seconds = 0;
// A plain function without captures, because the driver is given its address as its source of
// time.
int64_t FakeSeconds() { return g_seconds; }

// Gives each test a current DriveThru driver with known media, copy and one action. A control can
// be tested in two ways: Start builds it through the driver and Find fetches it, or Make builds it
// alone and the test turns its timer by hand with Second.
class DriveThruControlsTest : public DriveThruWindowFixture {
protected:
    void SetUp() override
    {
        g_seconds = 1000;
        DriveThruWindowFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would go on with a mode or window that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        // The record of failed media is not held by any control made here. Resetting it keeps the
        // error lists that tests compare independent of the tests that ran earlier.
        ExperienceMedia::ResetFailures();
        CRetailUIMode::ContentTables tables;
        // The last argument is 0 for the pictures and 1 for the clips. Each entry stands for one
        // case: a picture that loads, one that no package has, one that reports a type error, and
        // clips that never yield a frame.
        AddMedia(tables, "Picture", "Images/noImage.png", 0);
        AddMedia(tables, "Missing", "Images/missing.png", 0);
        AddMedia(tables, "Jpeg", "Images/photo.jpg", 0);
        AddMedia(tables, "Clip", "Videos/clip.mp4", 1);
        AddMedia(tables, "Unreadable", "Videos/unreadable.mp4", 1);
        // The words around the amount come from this copy and the tray replaces the placeholder,
        // so a tax shown as $1.234 reads "Tax $1.234".
        tables.copy["Tray_TaxText"] = exp56_test::CopyEntry("Tray_TaxText", "Tax @(TaxAmount)");
        tables.copy["Tray_TotalText"] = exp56_test::CopyEntry("Tray_TotalText", "Total @(TotalAmount)");
        // The one action all buttons of Entry lead to. Its 2000 ms duration is what the modal test
        // waits out when nothing is tapped, and its media gives the modal its "base.image" item.
        CActionDefinition learn;
        learn.ID = "Learn";
        learn.Type = static_cast<int32_t>(CampaignActionType::Modal);
        learn.MediaID = "Picture";
        learn.Duration = 2000;
        learn.TextOverlays.resize(1);
        tables.actions["Learn"] = learn;
        // The tables are moved into the mode, so every entry has to be added above this line.
        Mode()->SetContentTables(std::move(tables));
        m_driver = std::make_unique<CExperienceDriver_DriveThru>(&FakeSeconds);
        m_driver->Init(Mode(), m_window.get(), "DriveThru");
        // Controls reach the driver through the mode's current driver, not through a pointer
        // passed to them. Until this call an action press or a refresh would not find this driver.
        MakeDriverCurrent();
    }

    // Makes a playlist entry. The thumbnail is always the loadable picture, even when the main
    // media is missing or unreadable, so a tab's thumbnail does not depend on the case under test.
    static CExperiencePlaylistItem Entry(const std::string& mediaId, int32_t durationMs, bool button = false)
    {
        CExperiencePlaylistItem entry;
        entry.MediaID = mediaId;
        entry.Duration = durationMs;
        entry.ThumbnailMediaID = "Picture";
        if (button) {
            entry.Button.Valid = true;
            entry.Button.ActionID = "Learn";
            entry.Button.Left = 10;
            entry.Button.Bottom = 10;
            entry.Button.Width = 200;
            entry.Button.Height = 80;
        }
        return entry;
    }

    // Makes a control definition as a campaign would hold it. The layout test shows the type
    // numbers in use: 0 slideshow, 1 order, 2 tabbed, 3 slider. The default frame starts at a
    // bottom of 160, just above the tray, which is 160 high.
    static CControlDefinition Control(int type, const std::string& id, std::vector<CExperiencePlaylistItem> assets,
                                      const LKRect& frame = LKRect(0, 160, 1080, 900))
    {
        CControlDefinition control;
        control.Control = type;
        control.ControlID = id;
        control.Left = static_cast<int32_t>(frame.x);
        control.Bottom = static_cast<int32_t>(frame.y);
        control.Width = static_cast<int32_t>(frame.width);
        control.Height = static_cast<int32_t>(frame.height);
        // The name must be chosen before the assets are moved away on the next line. Without
        // assets it stays blank, which is why the expected errors read "playlist  is empty" with
        // two spaces.
        control.PlaylistName = assets.empty() ? "" : id + "List";
        control.Assets = std::move(assets);
        return control;
    }

    // The DriveThru template's two phases; the order phase shows no taskbar.
    void Start(std::vector<CControlDefinition> preOrder)
    {
        // Both phases must be in the record, since the driver makes a screen for each: phase 1 is
        // found as "PreOrder" and phase 2 as "Ordering". Only phase 1 receives controls and a
        // visible taskbar.
        StandardMarketingRecord record;
        for (int phase : { 1, 2 }) {
            record.Phases[phase].Phase = phase;
        }
        record.Phases[1].TaskbarVisible = true;
        record.Phases[1].Controls = std::move(preOrder);
        record.PaymentSettings.DriveThruPreOverlayTimeSeconds = 10;
        record.PaymentSettings.DriveThruTotalTimeoutSeconds = 30;
        m_driver->Configure(&record);
        m_driver->Start();
        // Starting may post messages to the window, so they are handled here and the caller sees
        // the screen in its settled state.
        Serve();
    }

    // Returns null when the screen is unknown, the name is absent or the control is of another
    // type. Asking for CBaseExperienceControl therefore tests whether anything at all has that
    // name.
    template <typename Control>
    Control* Find(const std::string& name, const char* screen = "PreOrder") const
    {
        CBaseExperienceScreen* found = m_driver->FindScreen(screen);
        return found ? dynamic_cast<Control*>(found->FindControl(name)) : nullptr;
    }

    // Builds a control that belongs to no screen. The caller owns it and has to call its Show,
    // Hide and timer itself. Name, frame and playlist are set before Build, which lays the control
    // out from them.
    template <typename Control>
    std::unique_ptr<Control> Make(const std::string& name, const LKRect& frame,
                                  const std::vector<CExperiencePlaylistItem>& playlist)
    {
        auto control = std::make_unique<Control>();
        control->SetName(name);
        control->SetFrame(frame);
        // An empty list leaves SetPlaylist uncalled, which gives the order, tray and hotspot
        // controls no playlist and puts the tabbed control in its empty state.
        if (!playlist.empty()) {
            control->SetPlaylist("List", playlist);
        }
        control->Build();
        return control;
    }

    // Events posted to the window take effect only when its messages are pumped, so a press or a
    // timer second is followed by this before its result is checked.
    void Serve() { m_window->PumpMessages(); }

    // One second of the screen's timer, then the posted events.
    void Second(CBaseExperienceControl& control)
    {
        control.OnTimerElapsed();
        Serve();
    }

    // Runs the animations and UI timers for that long, in small steps.
    void Run(float seconds)
    {
        // Messages are served after every step, so what one step posts is handled before the next
        // begins. The sum of 0.05 steps is inexact and may add a step, so callers allow a margin.
        // It does not call a control's OnTimerElapsed itself; use Second to count an asset down.
        for (float done = 0; done < seconds; done += 0.05f) {
            CLKAnimationManager::Get().Tick(0.05f);
            m_manager.TickTimers(0.05f);
            Serve();
        }
    }

    // The modal is looked up by name in the window's item graph each time, because it comes and
    // goes with the action. Null means that none is open.
    CLKBaseItem* ModalRoot() const { return m_window->GetItemGraph().FindChild("LearnMoreModalID"); }

    // Null passes through both casts, so this is null when there is no modal as well as when the
    // item has some other controller.
    ExpDriveThru::CLearnMoreController* Modal() const
    {
        auto* item = dynamic_cast<Core::CLKItem*>(ModalRoot());
        return item ? dynamic_cast<ExpDriveThru::CLearnMoreController*>(item->GetController()) : nullptr;
    }

    // A missing slot gives a text that matches no media path, so a comparison fails with a
    // readable message instead of a crash.
    static std::string Path(Exp56::CAssetController* slot) { return slot ? slot->GetAsset().mediaPath : "<none>"; }
};

// Counts the item and everything below it, with 0 for null. An item with two childless children
// gives 3. The long run uses it to see whether any item was left in the window.
int CountTree(const CLKBaseItem* item)
{
    int count = item ? 1 : 0;
    for (int i = 0; item && i < item->GetChildCount(); ++i) {
        count += CountTree(item->GetChildAt(i));
    }
    return count;
}

// ---- Package and layout ----

TEST_F(DriveThruControlsTest, ThePackageBindsTheDriveThruControllersToItsTypes)
{
    struct Case {
        const char* type;
        // The lambdas below capture nothing, so each converts to this plain function pointer. The
        // dynamic_cast inside checks the controller's actual class, not just that there is one.
        bool (*matches)(Core::CLKItemController*);
    };
    const Case cases[] = {
        { "Asset", [](auto* c) { return dynamic_cast<ExpDriveThru::CAssetController*>(c) != nullptr; } },
        { "Tab", [](auto* c) { return dynamic_cast<ExpDriveThru::CTabController*>(c) != nullptr; } },
        { "LearnMoreModal", [](auto* c) { return dynamic_cast<ExpDriveThru::CLearnMoreController*>(c) != nullptr; } },
        { "Slider", [](auto* c) { return dynamic_cast<ExpDriveThru::CSliderController*>(c) != nullptr; } },
        { "OrderConfirmationList",
          [](auto* c) { return dynamic_cast<ExpDriveThru::COrderConfirmationListController*>(c) != nullptr; } },
    };
    for (const Case& c : cases) {
        std::unique_ptr<CLKBaseItem> item(GetPackageManager().CreateItem(c.type));
        auto* laidOut = dynamic_cast<Core::CLKItem*>(item.get());
        // This has to end the test when it fails, because the next line reads the controller
        // through the pointer.
        ASSERT_NE(laidOut, nullptr) << c.type;
        EXPECT_TRUE(c.matches(laidOut->GetController())) << c.type;
    }
}

TEST_F(DriveThruControlsTest, TheLayoutBuilderMakesEachTypesControlAndSkipsWhatItCannotMake)
{
    // Seven definitions of which four can be made. Slideshow and slider need a playlist, while the
    // order and tabbed controls are made without one. Type 7 is unknown and must not stop the
    // others from being built.
    Start({ Control(0, "Show", { Entry("Picture", 3000) }), Control(1, "Order", {}), Control(2, "Tabs", {}),
            Control(3, "Slide", { Entry("Picture", 3000) }), Control(0, "EmptyShow", {}), Control(3, "EmptySlide", {}),
            Control(7, "Odd", {}) });
    EXPECT_NE(Find<ExpDriveThru::CSlideshowControl>("Show"), nullptr);
    EXPECT_NE(Find<ExpDriveThru::COrderControl>("Order"), nullptr);
    ASSERT_NE(Find<ExpDriveThru::CTabbedControl>("Tabs"), nullptr) << "made with an empty playlist too";
    EXPECT_EQ(Find<ExpDriveThru::CTabbedControl>("Tabs")->GetState(), TabbedControlState::Empty);
    EXPECT_NE(Find<ExpDriveThru::CSliderControl>("Slide"), nullptr);
    EXPECT_EQ(Find<CBaseExperienceControl>("EmptyShow"), nullptr);
    EXPECT_EQ(Find<CBaseExperienceControl>("EmptySlide"), nullptr);
    EXPECT_EQ(Find<CBaseExperienceControl>("Odd"), nullptr);
    // The whole list is compared, so the order matters and nothing else may be reported. In
    // particular the empty tabbed control logs no error.
    EXPECT_EQ(Errors(), (std::vector<std::string> { "Error | Not creating Slideshow control since playlist  is empty",
                                                    "Error | Not creating Slider control since playlist  is empty",
                                                    "Error | Unknown control type 7, skipping control" }));
    EXPECT_EQ(Find<CBaseExperienceControl>("Slide")->GetFrame(), LKRect(0, 160, 1080, 900));
    // The tray and hotspots appear in no definition, yet both screens must have them. The tray's
    // flag follows the phase's taskbar setting, so it is true for "PreOrder" and false for
    // "Ordering".
    for (const auto& [screen, taskbar] : { std::pair { "PreOrder", true }, std::pair { "Ordering", false } }) {
        auto* tray = Find<ExpDriveThru::CTrayControl>("Tray", screen);
        ASSERT_NE(tray, nullptr) << screen;
        EXPECT_EQ(tray->GetFlag(), taskbar) << screen;
        EXPECT_EQ(tray->GetFrame(), LKRect(0, 0, 1080, 160));
        ASSERT_NE(Find<ExpDriveThru::CHotspotControl>("LeftHotspot", screen), nullptr);
        EXPECT_EQ(Find<CBaseExperienceControl>("LeftHotspot", screen)->GetFrame(), LKRect(0, 830, 250, 250));
        // The right hotspot ends at 1670 + 250 = 1920 and the top of both is at 830 + 250 = 1080,
        // so they sit in the two upper corners of a 1920 by 1080 screen.
        EXPECT_EQ(Find<CBaseExperienceControl>("RightHotspot", screen)->GetFrame(), LKRect(1670, 830, 250, 250));
    }
    // The shown screen put its controls under the base.
    const std::vector<std::string> shown = BaseChildren();
    // These are the names the items carry under the base, which differ from the control IDs: the
    // control "Show" appears here as "SlideshowControl".
    for (const char* id : { "SlideshowControl", "OrderControl", "TabbedControl", "Slider", "TrayControl" }) {
        EXPECT_NE(std::find(shown.begin(), shown.end(), id), shown.end()) << id;
    }
}

// ---- Asset ----

// Keeps the action presses its asset reports.
class PressRecorder : public CBaseExperienceControl {
public:
    void Build() override {}
    void OnTimerElapsed() override {}
    void Show() override {}
    void Hide() override {}
    // Keeps only the action's ID, in order of arrival, so that a repeated report would show up as
    // a second entry.
    void OnActionPressed(const std::string& actionId, const CExperienceAsset&, const LKRect&) override
    {
        presses.push_back(actionId);
    }
    std::vector<std::string> presses;
};

TEST_F(DriveThruControlsTest, OfTwoActionButtonsTheFirstIsShownPressedOnceAndGivenBackByItsAction)
{
    std::unique_ptr<CLKBaseItem> item(GetPackageManager().CreateItem("Asset"));
    // The unchecked cast to CLKItem relies on the package making such an item for "Asset". The
    // dynamic_cast then yields null for any other controller, which the assertion below catches.
    auto* asset =
        dynamic_cast<ExpDriveThru::CAssetController*>(static_cast<Core::CLKItem*>(item.get())->GetController());
    ASSERT_NE(asset, nullptr);
    PressRecorder owner;
    item->SetFrame(LKRect(0, 0, 800, 600));
    asset->SetItemId("Solo");
    // The asset reports presses to its owner control, so the recorder has to be set before a
    // button is pressed.
    asset->SetOwnerControl(&owner);
    CExperienceAsset shown;
    shown.mediaPath = "Images/noImage.png";
    shown.assetValue = 5000;
    for (const char* id : { "First", "Second" }) {
        CAssetActionButton button;
        button.actionId = id;
        button.width = 100;
        button.height = 40;
        shown.actionButtons.push_back(button);
    }
    asset->SetAsset(shown);
    // The base is given a raw pointer while the unique_ptr above still owns the item, so the test
    // has to take the child out again before it ends.
    Base()->AddChild("asset", item.get());
    ASSERT_NE(asset->GetButton(), nullptr);
    asset->GetButton()->FireEvent("onClicked");
    // The first press made the action active, and this one must not be reported while it is.
    // Otherwise one impatient customer would open the action twice.
    asset->GetButton()->FireEvent("onClicked");
    EXPECT_EQ(owner.presses, std::vector<std::string> { "First" }) << "a second press while open does nothing";
    // The close event carries the action's ID. Closing "Second" must leave the asset active, since
    // it was "First" that it opened. Only the matching ID on the later call releases it.
    asset->OnActionClosed("ActionClosed", "Second");
    EXPECT_TRUE(asset->IsActionActive());
    asset->OnActionClosed("ActionClosed", "First");
    EXPECT_FALSE(asset->IsActionActive());
    // Removed before the unique_ptr destroys the item, so the base does not keep a pointer to a
    // deleted child.
    Base()->RemoveChild(item.get());
}

// ---- Carousels ----

TEST_F(DriveThruControlsTest, ASlideshowCutsInOrderAndGivesABrokenEntryItsDurationAndOneError)
{
    auto show = Make<ExpDriveThru::CSlideshowControl>(
        "Show", LKRect(0, 0, 1080, 900), { Entry("Picture", 3000), Entry("Jpeg", 0), Entry("Clip", 2000) });
    show->Show();
    std::vector<std::pair<std::string, int>> seen { { Path(show->GetCurrentSlide()), 0 } };
    // The slide is sampled after each second and only changes are noted, so each pair holds a path
    // and the second it first appeared. One round takes 3 + 1 + 2 = 6 seconds, and 12 seconds
    // cover two rounds and the return to the first entry.
    for (int second = 1; second <= 12; ++second) {
        Second(*show);
        if (Path(show->GetCurrentSlide()) != seen.back().first) {
            seen.emplace_back(Path(show->GetCurrentSlide()), second);
        }
        EXPECT_FALSE(show->GetBufferSlide()->GetItem()->IsVisible()) << "the next one waits hidden";
    }
    // A picture after its 3 s, the mistyped one after at least a second, the unplayable clip after its 2 s.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>> { { "Images/noImage.png", 0 },
                                                                { "Images/photo.jpg", 3 },
                                                                { "Videos/clip.mp4", 4 },
                                                                { "Images/noImage.png", 6 },
                                                                { "Images/photo.jpg", 9 },
                                                                { "Videos/clip.mp4", 10 },
                                                                { "Images/noImage.png", 12 } }));
    // The mistyped picture comes round twice in these 12 seconds and is reported once. The clip
    // that shows nothing adds no error of its own.
    EXPECT_EQ(Errors(), (std::vector<std::string> {
                            "Error | Images/photo.jpg is set as a IMAGE in the campaign. Skipping this media item." }))
        << "named once however often it comes round";
    show->Hide();
}

TEST_F(DriveThruControlsTest, AClipWhoseDecodeEndsWithoutAFrameShowsNothingAndGivesWayAfterItsDuration)
{
    // A file the package has but no decoder can read; without the decoder thread's queues every decode ends at once,
    // without a frame, as such a file's does.
    testing_support::TempDir folder;
    folder.Write("Videos/unreadable.mp4", std::string(4096, 'x'));
    auto* package = new CLKGenericPackage;
    package->SetRootFolder(folder.Str());
    // The package was made with new and is handed to the manager as a raw pointer; nothing in this
    // test deletes it. Pushing it next lets its files be found by name.
    GetPackageManager().LoadPackage("TestClips", package);
    GetPackageManager().PushPackage("TestClips");
    CVideoDecoderManager videos;
    // The global points at a local object. The inner block makes sure the slideshow is destroyed
    // while the manager still exists, and the pointer is cleared after that block and before the
    // manager goes.
    g_pVideoDecoderManager = &videos;
    {
        auto show = Make<ExpDriveThru::CSlideshowControl>("Show", LKRect(0, 0, 1080, 900),
                                                          { Entry("Picture", 3000), Entry("Unreadable", 2000) });
        show->Show();
        std::vector<std::pair<std::string, int>> seen { { Path(show->GetCurrentSlide()), 0 } };
        // The picture keeps its 3 s and the clip its 2 s, so changes are expected at seconds 3 and
        // 5. A clip without a frame must neither stay for good nor be skipped early.
        for (int second = 1; second <= 6; ++second) {
            Second(*show);
            if (Path(show->GetCurrentSlide()) != seen.back().first) {
                seen.emplace_back(Path(show->GetCurrentSlide()), second);
            }
            if (Path(show->GetCurrentSlide()) == "Videos/unreadable.mp4") {
                // Checked in every second that the clip is current, so a picture or a video item
                // that appears late would be caught too.
                EXPECT_EQ(show->GetCurrentSlide()->GetVideoItem(), nullptr) << second;
                EXPECT_EQ(show->GetCurrentSlide()->GetImageLayer(), nullptr) << "nothing shown in its place";
            }
        }
        EXPECT_EQ(seen,
                  (std::vector<std::pair<std::string, int>> {
                      { "Images/noImage.png", 0 }, { "Videos/unreadable.mp4", 3 }, { "Images/noImage.png", 5 } }));
        show->Hide();
    }
    g_pVideoDecoderManager = nullptr;
}

// A slot comes round again to a clip no decoder can read: the picture it held before does not stay.
TEST_F(DriveThruControlsTest, AFramelessClipInAReusedSlotShowsNothingOfThePictureBefore)
{
    testing_support::TempDir folder;
    folder.Write("Videos/unreadable.mp4", std::string(4096, 'x'));
    auto* package = new CLKGenericPackage;
    package->SetRootFolder(folder.Str());
    GetPackageManager().LoadPackage("TestClips", package);
    GetPackageManager().PushPackage("TestClips");
    CVideoDecoderManager videos;
    g_pVideoDecoderManager = &videos;
    {
        // Three entries share two slots. The first slot shows entry 0, the second shows entry 1,
        // and the first is then reloaded with entry 2. With two pictures of 1 s each, the clip
        // comes to the front in the first slot at second 2.
        auto show = Make<ExpDriveThru::CSlideshowControl>(
            "Show", LKRect(0, 0, 1080, 900),
            { Entry("Picture", 1000), Entry("Picture", 1000), Entry("Unreadable", 2000) });
        show->Show();
        // Slot "A" shows the picture, then waits hidden for the clip and comes to the front with it.
        Exp56::CAssetController* reused = show->GetCurrentSlide();
        bool checked = false;
        for (int second = 1; second <= 3 && !checked; ++second) {
            Second(*show);
            if (show->GetCurrentSlide() == reused && Path(reused) == "Videos/unreadable.mp4") {
                EXPECT_EQ(reused->GetImageLayer(), nullptr) << "the picture before is gone";
                // The item tree is searched as well as the controller asked, because a layer the
                // controller has forgotten could still be drawn.
                EXPECT_EQ(reused->GetItem()->FindItem("mediaArea.imageLayer"), nullptr);
                EXPECT_EQ(reused->GetVideoItem(), nullptr);
                checked = true;
            }
        }
        // Without this the test would pass with no check made if the slot never came round to the
        // clip.
        EXPECT_TRUE(checked) << "the reused slot came round to the clip";
        show->Hide();
    }
    g_pVideoDecoderManager = nullptr;
}

TEST_F(DriveThruControlsTest, AOneEntrySlideshowStartsItsAssetAgainAtEachExpiry)
{
    // A picture no package has: of unknown size, its button is placed as designed.
    auto show = Make<ExpDriveThru::CSlideshowControl>("Show", LKRect(0, 0, 800, 600), { Entry("Missing", 2000, true) });
    // With one entry there is nothing to cut to, so no second slot is made and the expiry has to
    // reload the current one.
    EXPECT_EQ(show->GetBufferSlide(), nullptr);
    show->Show();
    EXPECT_FLOAT_EQ(show->GetCurrentSlide()->GetScaleX(), 1);
    EXPECT_FLOAT_EQ(show->GetCurrentSlide()->GetScaleY(), 1);
    EXPECT_EQ(show->GetCurrentSlide()->GetButtonLayer()->GetWidth(), 200);
    // The count goes from 2 to 1 and then back to 2, never staying at 0, because the second tick
    // both expires the asset and starts it again. Two rounds show that the restart itself can be
    // repeated.
    for (int round = 0; round < 2; ++round) {
        Second(*show);
        EXPECT_EQ(show->GetCurrentSlide()->GetRemainingSeconds(), 1);
        Second(*show);
        EXPECT_EQ(show->GetCurrentSlide()->GetRemainingSeconds(), 2) << "reloaded";
        EXPECT_EQ(show->GetCurrentSlide()->GetMode(), AssetMediaMode::Image);
    }
    // A picture that is simply not found still runs its duration and logs nothing, unlike the
    // mistyped one.
    EXPECT_TRUE(Errors().empty());
    show->Hide();
}

TEST_F(DriveThruControlsTest, TheSliderTurnsBothWaysWrapsAndIgnoresTapsWhileSliding)
{
    auto slider = Make<ExpDriveThru::CSliderControl>(
        "Menu", LKRect(0, 0, 1920, 1080), { Entry("Picture", 3000), Entry("Missing", 3000), Entry("Jpeg", 3000) });
    slider->Show();
    EXPECT_EQ(Path(slider->GetCurrentSlide()), "Images/noImage.png");
    // The list wraps at both ends: with index 0 of three current, the previous slide is index 2
    // and the next is index 1. Both neighbours are loaded before any turn.
    EXPECT_EQ(Path(slider->GetPreviousSlide()), "Images/photo.jpg");
    EXPECT_EQ(Path(slider->GetNextSlide()), "Images/missing.png");
    EXPECT_NEAR(slider->GetLeftNavLayer()->GetWidth(), 193, 0.01);
    EXPECT_NEAR(slider->GetLeftNavLayer()->GetHeight(), 343, 0.01);
    CLKBaseItem* right = slider->GetRightNavLayer()->FindChild("rightNavigationBtn");
    CLKBaseItem* left = slider->GetLeftNavLayer()->FindChild("leftNavigationBtn");
    left->FireEvent("onClicked");
    EXPECT_TRUE(slider->IsSliding());
    // This tap arrives while the left turn is running. Had it been queued, the slider would return
    // to index 0 afterwards; the expected index 2 shows that it was dropped.
    right->FireEvent("onClicked");
    Second(*slider);
    Run(0.8f);
    EXPECT_FALSE(slider->IsSliding());
    EXPECT_EQ(slider->GetCurrentIndex(), 2) << "left from the first shows the last; the tap while sliding is lost";
    // After the turn the slides must be back in their resting places: the current one at 0 and the
    // previous one a full width to the left, here -1920.
    EXPECT_EQ(slider->GetCurrentSlide()->GetItem()->GetX(), 0);
    EXPECT_EQ(slider->GetPreviousSlide()->GetItem()->GetX(), -1920);
    EXPECT_EQ(Path(slider->GetPreviousSlide()), "Images/missing.png");
    right->FireEvent("onClicked");
    Run(0.8f);
    EXPECT_EQ(slider->GetCurrentIndex(), 0);
    // Index 0 has a duration of 3000 ms, so the third second expires it and starts the next turn
    // without a tap.
    for (int second = 0; second < 3; ++second) {
        Second(*slider);
    }
    EXPECT_TRUE(slider->IsSliding()) << "expired";
    // Hiding in the middle of a turn must not leave it half done. The turn is carried to its end,
    // so the index moves from 0 to 1 and the next show starts from a resting slide.
    slider->Hide();
    EXPECT_FALSE(slider->IsSliding()) << "hiding completes the slide";
    EXPECT_EQ(slider->GetCurrentIndex(), 1);
}

TEST_F(DriveThruControlsTest, TheTabbedControlFadesOnExpiryAndTapsAndIgnoresTapsDuringAFade)
{
    auto tabbed = Make<ExpDriveThru::CTabbedControl>(
        "Offers", LKRect(0, 0, 1000, 600), { Entry("Picture", 1000), Entry("Missing", 1000), Entry("Jpeg", 1000) });
    // The tab strip takes a third of the 600 height. Each tab is a little narrower than a third of
    // the width, 333.3, because there is space beside the tabs.
    EXPECT_FLOAT_EQ(tabbed->GetTabHeight(), 200);
    EXPECT_NEAR(tabbed->GetTabWidth(), 319.3, 0.05);
    tabbed->Show();
    // Taken with entry 0 shown and entry 1 waiting. The same pair is loaded again when the count
    // is compared below, so any difference would come from items the fades left behind.
    const int items = tabbed->CountOwnedItems();
    ASSERT_EQ(tabbed->GetTabs().size(), 3u);
    EXPECT_EQ(tabbed->GetTabs()[0]->GetSelectedState(), 1);
    Second(*tabbed);
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Transitioning);
    Run(0.8f);
    EXPECT_EQ(tabbed->GetSelectedIndex(), 1);

    // The tap goes through the tab's own mouse area, to cover the path from the item to the
    // control. It must start a fade just as an expiry does.
    tabbed->GetTabs()[0]->GetItem()->FindChild("mouseArea")->FireEvent("onPrimaryClick");
    Serve();
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Transitioning);
    // The selected index changes when the fade starts, while the incoming asset still sits in the
    // buffer. The two assets change roles only when the fade is over, so during it the index and
    // the current asset disagree.
    EXPECT_EQ(tabbed->GetSelectedIndex(), 0);
    EXPECT_EQ(Path(tabbed->GetBufferAsset()), "Images/noImage.png");
    tabbed->SelectTab(2);
    EXPECT_EQ(tabbed->GetSelectedIndex(), 0) << "a tap during the fade is ignored";
    Run(0.8f);
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Idle);
    EXPECT_EQ(Path(tabbed->GetCurrentAsset()), "Images/noImage.png");
    // Once the fade ends, the buffer is loaded with the entry after the selected one, ready for
    // the next expiry.
    EXPECT_EQ(Path(tabbed->GetBufferAsset()), "Images/missing.png");
    // The states are 1 for the selected tab and 0 for the others, so a sum of 1 means that exactly
    // one tab is marked.
    EXPECT_EQ(tabbed->GetTabs()[0]->GetSelectedState() + tabbed->GetTabs()[1]->GetSelectedState() +
                  tabbed->GetTabs()[2]->GetSelectedState(),
              1);
    EXPECT_EQ(tabbed->CountOwnedItems(), items) << "back on the same two entries, what the fades let go is gone";
    tabbed->Hide();

    // With no playlist there is no asset to show or fade, and the control puts up a panel that
    // says so.
    auto empty = Make<ExpDriveThru::CTabbedControl>("None", LKRect(0, 0, 1000, 600), {});
    empty->Show();
    CLKBaseItem* panel = empty->GetRootItem()->FindChild("PlaylistEmpty");
    ASSERT_NE(panel, nullptr);
    CTString text;
    ASSERT_TRUE(panel->FindChild("title")->GetProperty("text", text));
    EXPECT_EQ(std::string(text), "[style size=40]Playlist Empty[/style]");
    empty->Hide();
}

TEST_F(DriveThruControlsTest, AFadeThatCannotStartFinishesTheChangeSoTheTabsKeepWorking)
{
    auto tabbed = Make<ExpDriveThru::CTabbedControl>(
        "Offers", LKRect(0, 0, 1000, 600), { Entry("Picture", 1000), Entry("Missing", 1000), Entry("Jpeg", 1000) });
    tabbed->Show();
    // Without the experience's package no asset item can be made for the tab's entry.
    GetPackageManager().PopPackage();
    // The load fails here, so no fade can start whose end would return the control to idle. The
    // change has to be finished on the spot, or every later tap would be ignored as coming during
    // a fade.
    tabbed->SelectTab(2);
    // The package goes back before anything else is loaded, so only that one selection fails.
    GetPackageManager().PushPackage("Experience");
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Idle);
    EXPECT_EQ(tabbed->GetSelectedIndex(), 2);
    // With nothing shown to fade from, the next tap changes at once too, and the one after fades again.
    tabbed->SelectTab(1);
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Idle);
    EXPECT_EQ(Path(tabbed->GetCurrentAsset()), "Images/missing.png");
    // An asset shown without a fade must be fully opaque as well. If it kept the opacity an
    // incoming asset starts with, it would be current but invisible.
    float opacity = 0;
    EXPECT_TRUE(tabbed->GetCurrentAsset()->GetItem()->GetProperty("opacity", opacity));
    EXPECT_FLOAT_EQ(opacity, 1.0f);
    tabbed->SelectTab(0);
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Transitioning);
    Run(0.8f);
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Idle);
    EXPECT_EQ(Path(tabbed->GetCurrentAsset()), "Images/noImage.png");
    int selected = 0;
    for (auto* tab : tabbed->GetTabs()) {
        selected += tab->GetSelectedState();
    }
    EXPECT_EQ(selected, 1);
    tabbed->Hide();
}

TEST_F(DriveThruControlsTest, AHideDuringAFadeFinishesItSoTheNextShowShowsTheSelectedAsset)
{
    // Durations of 5 s keep an expiry from interfering. Only entry 1 has the missing picture, so
    // its path identifies the selected entry without doubt.
    auto tabbed = Make<ExpDriveThru::CTabbedControl>(
        "Offers", LKRect(0, 0, 1000, 600), { Entry("Picture", 5000), Entry("Missing", 5000), Entry("Picture", 5000) });
    tabbed->Show();
    tabbed->SelectTab(1);
    // Less than the 0.8 s the other tests allow for a whole fade, so the hide comes while both
    // assets are partly faded.
    Run(0.3f);
    tabbed->Hide();
    tabbed->Show();
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Idle);
    EXPECT_EQ(Path(tabbed->GetCurrentAsset()), "Images/missing.png");
    float opacity = 0;
    EXPECT_TRUE(tabbed->GetCurrentAsset()->GetItem()->GetProperty("opacity", opacity));
    EXPECT_FLOAT_EQ(opacity, 1.0f) << "the main area is not blank";
    EXPECT_EQ(tabbed->GetTabs()[1]->GetSelectedState(), 1);
    tabbed->Hide();
}

// ---- Learn-more modal ----

TEST_F(DriveThruControlsTest, AnActionButtonOpensTheModalWhichClosesByTapOrTimeAndGivesTheButtonBack)
{
    // One way of closing the modal: the item to tap and the event to fire, or null for both to let
    // the action's time run out after the given wait.
    struct Case {
        const char* path;
        const char* event;
        float wait;
    };
    for (const Case& c : { Case { "base.mouseArea", "onPrimaryClick", 0 },
                           Case { "backButtonLayer.backButton", "onClicked", 0 }, Case { nullptr, nullptr, 2.0f } }) {
        SCOPED_TRACE(c.path ? c.path : "timer");
        // Each case starts the driver anew and stops it at the end of the round. Durations of 60 s
        // keep the slideshow on the same slide, so the asset pointer below stays the one whose
        // button was pressed.
        Start({ Control(0, "Show", { Entry("Picture", 60000, true), Entry("Picture", 60000) }) });
        auto* show = Find<ExpDriveThru::CSlideshowControl>("Show");
        ASSERT_NE(show, nullptr);
        Exp56::CAssetController* asset = show->GetCurrentSlide();
        ASSERT_NE(asset->GetButton(), nullptr);
        asset->GetButton()->FireEvent("onClicked");
        Serve();
        EXPECT_TRUE(asset->IsActionActive());
        ExpDriveThru::CLearnMoreController* modal = Modal();
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->GetState(), LearnMoreModalState::Entering);
        EXPECT_EQ(modal->GetActionId(), "Learn");
        CLKBaseItem* root = ModalRoot();
        ASSERT_NE(root->FindItem("base.image"), nullptr);
        // The same tap that closes an open modal, sent too early. It must be ignored, so that the
        // press that opened the modal cannot close it again by a second touch.
        root->FindItem("base.mouseArea")->FireEvent("onPrimaryClick");
        EXPECT_EQ(modal->GetState(), LearnMoreModalState::Entering) << "taps during the entry are ignored";
        // Long enough for the entry to finish, yet short enough that the timer case is still open
        // afterwards.
        Run(1.8f);
        EXPECT_EQ(modal->GetState(), LearnMoreModalState::Open);
        if (c.path) {
            root->FindItem(c.path)->FireEvent(c.event);
            EXPECT_EQ(modal->GetState(), LearnMoreModalState::Closing);
        }
        // For the taps only the 0.6 s of closing has to pass. The timer case first waits the
        // action's 2000 ms, so it runs for 2.6 s.
        Run(c.wait + 0.6f);
        EXPECT_EQ(m_driver->GetLearnMoreAction(), nullptr) << "the driver was told";
        EXPECT_FALSE(asset->IsActionActive()) << "the button came back";
        // The driver learns of the closing before this call, but the modal's item is required to
        // be gone only after its next update.
        m_driver->Update();
        EXPECT_EQ(ModalRoot(), nullptr);
        m_driver->Stop();
    }
}

TEST_F(DriveThruControlsTest, AModalThatCannotEnterClosesAtOnceAndTellsTheDriver)
{
    // Calls the driver directly instead of pressing a button, since only the action is needed and
    // no screen has been started.
    m_driver->OnAssetAction("Learn");
    ASSERT_NE(m_driver->GetLearnMoreAction(), nullptr);
    // A modal item whose parts were never made has nothing to slide in.
    std::unique_ptr<CLKBaseItem> item(GetPackageManager().CreateItem("LearnMoreModal"));
    auto* modal =
        dynamic_cast<ExpDriveThru::CLearnMoreController*>(static_cast<Core::CLKItem*>(item.get())->GetController());
    ASSERT_NE(modal, nullptr);
    modal->SetAction(*m_driver->GetLearnMoreAction());
    // No time passes and no message is served between this and the checks, so the closing and the
    // report to the driver must both happen inside the call. Otherwise the driver would hold an
    // action that nothing ends.
    modal->Enter();
    EXPECT_EQ(modal->GetState(), LearnMoreModalState::Closed);
    EXPECT_EQ(m_driver->GetLearnMoreAction(), nullptr);
    m_driver->Update();
    EXPECT_EQ(ModalRoot(), nullptr);
}

// ---- Without the DriveThru driver ----

TEST_F(DriveThruControlsTest, WithoutTheDriveThruDriverTheControlsAskNothingOfAnyDriver)
{
    // A driver of another experience, to show that the controls check the kind of the current
    // driver and not only that there is one.
    auto other = std::make_unique<CExperienceDriver_56>(&exp56_test::FakeSeconds, &exp56_test::FakeMilliseconds);
    other->Register(Mode(), m_window.get(), "5.6");
    for (CBaseExperienceDriver* driver :
         { static_cast<CBaseExperienceDriver*>(nullptr), static_cast<CBaseExperienceDriver*>(other.get()) }) {
        SCOPED_TRACE(driver ? "5.6 driver" : "no driver");
        Mode()->SetCurrentDriverForTest(driver);
        auto show =
            Make<ExpDriveThru::CSlideshowControl>("Show", LKRect(0, 0, 800, 600), { Entry("Picture", 3000, true) });
        show->Show();
        show->GetCurrentSlide()->GetButton()->FireEvent("onClicked");
        // Any event the press posted is served before looking for a modal; otherwise its absence
        // would prove nothing.
        Serve();
        EXPECT_EQ(ModalRoot(), nullptr);
        auto order = Make<ExpDriveThru::COrderControl>("Order", LKRect(0, 0, 800, 600), {});
        // This refresh and the tray's have no expectation of their own. They have to get through
        // without an order or amounts to read.
        order->Refresh();
        auto tray = Make<ExpDriveThru::CTrayControl>("Tray", LKRect(0, 0, 1080, 160), {});
        tray->Refresh();
        std::unique_ptr<CLKBaseItem> item(GetPackageManager().CreateItem("LearnMoreModal"));
        auto* modal =
            dynamic_cast<ExpDriveThru::CLearnMoreController*>(static_cast<Core::CLKItem*>(item.get())->GetController());
        modal->Enter();
        EXPECT_EQ(modal->GetState(), LearnMoreModalState::Closed);
        show->Hide();
    }
    EXPECT_EQ(other->GetLearnMoreAction(), nullptr);
    // The DriveThru driver is made current again before the other one is torn down, so the mode
    // does not go on pointing at a driver that is about to be destroyed.
    MakeDriverCurrent();
    other->Stop();
    other->Teardown();
}

// ---- Order control ----

TEST_F(DriveThruControlsTest, TheTotalLowersTheListByItsScrollAndANewOrderPutsItBack)
{
    order_list_test::FigureMeasurer figures;
    // The window keeps a pointer to this local measurer, so it is reset to null at the end of the
    // test. The measurer gives the text fixed sizes, on which the exact scroll below depends.
    m_window->SetTextMeasurer(&figures);
    auto order = Make<ExpDriveThru::COrderControl>("Order", LKRect(0, 300, 1320, 1200), {});
    order->Show();
    order->Refresh();
    order->PlayAnimation("Total");
    EXPECT_TRUE(order->IsAnimationFinished("Total")) << "nothing to lower before any order";

    // Eight equal lines are more than the list can show at once, so it scrolls; the time run below
    // lets that scroll finish.
    m_driver->OnReceipt(
        order_list_test::MakeReceipt({ std::vector<CReceiptItem>(8, order_list_test::Line("100", "", "1.00")) }));
    order->Refresh();
    Run(1.5f);
    const float scroll = order->GetList()->GetScrollPosition();
    // The steps that follow are worked out from this number, so the test stops here if the layout
    // gives another one.
    ASSERT_EQ(scroll, 105);
    order->PlayAnimation("Total");
    EXPECT_FALSE(order->IsAnimationFinished("Total"));
    // Completion is kept by name: while "Total" runs, an animation that was never started counts
    // as finished.
    EXPECT_TRUE(order->IsAnimationFinished("FadeOut"));
    // The first half second takes the control down by the scroll, from 300 to 300 - 105 = 195.
    CLKAnimationManager::Get().Tick(0.5f);
    EXPECT_NEAR(order->GetRootItem()->GetY(), 300 - scroll, 0.01);
    CLKAnimationManager::Get().Tick(1.0f);
    EXPECT_NEAR(order->GetRootItem()->GetY(), 300 - scroll, 0.01) << "still for a second";
    // The way back runs at 150 units a second, so 105 units take 0.7 s. This tick stops 0.05 s
    // short of that and the next one passes it, which pins the whole animation between 2.15 and
    // 2.25 s.
    CLKAnimationManager::Get().Tick(scroll / 150.0f - 0.05f);
    EXPECT_FALSE(order->IsAnimationFinished("Total"));
    CLKAnimationManager::Get().Tick(0.1f);
    EXPECT_TRUE(order->IsAnimationFinished("Total"));
    EXPECT_NEAR(order->GetRootItem()->GetY(), 300, 0.01);

    order->PlayAnimation("Total");
    // At 0.7 s the control is in its still second, fully lowered, so the new order has the longest
    // way to put right.
    CLKAnimationManager::Get().Tick(0.7f);
    // A new order must end the animation at once and restore the position. Left running, it would
    // move the new order's list, and an offset left behind would add to the next one.
    order->OnEvent("OrderStart", nullptr);
    EXPECT_TRUE(order->IsAnimationFinished("Total"));
    EXPECT_NEAR(order->GetRootItem()->GetY(), 300, 0.01) << "back at its place";
    EXPECT_TRUE(order->GetList()->GetRows().empty());
    order->Hide();
    m_window->SetTextMeasurer(nullptr);
}

// ---- Tray and hotspots ----

class DriveThruTrayTest : public DriveThruControlsTest {
protected:
    // Runs the whole DriveThru setup first and then pushes its package on top, so its Tray script
    // is the one found when a test makes the tray.
    void SetUp() override
    {
        DriveThruControlsTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // A tray of the two texts the control fills, over the experience's own.
        m_folder.Write("Scripts/Tray.ss", "property totals-tax tax.text\n"
                                          "property totals-total total.text\n"
                                          "Text {\n    id: tax\n}\n"
                                          "Text {\n    id: total\n}\n");
        auto* package = new CLKGenericPackage;
        package->SetRootFolder(m_folder.Str());
        GetPackageManager().LoadPackage("TestTray", package);
        GetPackageManager().PushPackage("TestTray");
    }

    static std::string Text(ExpDriveThru::CTrayControl& tray, const char* property)
    {
        CTString text;
        return tray.GetTrayItem()->GetProperty(property, text) ? std::string(text) : "<none>";
    }

    // A member and not a local of SetUp, so the files stay on disk for as long as the test may
    // load the tray from them.
    testing_support::TempDir m_folder;
};

TEST_F(DriveThruTrayTest, TheTrayShowsTheDriversTaxAndTotalAsMoneyInTheCampaignsWords)
{
    auto tray = Make<ExpDriveThru::CTrayControl>("Tray", LKRect(0, 0, 1080, 160), {});
    ASSERT_NE(tray->GetTrayItem(), nullptr);
    tray->Show();
    tray->Refresh();
    // Before any order there is no amount to show, and a currency sign alone is no amount.
    EXPECT_EQ(Text(*tray, "totals-tax"), "");
    EXPECT_EQ(Text(*tray, "totals-total"), "");
    struct Case {
        const char* tax;
        const char* shown;
    };
    // An amount that is not negative, or not a number, is shown as it came behind the dollar sign,
    // so 1.234 keeps three decimals. A negative one is written anew with two decimals and the
    // minus before the sign: -1.234 becomes -$1.23 and -0.5 becomes -$0.50.
    for (const Case& c : { Case { "1.234", "Tax $1.234" }, Case { "-1.234", "Tax -$1.23" },
                           Case { "-0.5", "Tax -$0.50" }, Case { "abc", "Tax $abc" } }) {
        auto receipt = std::make_unique<CReceipt>();
        receipt->SetTax(c.tax);
        receipt->SetTotal("12.50");
        m_driver->OnReceipt(std::move(receipt));
        // Delivering the receipt does not by itself have to change the tray. The end of the
        // overlay is what makes the control read the driver's amounts again.
        tray->OnOverlayHidden();
        EXPECT_EQ(Text(*tray, "totals-tax"), c.shown) << c.tax;
        EXPECT_EQ(Text(*tray, "totals-total"), "Total $12.50");
    }
    // With the flag off the tray is hidden and its texts are left alone, so the empty receipt that
    // follows does not wipe the last total.
    tray->SetFlag(false);
    auto receipt = std::make_unique<CReceipt>();
    m_driver->OnReceipt(std::move(receipt));
    tray->OnOverlayShown();
    EXPECT_FALSE(tray->GetTrayItem()->IsVisible());
    EXPECT_EQ(Text(*tray, "totals-total"), "Total $12.50") << "kept while hidden";
    tray->Hide();
}

TEST_F(DriveThruControlsTest, TheLargestTotalsFitWholeInTheTrayInBothLanguages)
{
    // Real widths need the program's fonts, so they are in place before the tray is made and
    // measured.
    exp56_test::ProgramFonts fonts;
    auto tray = Make<ExpDriveThru::CTrayControl>("Tray", LKRect(0, 0, 1080, 160), {});
    CLKBaseItem* item = tray->GetTrayItem();
    ASSERT_NE(item, nullptr);
    // The tray's root is put in the window because its texts are laid out and measured there. It
    // is detached and removed again at the end, before the control that owns it is destroyed.
    m_window->AddRootItem("measuredTray", tray->GetRootItem());
    // Written straight into the item's properties, past the copy and the receipt. The Spanish word
    // with a minus is the widest tax text, and the total is given its minus in every round.
    for (const char* tax : { "Tax $9999.99", "Impuesto $9999.99", "Impuesto -$9999.99" }) {
        item->SetProperty("totals-tax", CTString(tax));
        item->SetProperty("totals-total", CTString("Total -$9999.99"));
        for (const char* path : { "base.tax", "base.total" }) {
            CLKBaseItem* text = item->FindItem(path);
            ASSERT_NE(text, nullptr) << path;
            const float width = exp56_test::NaturalWidth(text);
            // A text that was not measured would have a width of 0 and pass the upper limit, so
            // that case is ruled out first.
            EXPECT_GT(width, 0) << path;
            EXPECT_LE(width, text->GetWidth()) << path << ": " << tax;
        }
    }
    const LKRect tax = item->FindItem("base.tax")->GetFrame();
    const LKRect total = item->FindItem("base.total")->GetFrame();
    // Each text fitting its own box is not enough. The boxes must not overlap either, so the tax
    // has to end where the total begins or before.
    EXPECT_LE(tax.x + tax.width, total.x);
    Exp56::DetachItem(tray->GetRootItem());
    m_window->RemoveRootItem("measuredTray");
}

TEST_F(DriveThruControlsTest, HoldingEitherHotspotAsksForTheAdminModule)
{
    for (const char* name : { "LeftHotspot", "RightHotspot" }) {
        auto hotspot = Make<ExpDriveThru::CHotspotControl>(name, LKRect(0, 830, 250, 250), {});
        ASSERT_NE(hotspot->GetHotspotItem(), nullptr);
        int hold = 0;
        EXPECT_TRUE(hotspot->GetHotspotItem()->GetProperty("hold-duration", hold));
        EXPECT_EQ(hold, 2000);
        hotspot->Show();
        // In the second round this also shows that the tick at the end of the first took the
        // request. Without that, the right hotspot would pass on the left one's request.
        EXPECT_FALSE(Mode()->IsAdminRequested());
        // Fires the event that ends a completed hold, so the test need not wait the 2000 ms read
        // above.
        hotspot->GetHotspotItem()->FireEvent("onTriggered");
        EXPECT_TRUE(Mode()->IsAdminRequested()) << name;
        EXPECT_FALSE(Mode()->IsCarhopAssistRequested()) << name;
        // The mode's tick takes the request.
        Mode()->Tick();
        hotspot->Hide();
    }
}

// ---- A long run ----

TEST_F(DriveThruControlsTest, AThousandSlidesFadesCutsAndModalOpeningsLeaveItemAndTextureCountsUnchanged)
{
    // Every entry lasts 1 s, so all three controls change in each turn. The playlists mix found
    // and missing pictures, entries with and without a button, and repeats of the same media.
    Start({ Control(0, "Show", { Entry("Picture", 1000, true), Entry("Missing", 1000), Entry("Picture", 1000) }),
            Control(3, "Slide", { Entry("Picture", 1000, true), Entry("Picture", 1000) }),
            Control(2, "Tabs", { Entry("Picture", 1000), Entry("Missing", 1000, true), Entry("Picture", 1000) }) });
    auto* show = Find<ExpDriveThru::CSlideshowControl>("Show");
    auto* slider = Find<ExpDriveThru::CSliderControl>("Slide");
    auto* tabbed = Find<ExpDriveThru::CTabbedControl>("Tabs");
    ASSERT_TRUE(show && slider && tabbed);
    // The unchecked cast relies on the fixture giving the window this recording compositor, which
    // can tell how many textures are still alive.
    auto* compositor = static_cast<testing_support::RecordingCompositor*>(m_window->GetCompositor());
    const auto counts = [&] {
        // Time is run and a frame drawn before counting, so running animations end and textures
        // are made or released. Both counts are thus taken in the same settled state.
        Run(1.2f);
        m_window->Render();
        return std::vector<int> { CountTree(&m_window->GetItemGraph()), tabbed->CountOwnedItems(),
                                  compositor->LiveTextures(), CLKAnimationManager::Get().GetCount() };
    };
    const std::vector<int> before = counts();
    int modals = 0;
    // Whole rounds of all three playlists (2 and 3 entries), so the same entries are loaded at the end.
    for (int turn = 0; turn < 1002; ++turn) {
        // A second of the screen: the slideshow cuts, the slider slides and the tabs fade as their assets expire.
        ++g_seconds;
        m_driver->Update();
        Serve();
        // Long enough for a slide or fade to end, so the next turn's expiry does not meet a
        // control that is still moving.
        Run(0.8f);
        // Every tenth turn tries the slideshow's button, which only one of its three entries has.
        // As 10 is not a multiple of 3, these turns fall on different entries instead of always
        // missing that one.
        if (turn % 10 == 0) {
            if (Exp56::CAssetController* asset = show->GetCurrentSlide(); asset && asset->GetButton()) {
                asset->GetButton()->FireEvent("onClicked");
                Serve();
                modals += Modal() ? 1 : 0;
                // The modal ignores taps until it has entered, so the entry is run to its end
                // before the tap that closes it.
                Run(1.8f);
                ModalRoot()->FindItem("base.mouseArea")->FireEvent("onPrimaryClick");
                Run(0.6f);
                // Lets the driver take the closed modal's item away, so that the next opening
                // starts without one.
                m_driver->Update();
            }
        }
    }
    // Shows that the modal really was opened again and again; otherwise equal counts would say
    // nothing about it.
    EXPECT_GT(modals, 10);
    // Exact equality over 1002 turns: even one item, texture or animation left behind by a rare
    // step would make the counts differ.
    EXPECT_EQ(counts(), before);
}

}  // namespace
