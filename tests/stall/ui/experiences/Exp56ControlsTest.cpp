// The 5.6 controls built on the driver's window: the package contract of the "Sidebar" and "Tray" templates,
// the carousels' turns, the learn-more modal and the tabs, the sidebar's suggestion and the tray's looks.

#include "stall/ui/experiences/5.6/Controllers/LearnMoreController.h"
#include "stall/ui/experiences/5.6/Controls/CarouselControls.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/5.6/Controls/OrderControls.h"
#include "stall/ui/experiences/5.6/Controls/SidebarControl.h"
#include "stall/ui/experiences/5.6/Controls/TrayControl.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"
#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"

#include "Exp56ControlsFixture.h"
#include "MeasuredText.h"

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace exp56_test;
using namespace ExperienceOverlayId;
using Exp56::CAssetController;
using Exp56::LearnMoreModalState;
using Exp56::TabbedControlState;

// The tests below share these helpers: Make builds a control without showing it, Second stands for
// one tick of the screen's timer, and Path and Property turn what a slot or an item holds into
// values that can be compared. The inherited SetUp has already filled the content tables and made
// the driver current, so a test may build a control straight away and calls Start where it needs a
// running campaign.
class Exp56ControlsTest : public Exp56ControlsFixture {
protected:
    // Hands back a control that is built but not shown, owned by the test. Some tests look at that
    // state first, such as the tab height or a slider's three slots. A test that calls Show also
    // calls Hide before the pointer goes out of scope, so no control is destroyed while still on
    // show.
    template <typename Control>
    std::unique_ptr<Control> Make(const std::string& name, const LKRect& frame,
                                  const std::vector<CExperiencePlaylistItem>& playlist)
    {
        auto control = std::make_unique<Control>();
        control->SetName(name);
        control->SetFrame(frame);
        // Name, frame and playlist go in before Build, because Build lays the control out from
        // them: a tabbed control of 1200 x 900 with three entries has tabs 300 high as soon as
        // Make returns.
        control->SetPlaylist("List", playlist);
        control->Build();
        return control;
    }

    // One second of the screen's timer, then the posted events.
    void Second(CBaseExperienceControl& control)
    {
        // The tick lets a slot count down and post its expiry; the turn itself happens when the
        // posted event is served. Without Serve after it, a test would look at the control one
        // step too early.
        control.OnTimerElapsed();
        Serve();
    }

    static std::string Path(CAssetController* slot) { return slot ? slot->GetAsset().mediaPath : "<none>"; }

    // Value has to be the type the item stores for that property, which is why texts are read as
    // CTString and converted to std::string by the caller, and colours are read as int.
    template <typename Value>
    static Value Property(CLKBaseItem* item, const char* name)
    {
        // The value starts zeroed because the check below is not fatal: gtest's ASSERT macros need
        // a function returning void. When the property is missing, the test records the name and
        // goes on with false, 0 or an empty text.
        Value value {};
        EXPECT_TRUE(item->GetProperty(name, value)) << name;
        return value;
    }
};

// ---- Package contract ----

TEST_F(Exp56ControlsTest, TheTemplatesCarryEveryPropertyPathAndEventTheControlsUse)
{
    // CreateItem returns a raw pointer that the caller owns, so the unique_ptr takes it at once.
    // The null check that follows is fatal, because everything after it reads through the item.
    std::unique_ptr<CLKBaseItem> tray(GetPackageManager().CreateItem("Tray"));
    ASSERT_NE(tray, nullptr);
    for (const char* name : { "customer-visible",
                              "customer-opacity-visible",
                              "customer-main-area-opacity-visible",
                              "customer-main-area-bg-visible",
                              "customer-main-area-item-visible",
                              "customer-accent-line-bg-visible",
                              "customer-main-area-message-visible",
                              "customer-main-area-timeline-visible",
                              "customer-scrollup-visible",
                              "customer-scrolldown-visible",
                              "customer-scrollup-disabled",
                              "customer-scrolldown-disabled",
                              "customer-totals-visible",
                              "customer-spanish-visible",
                              "customer-stall-number-area-visible",
                              "customer-info-area-visible",
                              "customer-default-image-visible",
                              "customer-image-visible",
                              "red-button-visible",
                              "timeline-pay-image-visible",
                              "timeline-pay-button-disabled",
                              "timeline-deliver-image-visible",
                              "timeline-cooking-loading-visible",
                              "timeline-deliver-loading-visible" }) {
        // Writing true and then false means one of the two differs from the template's default, so
        // a property that accepts a write but does not keep it cannot pass by luck.
        for (bool value : { true, false }) {
            EXPECT_TRUE(tray->SetProperty(name, value)) << name;
            EXPECT_EQ(Property<bool>(tray.get(), name), value) << name;
        }
    }
    for (const char* name :
         { "customer-main-area-text", "customer-totals-tax", "customer-totals-total", "customer-spanish-text",
           "customer-stall-number-area-text", "customer-stall-number-area-number", "customer-info-area-text",
           "customer-image-source", "red-button-text", "timeline-order-text", "timeline-pay-text",
           "timeline-cooking-text", "timeline-deliver-text" }) {
        // One string serves texts and picture source alike: a text takes any words, while
        // "customer-image-source" needs the path of a picture, and this one is in the tables of
        // the fixture.
        EXPECT_TRUE(tray->SetProperty(name, CTString("Images/noImage.png"))) << name;
        EXPECT_EQ(std::string(Property<CTString>(tray.get(), name)), "Images/noImage.png") << name;
    }
    for (const char* name : { "customer-main-area-padding-left", "timeline-padding-left",
                              "customer-info-padding-bottom", "customer-image-padding-top" }) {
        // An odd value such as 37 is unlikely to be a template's default, so reading it back shows
        // that the write arrived.
        EXPECT_TRUE(tray->SetProperty(name, 37)) << name;
        EXPECT_EQ(Property<int>(tray.get(), name), 37) << name;
    }
    // The colour has its top bit set and does not fit a signed int, yet the property is an int.
    // The cast keeps the bits, storing -3727339, and casting back to uint32_t below gives
    // 0xFFC72015 again.
    EXPECT_TRUE(tray->SetProperty("customer-accent-line-color", static_cast<int>(0xFFC72015u)));
    EXPECT_EQ(static_cast<uint32_t>(Property<int>(tray.get(), "customer-accent-line-color")), 0xFFC72015u);
    for (const char* name : { "timeline-order-opacity", "timeline-pay-opacity", "timeline-cooking-opacity",
                              "timeline-deliver-opacity", "timeline-bar-order-pay-opacity",
                              "timeline-bar-pay-cooking-opacity", "timeline-bar-cooking-deliver-opacity" }) {
        // Written as a double and read as a float; 0.5 is exact in both, so the comparison does
        // not depend on rounding.
        EXPECT_TRUE(tray->SetProperty(name, 0.5)) << name;
        EXPECT_FLOAT_EQ(Property<float>(tray.get(), name), 0.5f) << name;
    }
    // One row of the contract: the dotted path from the tray's root, an event the item must
    // declare, or nullptr where just its presence and kind matter, and whether it must be a layer.
    // An item with several events takes one row for each, as LogoutButton does with its three.
    struct Child {
        const char* path;
        const char* event;
        bool layer;
    };
    for (const Child& child : { Child { "customer-base.red-button-base", nullptr, true },
                                Child { "customer-base.red-button-base.red-button-text-layer", nullptr, true },
                                Child { "customer-base.topAccentLine", nullptr, false },
                                Child { "customer-base.mainArea_item.mainArea_opacity_layer", nullptr, true },
                                Child { "customer-base.base_opacity_layer", nullptr, true },
                                Child { "customer-base.mainArea_item.timeline.cooking.image-loading", nullptr, true },
                                Child { "customer-base.mainArea_item.timeline.deliver.image-loading", nullptr, true },
                                Child { "customer-base.mainArea_item.timeline.deliver.image", nullptr, true },
                                Child { "customer-base.SpanishButtonBackground.SpanishButton", "onClicked", false },
                                Child { "customer-base.ReceiptUpArrow", "onClicked", false },
                                Child { "customer-base.ReceiptDownArrow", "onClicked", false },
                                Child { "customer-base.customerInfoArea.LogoutButton", "onPrimaryClick", false },
                                Child { "customer-base.customerInfoArea.LogoutButton", "onPrimaryDown", false },
                                Child { "customer-base.customerInfoArea.LogoutButton", "onPrimaryUp", false },
                                Child { "customer-base.mainArea_item.timeline.pay.PayButton", "onClicked", false } }) {
        CLKBaseItem* item = tray->FindItem(child.path);
        // Fatal, since the next lines call into the item. The path goes into the message because
        // the loop would otherwise not tell which row failed.
        ASSERT_NE(item, nullptr) << child.path;
        EXPECT_EQ(item->IsLayer(), child.layer) << child.path;
        if (child.event) {
            EXPECT_TRUE(item->IsEventDeclared(child.event)) << child.path << " " << child.event;
        }
    }
    // Just a place to receive "scale-width". The check is that the layer has that property as a
    // float; the number itself is not looked at.
    float opacity = 0;
    EXPECT_TRUE(
        tray->FindItem("customer-base.mainArea_item.timeline.deliver.image")->GetProperty("scale-width", opacity));

    std::unique_ptr<CLKBaseItem> sidebar(GetPackageManager().CreateItem("Sidebar"));
    ASSERT_NE(sidebar, nullptr);
    for (const char* name : { "recommends-visible", "primary-visible" }) {
        for (bool value : { true, false }) {
            EXPECT_TRUE(sidebar->SetProperty(name, value)) << name;
            EXPECT_EQ(Property<bool>(sidebar.get(), name), value) << name;
        }
    }
    ASSERT_NE(sidebar->FindItem("base.primary"), nullptr);
    EXPECT_TRUE(sidebar->FindItem("base.primary")->IsLayer());
    for (const char* path : { "base.primary.asset", "base.secondary.asset" }) {
        // Two casts are needed: FindItem gives the base type, and the controller is reached
        // through Core::CLKItem. An asset whose template names another controller class would
        // still be found by path, but the second cast would come back null.
        auto* asset = dynamic_cast<Core::CLKItem*>(sidebar->FindItem(path));
        ASSERT_NE(asset, nullptr) << path;
        EXPECT_NE(dynamic_cast<CAssetController*>(asset->GetController()), nullptr) << path;
        // The carousels turn on this event, so a template that no longer declares it would leave a
        // slot standing on its first asset.
        EXPECT_TRUE(asset->IsEventDeclared("onAssetExpired")) << path;
    }
    // The pictures the controls name by leaf are in the package.
    for (const char* image : { "ActionButton.png", "ActionButton_Pressed.png", "ModalClose_Arrow_BottomLeft.png",
                               "SliderArrowButton_Left.png", "SliderArrowButton_Right.png",
                               "SliderArrowButton_Left_Pressed.png", "SliderArrowButton_Right_Pressed.png" }) {
        // The pictures are asked for by file name without a folder, as the controls do it. A width
        // above zero shows that the name led to a real picture.
        EXPECT_GT(GetPackageManager().GetImage(image).width, 0) << image;
    }
    for (const char* type : { "Slider", "Tab", "LearnMoreModal", "OrderConfirmationList" }) {
        std::unique_ptr<CLKBaseItem> item(GetPackageManager().CreateItem(type));
        ASSERT_NE(item, nullptr) << type;
    }
    std::unique_ptr<CLKBaseItem> slider(GetPackageManager().CreateItem("Slider"));
    EXPECT_TRUE(slider->IsEventDeclared("onSlideForwardComplete"));
    EXPECT_TRUE(slider->IsEventDeclared("onSlideBackwardComplete"));
}

// ---- Carousels ----

TEST_F(Exp56ControlsTest, ASlideshowCutsAtEachDurationAndPassesABrokenEntryAfterItsOwn)
{
    Start();
    // Reads the log to empty it, so that the single error counted at the end comes from the
    // slideshow and not from the start of the driver.
    m_log.Messages();
    auto show = Make<Exp56::CSlideshowControl>("Show", LKRect(0, 0, 1920, 1080),
                                               { Entry("Picture", 2000), Entry("Jpeg", 1000), Entry("Clock", 1000) });
    show->Show();
    Serve();
    // The list begins with the slide on show and grows when the path changes. With 2000, 1000 and
    // 1000 ms the cuts fall after seconds 2, 3, 4, 6 and 7, so seven ticks give six entries: one
    // full round and the second one up to its last picture.
    std::vector<std::string> seen { Path(show->GetCurrentSlide()) };
    for (int second = 0; second < 7; ++second) {
        Second(*show);
        if (Path(show->GetCurrentSlide()) != seen.back()) {
            seen.push_back(Path(show->GetCurrentSlide()));
        }
    }
    EXPECT_EQ(seen,
              (std::vector<std::string> { "Images/noImage.png", "Images/photo.jpg", "Images/still_here_clock.png",
                                          "Images/noImage.png", "Images/photo.jpg", "Images/still_here_clock.png" }));
    // The jpeg comes up twice in those seven seconds, at second 2 and at second 6, and keeps its
    // 1000 ms both times, but its failure is logged once. The count starts clean because SetUp
    // calls ExperienceMedia::ResetFailures.
    EXPECT_EQ(Errors().size(), 1u) << "the broken entry is named once";
    EXPECT_TRUE(m_driver->IsFirstRunCompletePending());
    // The cut swaps the two slots: the current one is drawn last and visible, the other hidden behind it.
    CLKBaseItem* clip = show->GetRootItem()->FindChild("assetClipArea");
    EXPECT_EQ(clip->GetChildAt(1), show->GetCurrentSlide()->GetItem());
    EXPECT_TRUE(show->GetCurrentSlide()->GetItem()->IsVisible());
    EXPECT_FALSE(show->GetBufferSlide()->GetItem()->IsVisible());
    show->Hide();
}

// With a single entry there is nothing to cut to, so no buffer slot exists and the same slot loads
// its picture again at each expiry. Three rounds show that the reload repeats.
TEST_F(Exp56ControlsTest, AOneEntrySlideshowReplaysItAndTellsTheDriverTheFirstRunIsComplete)
{
    Start();
    auto show = Make<Exp56::CSlideshowControl>("Show", LKRect(0, 0, 800, 600), { Entry("Picture", 1000) });
    EXPECT_EQ(show->GetBufferSlide(), nullptr);
    show->Show();
    // Showing the slideshow is not yet a completed run; that comes when the one entry has used up
    // its 1000 ms, which is the first tick below.
    EXPECT_FALSE(m_driver->IsFirstRunCompletePending());
    for (int round = 0; round < 3; ++round) {
        Second(*show);
        EXPECT_TRUE(m_driver->IsFirstRunCompletePending());
        EXPECT_EQ(show->GetCurrentSlide()->GetMode(), Exp56::AssetMediaMode::Image) << "loaded again";
    }
    show->Hide();
}

// Entry 0 starts in the middle, with the last entry to its left and entry 1 to its right. The test
// then takes the ways a turn can come about, by arrow, by expiry and by a Hide in the middle of
// it, and checks index and positions after each.
TEST_F(Exp56ControlsTest, TheSliderSlidesOnExpiryAndOnItsArrowsAndIgnoresTapsDuringASlide)
{
    Start();
    auto slider = Make<Exp56::CSliderControl>("Menu", LKRect(0, 0, 1920, 1080),
                                              { Entry("Picture", 3000), Entry("Clock", 3000), Entry("Missing", 3000) });
    slider->Show();
    // Unlike the slideshow, the slider reports its first run as soon as it is shown, without
    // waiting for its entries to pass.
    EXPECT_TRUE(m_driver->IsFirstRunCompletePending());
    for (CLKBaseItem* layer : { slider->GetLeftNavLayer(), slider->GetRightNavLayer() }) {
        // The arrow layers measure 193 x 343 and are centred in height: (1080 - 343) / 2 is 368.5.
        // The left one sits at 0 and the right one at 1920 - 193 = 1727.
        EXPECT_NEAR(layer->GetWidth(), 193, 0.01);
        EXPECT_NEAR(layer->GetHeight(), 343, 0.01);
        EXPECT_NEAR(layer->GetY(), (1080 - 343) / 2.0, 0.01);
    }
    EXPECT_NEAR(slider->GetLeftNavLayer()->GetX(), 0, 0.01);
    EXPECT_NEAR(slider->GetRightNavLayer()->GetX(), 1920 - 193, 0.01);
    EXPECT_EQ(Path(slider->GetPreviousSlide()), "Images/missing.png");
    EXPECT_EQ(Path(slider->GetNextSlide()), "Images/still_here_clock.png");
    CLKBaseItem* right = slider->GetRightNavLayer()->FindChild("rightNavigationBtn");
    CLKBaseItem* left = slider->GetLeftNavLayer()->FindChild("leftNavigationBtn");
    right->FireEvent("onClicked");
    // From here until the slide has run out, further taps are dropped rather than queued. If the
    // second right tap counted, the index would end at 2, and if the left one did, it would go
    // back to 0; the test expects 1.
    EXPECT_TRUE(slider->IsSliding());
    right->FireEvent("onClicked");
    left->FireEvent("onClicked");
    // The current slide does not count down while it moves.
    Second(*slider);
    Run(0.8f);
    EXPECT_FALSE(slider->IsSliding());
    EXPECT_EQ(slider->GetCurrentIndex(), 1);
    // At rest the current slot is at 0 and its neighbours are one panel width away on each side,
    // at -1920 and 1920. The slot that comes in next has to be loaded with the entry after the new
    // index, here "Missing".
    EXPECT_EQ(slider->GetCurrentSlide()->GetItem()->GetX(), 0);
    EXPECT_EQ(slider->GetPreviousSlide()->GetItem()->GetX(), -1920);
    EXPECT_EQ(slider->GetNextSlide()->GetItem()->GetX(), 1920);
    EXPECT_EQ(Path(slider->GetNextSlide()), "Images/missing.png");
    left->FireEvent("onClicked");
    Run(0.8f);
    EXPECT_EQ(slider->GetCurrentIndex(), 0);
    // Three ticks use up the 3000 ms of entry 0, so the slide starts by itself, without a tap.
    for (int second = 0; second < 3; ++second) {
        Second(*slider);
    }
    EXPECT_TRUE(slider->IsSliding()) << "expired";
    // Hidden during a slide, it completes the turn at once.
    slider->Hide();
    EXPECT_FALSE(slider->IsSliding());
    EXPECT_EQ(slider->GetCurrentIndex(), 1);
    EXPECT_EQ(slider->GetCurrentSlide()->GetItem()->GetX(), 0);
}

// An action button pressed as a slide begins: its slot is no longer the current one when the action closes, and
// still gets its button back.
TEST_F(Exp56ControlsTest, ASlotPressedAsASlideBeganGetsItsButtonBackWhenTheActionCloses)
{
    Start();
    std::vector<CExperiencePlaylistItem> playlist { Entry("Picture", 5000), Entry("Clock", 5000) };
    for (CExperiencePlaylistItem& entry : playlist) {
        entry.Button.Valid = true;
        entry.Button.ActionID = "Act";
        entry.Button.Width = 20;
        entry.Button.Height = 10;
    }
    auto slider = Make<Exp56::CSliderControl>("Slide", LKRect(0, 0, 800, 600), playlist);
    slider->Show();
    slider->GetRootItem()->FindItem("rightNavBtnLayer.rightNavigationBtn")->FireEvent("onClicked");
    ASSERT_TRUE(slider->IsSliding());
    // The pointer is kept because GetCurrentSlide returns another slot once the slide is over, and
    // the test needs the one whose button was pressed.
    CAssetController* pressed = slider->GetCurrentSlide();
    pressed->GetButton()->FireEvent("onClicked");
    ASSERT_TRUE(pressed->IsActionActive());
    Run(0.8f);
    ASSERT_NE(slider->GetCurrentSlide(), pressed);
    std::string id = "Act";
    // The event carries the action's id as a pointer to a std::string, so the string must outlive
    // the call. The slider has to find the slot waiting for "Act" among its slots and not just ask
    // the current one.
    slider->OnEvent("ActionClosed", &id);
    EXPECT_FALSE(pressed->IsActionActive()) << "its button would stay dead";
    slider->Hide();
}

// With one entry the previous and the next index both wrap to 0, so the three slots hold the same
// picture. A turn still slides, and the index comes back to (0 + 1) % 1 = 0.
TEST_F(Exp56ControlsTest, AOneEntrySliderTurnsThroughThreeCopiesOfIt)
{
    Start();
    auto slider = Make<Exp56::CSliderControl>("Menu", LKRect(0, 0, 800, 600), { Entry("Picture", 1000) });
    for (CAssetController* slot : { slider->GetCurrentSlide(), slider->GetPreviousSlide(), slider->GetNextSlide() }) {
        EXPECT_EQ(Path(slot), "Images/noImage.png");
    }
    slider->Show();
    Second(*slider);
    Run(0.8f);
    EXPECT_EQ(slider->GetCurrentIndex(), 0);
    EXPECT_EQ(Path(slider->GetCurrentSlide()), "Images/noImage.png");
    slider->Hide();
}

// The test makes a hundred changes, half by expiry and half by choosing a tab, and checks that the
// control neither piles up items nor keeps old slots alive. The entries have buttons so that the
// button layers, which are separate from the slots, are watched as well.
TEST_F(Exp56ControlsTest, TheTabbedControlFadesOnExpiryAndOnATabAndKeepsNothingItLetsGo)
{
    Start();
    std::vector<CExperiencePlaylistItem> playlist { Entry("Picture", 1000), Entry("Clock", 1000),
                                                    Entry("Picture", 1000) };
    for (CExperiencePlaylistItem& entry : playlist) {
        entry.Button.Valid = true;
        entry.Button.ActionID = "Act";
        entry.Button.Width = 20;
        entry.Button.Height = 10;
    }
    auto tabbed = Make<Exp56::CTabbedControl>("Offers", LKRect(0, 0, 1200, 900), playlist);
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Idle);
    EXPECT_FLOAT_EQ(tabbed->GetTabHeight(), 300);
    // The tabs share the height, 900 / 3 = 300, and the width follows from it: 300 * 1.565217 *
    // 1.02 is about 478.96.
    EXPECT_FLOAT_EQ(tabbed->GetTabWidth(), 300 * 1.565217f * 1.02f);
    tabbed->Show();
    ASSERT_EQ(tabbed->GetTabs().size(), 3u);
    // Y grows upwards here, so the top tab of three has the largest value, 600. Its picture is the
    // entry's thumbnail, "Clock" for each of these entries, and not the "Picture" medium that
    // entry 0 plays.
    EXPECT_EQ(tabbed->GetTabs()[0]->GetItem()->GetY(), 600) << "entry 0 at the top";
    EXPECT_EQ(tabbed->GetTabs()[0]->GetSelectedState(), 1);
    EXPECT_EQ(tabbed->GetTabs()[0]->GetImagePath(), "Images/still_here_clock.png");

    // Every slot and button layer the control lets go must die with the change.
    std::vector<std::weak_ptr<void>> letGo;
    // Counts the tokens that still have a living owner. The weak pointers do not keep anything
    // alive themselves, so noting an item here cannot change the result.
    const auto alive = [&] {
        int count = 0;
        for (const std::weak_ptr<void>& token : letGo) {
            count += token.expired() ? 0 : 1;
        }
        return count;
    };
    // Taken after Show, when tabs and slots stand, so that the same count after the loop means
    // each change released as many items as it made.
    const int items = tabbed->CountOwnedItems();
    for (int change = 0; change < 100; ++change) {
        // Both slots are noted before the change starts, because afterwards the control no longer
        // gives access to the one it let go. The button layer is noted separately since it has its
        // own lifetime.
        for (CAssetController* slot : { tabbed->GetCurrentAsset(), tabbed->GetBufferAsset() }) {
            letGo.push_back(slot->GetItem()->GetLifeToken());
            if (slot->GetButtonLayer()) {
                letGo.push_back(slot->GetButtonLayer()->GetLifeToken());
            }
        }
        if (change % 2 == 0) {
            Second(*tabbed);
        } else {
            // A tab other than the next one replaces the buffer first.
            const int target = (tabbed->GetSelectedIndex() + 2) % 3;
            tabbed->GetTabs()[static_cast<size_t>(target)]->GetItem()->FireEvent("mouseArea");
            tabbed->SelectTab(target);
        }
        EXPECT_EQ(tabbed->GetState(), TabbedControlState::Transitioning);
        // Another choice in the middle of the fade. Whatever comes of it, the control must be idle
        // again after 0.8 s, or the next round would start from an unfinished change.
        tabbed->SelectTab(0);
        Run(0.8f);
        ASSERT_EQ(tabbed->GetState(), TabbedControlState::Idle);
    }
    EXPECT_EQ(tabbed->CountOwnedItems(), items);
    EXPECT_LE(alive(), 4) << "only the current and buffer slots with their layers";
    int selected = 0;
    for (auto* tab : tabbed->GetTabs()) {
        selected += tab->GetSelectedState();
    }
    // The sum over the tabs is 1 when a single one is marked, so a mark left behind on an earlier
    // tab would show up here.
    EXPECT_EQ(selected, 1);
    tabbed->Hide();
}

// The screen goes while the fade runs: shown again, the tab the customer chose shows its asset, whole.
TEST_F(Exp56ControlsTest, AHideDuringAFadeFinishesItSoTheNextShowShowsTheSelectedAsset)
{
    Start();
    auto tabbed = Make<Exp56::CTabbedControl>("Offers", LKRect(0, 0, 1200, 900),
                                              { Entry("Picture", 5000), Entry("Clock", 5000), Entry("Picture", 5000) });
    tabbed->Show();
    // The first round goes from entry 0 to 1 and the second back to 0, so the cut fade is tried
    // with either slot as the incoming one.
    for (int target : { 1, 0 }) {
        SCOPED_TRACE(target);
        tabbed->SelectTab(target);
        ASSERT_EQ(tabbed->GetState(), TabbedControlState::Transitioning);
        Run(0.3f);
        tabbed->Hide();
        // The animation's name is the control's name with a suffix. It must be gone after Hide;
        // left running, it would go on changing opacity on a slot that already counts as finished.
        EXPECT_EQ(CLKAnimationManager::Get().FindAnimation("Offers_FadeTransition"), nullptr);
        tabbed->Show();
        EXPECT_EQ(tabbed->GetState(), TabbedControlState::Idle);
        EXPECT_EQ(tabbed->GetSelectedIndex(), target);
        EXPECT_EQ(Path(tabbed->GetCurrentAsset()), target == 1 ? "Images/still_here_clock.png" : "Images/noImage.png");
        CLKBaseItem* shown = tabbed->GetCurrentAsset()->GetItem();
        ASSERT_NE(shown->GetParent(), nullptr) << "in its container";
        EXPECT_TRUE(shown->IsVisible());
        // The fade is cut after 0.3 s, with the incoming asset only partly opaque. Hide has to set
        // the final opacity itself, since no animation is left to do it.
        EXPECT_FLOAT_EQ(Property<float>(shown, "opacity"), 1.0f) << "the main area is not blank";
        EXPECT_EQ(tabbed->GetTabs()[static_cast<size_t>(target)]->GetSelectedState(), 1);
        // Nothing of the cut fade comes back later.
        Run(1.0f);
        EXPECT_FLOAT_EQ(Property<float>(shown, "opacity"), 1.0f);
    }
    tabbed->Hide();
}

TEST_F(Exp56ControlsTest, AFadeThatCannotStartFinishesTheChangeSoTheTabsKeepWorking)
{
    Start();
    auto tabbed = Make<Exp56::CTabbedControl>("Offers", LKRect(0, 0, 1000, 600),
                                              { Entry("Picture", 1000), Entry("Missing", 1000), Entry("Clock", 1000) });
    tabbed->Show();
    // Without the experience's package no asset item can be made for the tab's entry.
    GetPackageManager().PopPackage();
    // Entry 2 is not the one waiting in the buffer, which holds entry 1, so a new asset item is
    // needed and cannot be created. The change is completed without a fade: the selection is 2 and
    // the state is Idle instead of staying at Transitioning.
    tabbed->SelectTab(2);
    // The package goes back before the following choices, which need asset items again. Leaving it
    // out would also take the package from whatever the fixture does after the test.
    GetPackageManager().PushPackage("Experience");
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Idle);
    EXPECT_EQ(tabbed->GetSelectedIndex(), 2);
    // Two choices follow each other with no time between them. After 0.8 s the control must be
    // idle on entry 0, which shows that the failed change left nothing blocked.
    tabbed->SelectTab(1);
    tabbed->SelectTab(0);
    Run(0.8f);
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Idle);
    EXPECT_EQ(Path(tabbed->GetCurrentAsset()), "Images/noImage.png");
    tabbed->Hide();
}

// An empty playlist is a state of its own and not an error. The first run counts as complete at
// once, since there is nothing that could finish it later, and a title stands in the place of the
// assets.
TEST_F(Exp56ControlsTest, AnEmptyTabbedControlShowsPlaylistEmptyAndNoTabs)
{
    Start();
    auto tabbed = Make<Exp56::CTabbedControl>("Offers", LKRect(0, 0, 1000, 500), {});
    EXPECT_EQ(tabbed->GetState(), TabbedControlState::Empty);
    tabbed->Show();
    EXPECT_TRUE(m_driver->IsFirstRunCompletePending());
    ASSERT_NE(tabbed->GetRootItem()->FindChild("PlaylistEmpty"), nullptr);
    CLKBaseItem* title = tabbed->GetRootItem()->FindItem("PlaylistEmpty.title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(Property<CTString>(title, "text")), "[style size=40]Playlist Empty[/style]");
    // The box spans the panel, so the words are never cut.
    EXPECT_EQ(title->GetSize(), LKPoint(1000, 50));
    // These calls can still reach an empty control, although it has no tab or slot to work on.
    // Neither may crash or take the notice away; Hide does that.
    tabbed->SelectTab(1);
    tabbed->OnOverlayShown();
    tabbed->Hide();
    EXPECT_EQ(tabbed->GetRootItem()->FindChild("PlaylistEmpty"), nullptr);
}

// The tab is made straight from the package, without a tabbed control around it, so its look is
// checked alone: the picture at 0.75 opacity and no bar when unselected, full opacity and the bar
// when selected.
TEST_F(Exp56ControlsTest, TabsShowTheirSelectionAndRejectAnInvalidState)
{
    std::unique_ptr<CLKBaseItem> item(GetPackageManager().CreateItem("Tab"));
    auto* tab = dynamic_cast<Exp56::CTabController*>(static_cast<Core::CLKItem*>(item.get())->GetController());
    ASSERT_NE(tab, nullptr);
    item->SetFrame(LKRect(0, 0, 200, 100));
    tab->SetImage("Images/noImage.png", false);
    tab->BuildTab();
    tab->Apply();
    CLKBaseItem* bar = item->FindChild("selectionIndicatorItem");
    ASSERT_NE(bar, nullptr);
    // The bar is 4 wide and stands at the right edge over the full height of the tab: 200 - 4 =
    // 196.
    EXPECT_EQ(bar->GetFrame(), LKRect(196, 0, 4, 100));
    struct Step {
        bool select;
        int state;
        bool barVisible;
        float opacity;
    };
    // Selecting twice in a row is one of the steps, because a second SetSelected(true) must leave
    // the state at 1 and not count further or switch it back.
    for (const Step& step : { Step { false, 0, false, 0.75f }, Step { true, 1, true, 1.0f },
                              Step { true, 1, true, 1.0f }, Step { false, 0, false, 0.75f } }) {
        tab->SetSelected(step.select);
        EXPECT_EQ(tab->GetSelectedState(), step.state);
        EXPECT_EQ(bar->IsVisible(), step.barVisible);
        EXPECT_FLOAT_EQ(Property<float>(item->FindChild("imageLayer"), "opacity"), step.opacity);
    }
    m_log.Messages();
    // State 5 is neither of the two the tab knows. SetSelected and ApplySelection each find it and
    // warn, hence two equal messages; the log was emptied just before so that nothing else is in
    // the comparison.
    tab->SetSelectedStateForTest(5);
    tab->SetSelected(true);
    tab->ApplySelection();
    EXPECT_EQ(m_log.Messages(), (std::vector<std::string> { "Warning | Entered invalid selected state.",
                                                            "Warning | Entered invalid selected state." }));
}

// ---- Learn-more ----

class Exp56LearnMoreTest : public Exp56ControlsTest {
protected:
    // Has the driver open the modal with a picture and one text box, so that both the image and
    // the text overlay layers exist. The result may be null when no modal came up, and the callers
    // check it before use.
    Exp56::CLearnMoreController* Open(int32_t displayMs)
    {
        CMarketingAction action;
        action.actionId = "Act";
        action.content.duration = displayMs;
        action.content.mediaPath = "Images/noImage.png";
        CAssetTextBox box;
        box.SetPosition(10, 10);
        box.SetSize(300, 60);
        box.SetText("Try it");
        action.content.textBoxes.push_back(box);
        m_driver->ShowLearnMore(action);
        return ModalController<Exp56::CLearnMoreController>(LearnMoreModal);
    }
};

TEST_F(Exp56LearnMoreTest, TheModalEntersIgnoresEarlyTapsAndClosesByItsTimer)
{
    struct Case {
        int32_t displayMs;
        float openAfterEntry;
    };
    // The second number is how long the modal must still be open after the first 1.8 s. With 0 it
    // closes as soon as it has entered; with 1 it is still open 0.7 s later, and with 2500 it
    // outlasts 2.5 s, so the duration is not cut off to the millisecond.
    for (const Case& c : { Case { 0, 0.0f }, Case { 1, 0.7f }, Case { 2500, 2.7f } }) {
        SCOPED_TRACE(c.displayMs);
        Start();
        Exp56::CLearnMoreController* modal = Open(c.displayMs);
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->GetState(), LearnMoreModalState::Entering);
        CLKBaseItem* root = ModalRoot(LearnMoreModal);
        ASSERT_NE(root->FindItem("base.image"), nullptr);
        ASSERT_NE(root->FindItem("base.textOverlay"), nullptr);
        // Both ways to close are tried while the modal is still sliding in. If either were
        // accepted, the state would already be Closing in the next check.
        root->FindItem("base.mouseArea")->FireEvent("onPrimaryClick");
        root->FindItem("backButtonLayer.backButton")->FireEvent("onClicked");
        EXPECT_EQ(modal->GetState(), LearnMoreModalState::Entering) << "taps during the entry are ignored";
        Run(1.8f);
        if (c.displayMs == 0) {
            EXPECT_EQ(modal->GetState(), LearnMoreModalState::Closing) << "closed right after the entry";
        }
        Run(c.openAfterEntry);
        if (c.openAfterEntry > 0) {
            EXPECT_EQ(modal->GetState(), LearnMoreModalState::Open);
            EXPECT_NE(ModalRoot(LearnMoreModal), nullptr);
        }
        // This covers what is left of the display time and the closing animation. The Frame after
        // it gives the driver a turn to take the modal down before its root is looked up.
        Run(1.2f);
        Frame();
        EXPECT_EQ(ModalRoot(LearnMoreModal), nullptr);
        EXPECT_EQ(m_driver->GetLearnMoreAction(), nullptr);
        m_driver->Stop();
    }
}

TEST_F(Exp56LearnMoreTest, ABackTapOrAPictureTapClosesOnceAndTheDriverIsToldOnce)
{
    for (const char* path : { "backButtonLayer.backButton", "base.mouseArea" }) {
        SCOPED_TRACE(path);
        Start();
        // A display time of a minute keeps the timer out of this test, so a close within it can
        // only come from the tap.
        Exp56::CLearnMoreController* modal = Open(60000);
        ASSERT_NE(modal, nullptr);
        Run(1.8f);
        CLKBaseItem* root = ModalRoot(LearnMoreModal);
        // The mouse area and the button name their click events differently. The path is turned
        // into a std::string first because comparing two char pointers would compare addresses,
        // not words.
        const char* event = std::string(path) == "base.mouseArea" ? "onPrimaryClick" : "onClicked";
        root->FindItem(path)->FireEvent(event);
        EXPECT_EQ(modal->GetState(), LearnMoreModalState::Closing);
        // An id of -1 means no timer is set. The display timer has to stop when the closing
        // begins, or it could ask for a second close later.
        EXPECT_EQ(modal->GetTimerId(), -1);
        // The second tap arrives while the modal is closing. A repeated report to the driver would
        // leave a line about the "action close event" in the log, which is emptied here and
        // searched after the closing has run out.
        root->FindItem(path)->FireEvent(event);
        m_log.Messages();
        Run(0.6f);
        Frame();
        EXPECT_EQ(ModalRoot(LearnMoreModal), nullptr);
        for (const std::string& message : m_log.Messages()) {
            EXPECT_EQ(message.find("action close event"), std::string::npos) << message;
        }
        m_driver->Stop();
    }
}

// A modal whose layers cannot be made would stand for good, holding the screen's seconds: it gives way at once
// and the driver hears of it.
TEST_F(Exp56LearnMoreTest, AModalThatCannotEnterClosesAtOnceAndTellsTheDriver)
{
    Start();
    ASSERT_NE(Open(60000), nullptr);
    // A modal item whose parts were never made has nothing to slide in.
    std::unique_ptr<CLKBaseItem> bare(GetPackageManager().CreateItem("LearnMoreModal"));
    auto* modal = dynamic_cast<Exp56::CLearnMoreController*>(static_cast<Core::CLKItem*>(bare.get())->GetController());
    ASSERT_NE(modal, nullptr);
    // The bare modal takes the driver's own action, so its report of the close fits the modal the
    // driver believes open. This must come before PlayEnter, after which the driver no longer has
    // an action to read.
    modal->SetAction(*m_driver->GetLearnMoreAction());
    modal->PlayEnter();
    EXPECT_EQ(modal->GetState(), LearnMoreModalState::Closed);
    EXPECT_EQ(m_driver->GetLearnMoreAction(), nullptr);
    Frame();
    EXPECT_EQ(ModalRoot(LearnMoreModal), nullptr);
    EXPECT_FALSE(m_driver->IsOverlayShowing(LearnMoreModal));
}

// ---- Sidebar ----
// ---- Sidebar ----

TEST_F(Exp56ControlsTest, TheSidebarFollowsTheDriversSuggestionEvenAfterTheDriverDeletedIt)
{
    Start();
    auto sidebar = Make<Exp56::CSidebarControl>("Side", LKRect(1440, 160, 480, 920),
                                                { Entry("Picture", 2000), Entry("Clock", 2000) });
    // With no suggestion the secondary slot plays the sidebar's own playlist, and its first entry
    // is loaded before the sidebar is shown.
    EXPECT_EQ(Path(sidebar->GetSecondaryAsset()), "Images/noImage.png");
    sidebar->Show();
    CLKBaseItem* item = sidebar->GetSidebarItem();
    EXPECT_FALSE(Property<bool>(item, "recommends-visible"));
    auto suggestion = std::make_unique<CExperiencePlaylistItemSet>();
    suggestion->RuleID = "R1";
    suggestion->PLU = "100";
    suggestion->PrimaryAsset = Entry("Clock", 1000);
    suggestion->SecondaryAsset = Entry("Missing", 1000);
    m_driver->OnSuggestiveSell(std::move(suggestion));
    // The driver only stores the suggestion; the sidebar takes it over when it is refreshed. From
    // then on it keeps the rule id, by which it can tell a new suggestion from the one already
    // shown.
    sidebar->Refresh();
    EXPECT_EQ(sidebar->GetRuleId(), "R1");
    EXPECT_TRUE(Property<bool>(item, "recommends-visible"));
    EXPECT_EQ(Path(sidebar->GetPrimaryAsset()), "Images/still_here_clock.png");
    EXPECT_EQ(Path(sidebar->GetSecondaryAsset()), "Images/missing.png");
    EXPECT_TRUE(CLKAnimationManager::Get().FindAnimation("SidebarPrimaryAsset", sidebar.get()) != nullptr);
    // The suggested secondary repeats; the playlist does not move on.
    for (int second = 0; second < 3; ++second) {
        Second(*sidebar);
    }
    // Three ticks are three times the 1000 ms of the suggested secondary and also more than the
    // 2000 ms of the playlist's first entry, so an index still at 0 shows that the playlist is
    // paused.
    EXPECT_EQ(sidebar->GetPlaylistIndex(), 0u);
    EXPECT_EQ(Path(sidebar->GetSecondaryAsset()), "Images/missing.png");

    // The driver drops its record (a new order) before the language event reaches the sidebar.
    m_driver->OnSuggestiveSell(nullptr);
    // By now the record the sidebar took its pictures from has been destroyed. The event must make
    // it ask the driver again, which answers with null, and not go through a pointer it kept.
    sidebar->OnEvent("LanguageUpdated", nullptr);
    EXPECT_FALSE(Property<bool>(item, "recommends-visible"));
    EXPECT_EQ(Path(sidebar->GetSecondaryAsset()), "Images/noImage.png");
    sidebar->Refresh();
    EXPECT_EQ(sidebar->GetRuleId(), "");
    // Back on the playlist, "Picture" gets its whole 2000 ms, so two ticks are needed to reach
    // index 1.
    for (int second = 0; second < 2; ++second) {
        Second(*sidebar);
    }
    EXPECT_EQ(sidebar->GetPlaylistIndex(), 1u);
    EXPECT_EQ(Path(sidebar->GetSecondaryAsset()), "Images/still_here_clock.png");

    sidebar->PlayAnimation("FadeOut");
    EXPECT_FALSE(sidebar->IsAnimationFinished("FadeOut"));
    Run(1.1f);
    EXPECT_TRUE(sidebar->IsAnimationFinished("FadeOut"));
    // The fade moves the sidebar by its own width, 1440 - 480 = 960, and takes the secondary's
    // opacity to 0. Hide and Show have to undo both, or the next visit would start with a sidebar
    // out of place and blank.
    EXPECT_FLOAT_EQ(sidebar->GetRootItem()->GetX(), 1440 - 480);
    EXPECT_FLOAT_EQ(Property<float>(item->FindItem("base.secondary"), "opacity"), 0.0f);
    sidebar->Hide();
    sidebar->Show();
    EXPECT_FLOAT_EQ(sidebar->GetRootItem()->GetX(), 1440);
    EXPECT_FLOAT_EQ(Property<float>(item->FindItem("base.secondary"), "opacity"), 1.0f);
    sidebar->Hide();
}

// The screen goes and comes back while the same suggestion stands: the recommendation shows again and its report
// runs again.
TEST_F(Exp56ControlsTest, ASidebarShownAgainUnderTheSameSuggestionShowsAndReportsItAgain)
{
    Start();
    // The report is looked up among the streams registered here. Without this line FindStream
    // would find nothing and reportOpen would give false throughout.
    AddStateStream(std::make_unique<CSuggestiveSellStateStream_v2>());
    // The stream pointer is used between Lock and Unlock and just the bool leaves the lambda, so
    // no stream is touched once the lock is released.
    const auto reportOpen = [&] {
        m_reports.Lock();
        CBaseStateStream* stream = m_reports.FindStream("SuggestiveSell_v2", "");
        const bool open = stream && stream->IsTraceOpen();
        m_reports.Unlock();
        return open;
    };
    auto sidebar = Make<Exp56::CSidebarControl>("Side", LKRect(1440, 160, 480, 920), { Entry("Picture", 2000) });
    auto suggestion = std::make_unique<CExperiencePlaylistItemSet>();
    suggestion->RuleID = "R1";
    suggestion->PLU = "100";
    suggestion->PrimaryAsset = Entry("Clock", 1000);
    m_driver->OnSuggestiveSell(std::move(suggestion));
    CLKBaseItem* item = sidebar->GetSidebarItem();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // As the screen does: the controls show, then hear that the overlays changed.
        sidebar->Show();
        sidebar->OnOverlayShown();
        EXPECT_TRUE(Property<bool>(item, "recommends-visible"));
        EXPECT_TRUE(reportOpen());
        // A further overlay change under the same suggestion must not restart or hide the
        // recommendation; once Hide has run, however, the same rule has to count as new, which the
        // second round checks.
        sidebar->OnOverlayShown();
        EXPECT_TRUE(Property<bool>(item, "recommends-visible"));
        sidebar->Hide();
        EXPECT_FALSE(reportOpen());
    }
    // Without a suggestion a new show leaves the recommendation hidden.
    m_driver->OnSuggestiveSell(nullptr);
    sidebar->Show();
    sidebar->OnOverlayShown();
    EXPECT_FALSE(Property<bool>(item, "recommends-visible"));
    EXPECT_FALSE(reportOpen());
    sidebar->Hide();
}

// The driver drops its suggestion as a new order starts and only then sets the language back: the sidebar of the
// screen still shown must not read the dropped record.
TEST_F(Exp56ControlsTest, ASuggestionInSpanishThenANewOrderLeaveTheSidebarOnItsPlaylist)
{
    // The sidebar goes into the phase that shows as PreOrder and the order control into the one
    // that shows as Ordering, so the order event leaves the sidebar's screen behind. Control 4
    // comes out as a CSidebarControl and 1 as a COrderControl, as the casts below confirm.
    StandardMarketingRecord record = Campaign();
    CControlDefinition side;
    side.Control = 4;
    side.ControlID = "Side";
    side.Left = 1440;
    side.Bottom = 160;
    side.Width = 480;
    side.Height = 920;
    side.PlaylistName = "Treats";
    side.Assets = { Entry("Picture", 2000), Entry("Clock", 2000) };
    record.Phases[1].Controls.push_back(side);
    CControlDefinition order;
    order.Control = 1;
    order.ControlID = "Order";
    order.Width = 720;
    order.Height = 920;
    record.Phases[2].Controls.push_back(order);
    Start(record);
    m_driver->OnEventRedButton();
    Frame();
    ASSERT_EQ(m_driver->GetState(), ExperienceState::PreOrder);
    Mode()->SetLanguage("es");
    auto suggestion = std::make_unique<CExperiencePlaylistItemSet>();
    suggestion->RuleID = "R1";
    suggestion->PLU = "100";
    suggestion->PrimaryAsset = Entry("Clock", 1000);
    m_driver->OnSuggestiveSell(std::move(suggestion));
    Frame();
    auto* sidebar = dynamic_cast<Exp56::CSidebarControl*>(m_driver->GetCurrentScreen()->FindControl("Side"));
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->GetRuleId(), "R1");
    EXPECT_TRUE(Property<bool>(sidebar->GetSidebarItem(), "recommends-visible"));

    m_driver->OnEventOrder();
    Frame();
    ASSERT_EQ(m_driver->GetState(), ExperienceState::Ordering);
    EXPECT_EQ(Mode()->GetLanguage(), "en");
    // This pointer was found on the PreOrder screen and is read after the change to Ordering, so
    // it relies on that screen still standing after a single Frame. The sidebar must have dropped
    // the suggestion while the language went back to "en".
    EXPECT_FALSE(Property<bool>(sidebar->GetSidebarItem(), "recommends-visible"));
    EXPECT_EQ(Path(sidebar->GetSecondaryAsset()), "Images/noImage.png");
    auto* control = dynamic_cast<Exp56::COrderControl*>(m_driver->GetCurrentScreen()->FindControl("Order"));
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->GetList(), nullptr);
    EXPECT_TRUE(control->GetList()->GetRows().empty());
}

// The store's order event and the new ticket's suggestion may both wait for the same frame: the suggestion that
// came after the event belongs to the new order and stays; one from before the order goes.
TEST_F(Exp56ControlsTest, ASuggestionThatArrivesWithTheOrderEventOutlivesTheTransitionToOrdering)
{
    Start();
    m_driver->OnEventRedButton();
    Frame();
    ASSERT_EQ(m_driver->GetState(), ExperienceState::PreOrder);
    const auto suggest = [&](const char* rule) {
        auto suggestion = std::make_unique<CExperiencePlaylistItemSet>();
        suggestion->RuleID = rule;
        m_driver->OnSuggestiveSell(std::move(suggestion));
    };
    suggest("Previous");
    // The event only takes effect in the next Frame. "Previous" was there before the event, so the
    // transition throws it away.
    m_driver->OnEventOrder();
    Frame();
    ASSERT_EQ(m_driver->GetState(), ExperienceState::Ordering);
    EXPECT_EQ(m_driver->GetSuggestion(), nullptr);

    // Totaled, then the order goes on with a new suggestion.
    m_driver->OnEventTotal();
    Frame();
    ASSERT_EQ(m_driver->GetState(), ExperienceState::OrderConfirmation);
    m_driver->OnEventOrder();
    // The same two calls as above in the other order: "New" reaches the driver after the event but
    // before the Frame that carries it out, and must survive the transition.
    suggest("New");
    Frame();
    ASSERT_EQ(m_driver->GetState(), ExperienceState::Ordering);
    ASSERT_NE(m_driver->GetSuggestion(), nullptr);
    EXPECT_EQ(m_driver->GetSuggestion()->RuleID, "New");
}

// A phase may hold two order controls or two sidebars, and the screen fades them all out together: the second
// one's fade leaves the first one's running where it stands, and each reports its own end.
TEST_F(Exp56ControlsTest, TwoControlsOfAKindFadeOutEachOnItsOwn)
{
    Start();
    // The control is held by its base type so that one loop can drive both kinds, and the root is
    // kept beside it for the frame checks.
    struct Made {
        std::unique_ptr<CBaseExperienceControl> control;
        CLKBaseItem* root;
    };
    struct Case {
        const char* name;
        std::function<Made()> make;
    };
    const Case cases[] = {
        { "order",
          [&] {
              auto order = Make<Exp56::COrderControl>("Order", LKRect(0, 160, 1320, 920), {});
              // Fetched before the control is moved into the result, because the local pointer is
              // null after the move. The sidebar case does the same.
              CLKBaseItem* root = order->GetRootItem();
              return Made { std::move(order), root };
          } },
        { "sidebar",
          [&] {
              auto sidebar =
                  Make<Exp56::CSidebarControl>("Side", LKRect(1440, 160, 480, 920), { Entry("Picture", 2000) });
              CLKBaseItem* root = sidebar->GetRootItem();
              return Made { std::move(sidebar), root };
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Made first = c.make();
        // Both controls have the same name and the same frame. A fade looked up by name alone
        // would therefore find the first control's animation when the second one starts.
        Made second = c.make();
        ASSERT_NE(first.root, nullptr);
        first.control->Show();
        second.control->Show();
        const LKRect shown = first.root->GetFrame();
        first.control->PlayAnimation("FadeOut");
        Run(0.5f);
        const LKRect halfway = first.root->GetFrame();
        EXPECT_NE(halfway, shown);
        second.control->PlayAnimation("FadeOut");
        // Starting the second fade must neither put the first control back nor jump it to its end,
        // so its frame has to be exactly the one read a moment before.
        EXPECT_EQ(first.root->GetFrame(), halfway);
        // After 0.6 s more the first fade has had 1.1 s and is over, while the second has had 0.6
        // s and is not. Another 0.5 s brings the second to 1.1 s as well.
        Run(0.6f);
        EXPECT_TRUE(first.control->IsAnimationFinished("FadeOut"));
        EXPECT_FALSE(second.control->IsAnimationFinished("FadeOut"));
        Run(0.5f);
        EXPECT_TRUE(second.control->IsAnimationFinished("FadeOut"));
        first.control->Hide();
        second.control->Hide();
    }
}

// ---- Tray ----

TEST_F(Exp56ControlsTest, TrayMoneyTextsKeepPositiveAmountsAndFormatNegativeOnes)
{
    struct Case {
        const char* amount;
        const char* text;
    };
    // A positive amount keeps its text and gets a dollar sign in front, so "0" stays "$0" and an
    // empty one gives a bare "$". A negative amount is written anew with two decimals and the
    // minus before the sign: "-1.5" becomes "-$1.50" and "-0.333" becomes "-$0.33".
    for (const Case& c : { Case { "-1.5", "-$1.50" }, Case { "2.00", "$2.00" }, Case { "0", "$0" },
                           Case { "-0.333", "-$0.33" }, Case { "", "$" } }) {
        EXPECT_EQ(Exp56::CTrayControl::MoneyText(c.amount), c.text) << c.amount;
    }
}

// MoneyText gives "$" for an empty amount, so filling in the copy regardless would show "Tax $".
// The tray leaves both lines empty until a receipt brings amounts, and then fills them at the next
// Refresh.
TEST_F(Exp56ControlsTest, TheTrayShowsNoTotalsLineBeforeTheOrderHasAnAmount)
{
    Start();
    m_driver->OnEventOrder();
    Frame();
    ASSERT_TRUE(m_driver->IsOrderingState());
    auto tray = Make<Exp56::CTrayControl>("Tray", LKRect(0, 0, 1920, 160), {});
    tray->Show();
    CLKBaseItem* item = tray->GetTrayItem();
    EXPECT_EQ(std::string(Property<CTString>(item, "customer-totals-tax")), "");
    EXPECT_EQ(std::string(Property<CTString>(item, "customer-totals-total")), "");
    auto receipt = std::make_unique<CReceipt>();
    receipt->SetTax("0.34");
    receipt->SetTotal("4.00");
    m_driver->OnReceipt(std::move(receipt));
    tray->Refresh();
    EXPECT_EQ(std::string(Property<CTString>(item, "customer-totals-tax")), "Tax $0.34");
    EXPECT_EQ(std::string(Property<CTString>(item, "customer-totals-total")), "Total $4.00");
    tray->Hide();
}

// The check-in variable is English in every language: the label takes the campaign's own words where it has them.
TEST_F(Exp56ControlsTest, TheTraysStallLabelIsTheCampaignsWordsInTheVisitsLanguage)
{
    struct Case {
        bool labels;
        const char* language;
        bool mobile;
        const char* shown;
    };
    // The last two cases have no label copy, so the tray falls back to the CheckinText variable,
    // which stays English even when the language is "es". With labels, MobileOrStall decides
    // between the stall and the mobile one.
    for (const Case& c : { Case { true, "en", false, "STALL #" }, Case { true, "es", false, "PUESTO #" },
                           Case { true, "es", true, "M\xC3\x93VIL #" }, Case { false, "es", false, "STALL #" },
                           Case { false, "es", true, "MOBILE #" } }) {
        SCOPED_TRACE(std::string(c.language) + (c.mobile ? " mobile" : " stall") + (c.labels ? "" : " no labels"));
        CRetailUIMode::ContentTables tables = Mode()->GetContentTables();
        tables.copy["Tray_StallIDText_CustomerCheckin"] =
            CopyEntry("Tray_StallIDText_CustomerCheckin", "@(CheckinText)");
        // The tables still hold what the previous case put in. Without erasing, the cases without
        // labels would find those of the case before and never reach the fallback.
        tables.copy.erase("Tray_StallLabel");
        tables.copy.erase("Tray_MobileLabel");
        if (c.labels) {
            for (const auto& [id, en, es] : { std::tuple { "Tray_StallLabel", "STALL #", "PUESTO #" },
                                              std::tuple { "Tray_MobileLabel", "MOBILE #", "M\xC3\x93VIL #" } }) {
                tables.copy[id] = CopyEntry(id, en);
                tables.copy[id].Translations["es"] = { { CopyTokenKind::Text, es } };
            }
        }
        Mode()->SetContentTables(std::move(tables));
        Mode()->SetCopyVariable("CheckinText", c.mobile ? "MOBILE #" : "STALL #");
        Mode()->SetCopyVariable("MobileOrStall", c.mobile ? "mobile" : "stall");
        Mode()->SetLanguage(c.language);
        auto tray = Make<Exp56::CTrayControl>("Tray", LKRect(0, 0, 1920, 160), {});
        tray->Show();
        EXPECT_EQ(std::string(Property<CTString>(tray->GetTrayItem(), "customer-stall-number-area-text")), c.shown);
        // The event makes the tray write the label again, by a different way than Show, and the
        // campaign's words must not give way to the variable.
        tray->OnEvent("NewMobileCode", nullptr);
        EXPECT_EQ(std::string(Property<CTString>(tray->GetTrayItem(), "customer-stall-number-area-text")), c.shown);
        tray->Hide();
    }
}

TEST_F(Exp56ControlsTest, TheLargestTotalsFitWholeBesideTheLanguageButtonInBothLanguages)
{
    // Declared before the tray, so the fonts are there when texts are measured and are released
    // after the tray is gone.
    ProgramFonts fonts;
    auto tray = Make<Exp56::CTrayControl>("Tray", LKRect(0, 0, 1920, 160), {});
    CLKBaseItem* item = tray->GetTrayItem();
    ASSERT_NE(item, nullptr);
    m_window->AddRootItem("measuredTray", tray->GetLayerItem());
    struct Case {
        const char* tax;
        const char* total;
    };
    // The last cases pair the longer Spanish word with large and negative amounts, since the minus
    // takes room too. Each text is measured at its natural width and must fit the box the template
    // gives it.
    for (const Case& c :
         { Case { "Tax $13.89", "Total $13.89" }, Case { "Tax $9999.99", "Total $9999.99" },
           Case { "Impuesto $9999.99", "Total $9999.99" }, Case { "Impuesto -$999.99", "Total -$9999.99" } }) {
        item->SetProperty("customer-totals-tax", CTString(c.tax));
        item->SetProperty("customer-totals-total", CTString(c.total));
        for (const char* path : { "customer-base.totals.tax", "customer-base.totals.total" }) {
            CLKBaseItem* text = item->FindItem(path);
            ASSERT_NE(text, nullptr) << path;
            const float width = NaturalWidth(text);
            // A text that was not measured would have width 0 and pass the next check, so that is
            // ruled out first.
            EXPECT_GT(width, 0) << path;
            EXPECT_LE(width, text->GetWidth()) << path << ": " << c.tax << " / " << c.total;
        }
    }
    // Left to right, none over the next: the main area, the receipt arrows, the totals, the language button.
    std::vector<LKRect> row;
    for (const char* path :
         { "customer-base.mainArea_item", "customer-base.ReceiptUpArrow", "customer-base.ReceiptDownArrow",
           "customer-base.totals", "customer-base.SpanishButtonBackground" }) {
        ASSERT_NE(item->FindItem(path), nullptr) << path;
        row.push_back(item->FindItem(path)->GetFrame());
    }
    // Each item's right edge may touch the next one's left edge but not pass it. The last one must
    // also end within the 1920 of the tray.
    for (size_t i = 1; i < row.size(); ++i) {
        EXPECT_LE(row[i - 1].x + row[i - 1].width, row[i].x) << i;
    }
    EXPECT_LE(row.back().x + row.back().width, 1920);
    for (const char* word : { "English", "Espa\xC3\xB1ol" }) {
        item->SetProperty("customer-spanish-text", CTString(word));
        CLKBaseItem* label = item->FindItem("customer-base.SpanishButtonBackground.SpanishButton.mouse.label");
        ASSERT_NE(label, nullptr);
        EXPECT_LE(NaturalWidth(label), label->GetWidth()) << word;
    }
    // The layer belongs to the tray, which is destroyed at the end of the test, so the window has
    // to let go of it first.
    Exp56::DetachItem(tray->GetLayerItem());
    m_window->RemoveRootItem("measuredTray");
}

// One tray goes through the red button bar and then the goodbye message, each once from the start
// and once across a Hide. The driver's overlay marks say what should be on show, and the tray acts
// on them in Refresh and in Show.
TEST_F(Exp56ControlsTest, TheTrayDrawsTheRedButtonBarAndRunsTheGoodbyeToItsEnd)
{
    Start();
    auto tray = Make<Exp56::CTrayControl>("Tray", LKRect(0, 0, 1920, 160), {});
    tray->SetTaskbarVisible(false);
    CLKBaseItem* item = tray->GetTrayItem();
    ASSERT_NE(item, nullptr);
    tray->Show();
    EXPECT_FALSE(item->IsVisible()) << "a hidden taskbar still gets its properties";
    EXPECT_TRUE(Property<bool>(item, "customer-stall-number-area-visible"));
    EXPECT_EQ(std::string(Property<CTString>(item, "customer-main-area-text")), "Press the red button");
    tray->SetTaskbarVisible(true);

    // The mark alone changes nothing on the tray; Refresh notices it and starts the entry
    // animation, after which the main area gives way to the bar.
    m_driver->MarkOverlayShown(RedButtonTray);
    tray->Refresh();
    EXPECT_TRUE(tray->IsRedButtonBarShown());
    EXPECT_TRUE(CLKAnimationManager::Get().FindAnimation("RedButtonTrayEnterMain") != nullptr);
    Run(0.2f);
    EXPECT_FALSE(Property<bool>(item, "customer-main-area-item-visible"));
    // The time-out takes the bar away and also clears the driver's mark. If the mark stayed, the
    // next Refresh would bring the bar back.
    tray->OnEvent("RedButtonTimedOut", nullptr);
    Run(0.2f);
    EXPECT_FALSE(tray->IsRedButtonBarShown());
    EXPECT_FALSE(m_driver->IsOverlayShowing(RedButtonTray));

    // Shown again with the bar up: it is drawn at once.
    tray->Hide();
    // Set while the tray is hidden, so Show finds the bar already due and draws its final look,
    // accent colour included, with no entry animation.
    m_driver->MarkOverlayShown(RedButtonTray);
    tray->Show();
    EXPECT_EQ(CLKAnimationManager::Get().FindAnimation("RedButtonTrayEnterMain"), nullptr);
    EXPECT_EQ(Property<int>(item, "customer-accent-line-color"), static_cast<int>(0xFFC72015u));
    m_driver->MarkOverlayHidden(RedButtonTray);

    m_driver->MarkOverlayShown(VisitCompleteMessage);
    tray->Refresh();
    EXPECT_TRUE(tray->IsVisitCompleteRunning());
    Run(1.1f);
    // After 1.1 s the message has entered and the timer that will end it is running; -1 stands for
    // no timer.
    EXPECT_NE(tray->GetExitTimerId(), -1);
    // Hidden mid-way, it starts clean next time.
    tray->Hide();
    EXPECT_EQ(tray->GetExitTimerId(), -1);
    EXPECT_FALSE(tray->IsVisitCompleteRunning());
    // Hide stopped the timer but left the driver's mark in place, so the goodbye starts from the
    // beginning here and does not resume halfway.
    tray->Show();
    EXPECT_TRUE(tray->IsVisitCompleteRunning());
    // The three parts are the entry, the display time set by the driver and the exit. At the end
    // the tray clears the driver's mark itself.
    Run(1.1f + static_cast<float>(m_driver->GetVisitCompleteMessageTimeSeconds()) + 1.2f);
    EXPECT_FALSE(tray->IsVisitCompleteRunning());
    EXPECT_FALSE(m_driver->IsOverlayShowing(VisitCompleteMessage));

    tray->PlayAnimation("FadeOut");
    EXPECT_FALSE(tray->IsAnimationFinished("FadeOut"));
    Run(1.1f);
    EXPECT_TRUE(tray->IsAnimationFinished("FadeOut"));
    // The tray leaves downwards by its own height of 160, from 0 to -160.
    EXPECT_FLOAT_EQ(tray->GetLayerItem()->GetY(), -160);
    tray->Hide();
}

}  // namespace
