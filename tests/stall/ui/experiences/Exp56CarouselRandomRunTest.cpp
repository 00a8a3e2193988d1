// A seeded random run over the 5.6 screens' carousels (slider, slideshow, tabbed, sidebar) and the learn-more
// modal: visit events, hides and shows of the screen, action presses, modal touches, tab touches, suggestions
// and time interleave. After every step no modal or control may be stuck. The seed is printed; set
// EXP56_CAROUSEL_SEED to replay one.

#include "lumenkraft/core/LKAnimationManager.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"
#include "stall/ui/experiences/5.6/Controllers/LearnMoreController.h"
#include "stall/ui/experiences/5.6/Controls/CarouselControls.h"
#include "stall/ui/experiences/5.6/Controls/SidebarControl.h"

#include "Exp56ControlsFixture.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace exp56_carousel_random_run_test {

namespace {

using namespace exp56_test;
using namespace ExperienceOverlayId;
using Exp56::CAssetController;
using Exp56::LearnMoreModalState;
using Exp56::TabbedControlState;

// Supplies the campaign content for the run, finds the asset slots of whatever screen is current,
// and judges in Stuck whether anything waits for something that will not come. The helpers ask the
// driver afresh at each call, because a step may replace the screen and its controls.
class Exp56CarouselRandomRunTest : public Exp56ControlsFixture {
protected:
    static CExperiencePlaylistItem Offer(const std::string& mediaId, int32_t durationMs, const char* actionId)
    {
        CExperiencePlaylistItem entry = Entry(mediaId, durationMs);
        entry.Button.Valid = true;
        entry.Button.ActionID = actionId;
        entry.Button.Left = 10;
        entry.Button.Bottom = 10;
        entry.Button.Width = 200;
        entry.Button.Height = 80;
        return entry;
    }

    // The id doubles as the playlist name. "Tabs" is also what Tabbed() searches for and the
    // prefix of the fade animation that Stuck looks up.
    static CControlDefinition Control(int type, const char* id, int left, int width)
    {
        CControlDefinition control;
        control.Control = type;
        control.ControlID = id;
        control.Left = left;
        control.Bottom = 160;
        control.Width = width;
        control.Height = 900;
        control.PlaylistName = id;
        // Entries last one to three seconds, so they turn over often during the run. One of them
        // carries the action without text boxes. There are four, which matches the tab numbers 0
        // to 3 that the run selects.
        control.Assets = { Offer("Picture", 2000, "Learn"), Offer("Clock", 1000, "Bare"), Offer("Jpeg", 1000, "Learn"),
                           Offer("Picture", 3000, "Learn") };
        return control;
    }

    // Every asset slot of the carousels of the current screen.
    std::vector<CAssetController*> Slots() const
    {
        // Takes in the buffer and neighbour slides too: a slot whose action is open may have moved
        // out of view, and its button must still be given back.
        std::vector<CAssetController*> slots;
        CBaseExperienceScreen* screen = m_driver->GetCurrentScreen();
        if (!screen) {
            return slots;
        }
        for (const auto& control : screen->GetActiveControls()) {
            if (auto* slider = dynamic_cast<Exp56::CSliderControl*>(control.get())) {
                slots.insert(slots.end(),
                             { slider->GetCurrentSlide(), slider->GetPreviousSlide(), slider->GetNextSlide() });
            } else if (auto* show = dynamic_cast<Exp56::CSlideshowControl*>(control.get())) {
                slots.insert(slots.end(), { show->GetCurrentSlide(), show->GetBufferSlide() });
            } else if (auto* tabbed = dynamic_cast<Exp56::CTabbedControl*>(control.get())) {
                slots.insert(slots.end(), { tabbed->GetCurrentAsset(), tabbed->GetBufferAsset() });
            } else if (auto* side = dynamic_cast<Exp56::CSidebarControl*>(control.get())) {
                slots.insert(slots.end(), { side->GetPrimaryAsset(), side->GetSecondaryAsset() });
            }
        }
        // A control may not have all of its slots, so nulls are dropped here and callers can use
        // every entry without a check.
        std::erase(slots, nullptr);
        return slots;
    }

    // The slots a customer can touch now: the shown ones of a shown screen.
    std::vector<CAssetController*> ShownSlots() const
    {
        std::vector<CAssetController*> shown;
        CBaseExperienceScreen* screen = m_driver->GetCurrentScreen();
        if (!screen || !screen->IsShowing()) {
            return shown;
        }
        for (const auto& control : screen->GetActiveControls()) {
            if (auto* slider = dynamic_cast<Exp56::CSliderControl*>(control.get())) {
                shown.push_back(slider->GetCurrentSlide());
            } else if (auto* show = dynamic_cast<Exp56::CSlideshowControl*>(control.get())) {
                shown.push_back(show->GetCurrentSlide());
            } else if (auto* tabbed = dynamic_cast<Exp56::CTabbedControl*>(control.get())) {
                shown.push_back(tabbed->GetCurrentAsset());
            } else if (auto* side = dynamic_cast<Exp56::CSidebarControl*>(control.get())) {
                // Of the sidebar only the secondary asset is offered for touching, while Slots()
                // returns both.
                shown.push_back(side->GetSecondaryAsset());
            }
        }
        std::erase(shown, nullptr);
        return shown;
    }

    Exp56::CTabbedControl* Tabbed() const
    {
        // Null when there is no screen, when it has no control "Tabs", or when that control is of
        // another type.
        CBaseExperienceScreen* screen = m_driver->GetCurrentScreen();
        return screen ? dynamic_cast<Exp56::CTabbedControl*>(screen->FindControl("Tabs")) : nullptr;
    }

    // What is stuck now, or empty.
    std::string Stuck() const
    {
        // Checked in both directions: an item without its overlay is as wrong as an overlay
        // without its item.
        for (const ModalItem& modal : kModalItems) {
            if ((ModalRoot(modal.id) != nullptr) != m_driver->IsOverlayShowing(modal.id)) {
                return std::string(modal.name) + " item and overlay disagree";
            }
        }
        if (auto* modal = ModalController<Exp56::CLearnMoreController>(LearnMoreModal)) {
            const std::string id(ModalRoot(LearnMoreModal)->GetId());
            auto& animations = CLKAnimationManager::Get();
            // Each state must have something that will end it: the entry animation, the close
            // timer or the exit animation. If that is gone, the modal stays as it is for good.
            // Once it is closed, the driver must have let go of the action.
            switch (modal->GetState()) {
            case LearnMoreModalState::Entering:
                if (!animations.FindAnimation((id + "_Enter").c_str())) {
                    return "learn-more modal entering without its entry";
                }
                break;
            case LearnMoreModalState::Open:
                // -1 stands for no timer running.
                if (modal->GetTimerId() == -1) {
                    return "learn-more modal open without its close timer";
                }
                break;
            case LearnMoreModalState::Closing:
                if (!animations.FindAnimation((id + "_Exit").c_str())) {
                    return "learn-more modal closing without its exit";
                }
                break;
            case LearnMoreModalState::Closed:
                if (m_driver->GetLearnMoreAction()) {
                    return "learn-more modal closed while the driver holds its action";
                }
                break;
            }
        }
        for (CAssetController* slot : Slots()) {
            // A slot with an active action ignores presses until it is told that the action
            // closed. If the driver holds no action, no such message is to be expected and the
            // button would stay dead.
            if (slot->IsActionActive() && !m_driver->GetLearnMoreAction()) {
                return slot->GetItemId() + " waits for an action nobody holds: its button is dead";
            }
        }
        if (Exp56::CTabbedControl* tabbed = Tabbed()) {
            // Only the running fade leads out of this state, so its animation must exist as long
            // as the state lasts.
            if (tabbed->GetState() == TabbedControlState::Transitioning &&
                !CLKAnimationManager::Get().FindAnimation("Tabs_FadeTransition")) {
                return "tabbed control transitioning without a fade";
            }
            // Not null here, because Tabbed() found its control through this same screen.
            CBaseExperienceScreen* screen = m_driver->GetCurrentScreen();
            // Limited to a shown screen, so the opacity of a tabbed control on a hidden one is not
            // judged. At rest the current asset must be fully opaque; less means that a fade was
            // cut off without being finished.
            if (screen->IsShowing() && tabbed->GetState() == TabbedControlState::Idle &&
                tabbed->GetCurrentAsset()->GetOpacity() < 1.0f) {
                return "tabbed control idle with its asset faded";
            }
        }
        return {};
    }
};

TEST_F(Exp56CarouselRandomRunTest, NoModalOrCarouselIsLeftStuckByAnyInterleaving)
{
    const char* fromEnvironment = std::getenv("EXP56_CAROUSEL_SEED");
    // Text that is not a number is read by strtoul as 0, so the run then uses seed 0 and not the
    // default.
    const uint32_t seed = fromEnvironment ? static_cast<uint32_t>(std::strtoul(fromEnvironment, nullptr, 10)) : 8123u;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // Gives 0 to count - 1, so count must be above zero. Plain modulo on mt19937 yields the same
    // sequence with every standard library, which the standard distributions do not promise.
    // Adding, removing or reordering a pick changes everything after it, and old seeds then replay
    // a different run.
    const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<uint32_t>(count)); };

    // The tables are fetched, extended and handed back whole, before Start, so the campaign begins
    // with both actions known.
    CRetailUIMode::ContentTables tables = Mode()->GetContentTables();
    CActionDefinition learn;
    learn.ID = "Learn";
    learn.Type = static_cast<int32_t>(CampaignActionType::Modal);
    learn.MediaID = "Picture";
    learn.Duration = 1000;
    // One default text overlay for "Learn"; "Bare" is copied from it and then emptied, so the
    // modal is opened both with and without text.
    learn.TextOverlays.resize(1);
    tables.actions["Learn"] = learn;
    // Text boxes are optional in the actions file.
    CActionDefinition bare = learn;
    bare.ID = "Bare";
    bare.TextOverlays.clear();
    tables.actions["Bare"] = bare;
    Mode()->SetContentTables(std::move(tables));

    StandardMarketingRecord record = Campaign();
    // Short waits, so that the time steps, which add at most two seconds each, can reach these
    // timeouts within the run.
    record.PaymentSettings.OrderConfirmationWaitSeconds = 2;
    record.PaymentSettings.IdleTimeoutSeconds = 8;
    // Both phases get the same four carousels side by side, each 480 wide, so a phase change
    // replaces controls by others with the same ids.
    for (int phase : { 1, 2 }) {
        record.Phases[phase].Controls = { Control(3, "Slide", 0, 480), Control(0, "Show", 480, 480),
                                          Control(2, "Tabs", 960, 480), Control(4, "Side", 1440, 480) };
    }
    Start(record);
    // Follows which mode is active. Presses and tab touches are skipped while it is false, since
    // the retail screen is not in front then.
    bool retailShown = true;
    // What the run went through, so that a run that never reached the carousels does not pass unseen.
    int presses = 0;
    int modals = 0;
    int fades = 0;

    using Step = std::function<void()>;
    // The position in this list is the number printed as "event n" on failure, so reordering it
    // changes both that text and what a seed replays.
    const std::vector<Step> events = {
        [&] { m_driver->OnEventCar(); },
        [&] { m_driver->OnEventRedButton(); },
        [&] { m_driver->OnEventOrder(); },
        [&] { m_driver->OnEventTotal(); },
        [&] { m_driver->OnEventPaid(); },
        [&] { m_driver->OnEventCancel(); },
        [&] { m_driver->OnEventReset(); },
        [&] { m_driver->OnEventScan(); },
        [&] { m_driver->OnEventPreOrderTimeout(); },
    };

    for (int step = 0; step < 2500; ++step) {
        std::string what;
        // Cases 0 to 5 come up once in eight each. 6 and 7 both fall to the default, so about a
        // quarter of the steps let time pass.
        switch (pick(8)) {
        case 0: {
            const int chosen = pick(static_cast<int>(events.size()));
            what = "event " + std::to_string(chosen);
            events[static_cast<size_t>(chosen)]();
            Frame();
            break;
        }
        case 1: {
            what = retailShown ? "another mode" : "retail mode back";
            // The mode is switched first and the driver told afterwards, in both directions.
            if (retailShown) {
                m_manager.ActivateMode("Carhop");
                m_driver->OnUIModeDeactivated();
            } else {
                m_manager.ActivateMode("Retail");
                m_driver->ReshowCurrentScreen();
            }
            retailShown = !retailShown;
            break;
        }
        case 2: {
            what = "action press";
            const std::vector<CAssetController*> shown = ShownSlots();
            // The modal covers the screen: no touch reaches an asset beneath it.
            if (retailShown && !shown.empty() && !m_driver->IsOverlayShowing(LearnMoreModal)) {
                // The list is known not to be empty here, which pick needs. The choice is made
                // among touchable slots only.
                CAssetController* slot = shown[static_cast<size_t>(pick(static_cast<int>(shown.size())))];
                what += " " + slot->GetItemId();
                // A slot without a button uses up the step but is not counted as a press.
                if (CLKBaseItem* button = slot->GetButton()) {
                    button->FireEvent("onClicked");
                    ++presses;
                }
            }
            break;
        }
        case 3: {
            what = "modal touch";
            if (CLKBaseItem* root = ModalRoot(LearnMoreModal)) {
                // Touches either the back button or the mouse area of the modal's base. With no
                // modal up the step does nothing and draws no further random number.
                if (pick(2) == 0) {
                    root->FindItem("backButtonLayer.backButton")->FireEvent("onClicked");
                } else {
                    root->FindItem("base.mouseArea")->FireEvent("onPrimaryClick");
                }
            }
            break;
        }
        case 4: {
            what = "tab touch";
            Exp56::CTabbedControl* tabbed = Tabbed();
            if (retailShown && tabbed && m_driver->GetCurrentScreen()->IsShowing() &&
                !m_driver->IsOverlayShowing(LearnMoreModal)) {
                tabbed->SelectTab(pick(4));
            }
            break;
        }
        case 5: {
            what = "suggestion";
            if (pick(2) == 0) {
                auto suggestion = std::make_unique<CExperiencePlaylistItemSet>();
                // With only two rule ids, the same suggestion often comes again and at other times
                // a different one takes its place.
                suggestion->RuleID = pick(2) == 0 ? "R1" : "R2";
                suggestion->PrimaryAsset = Offer("Clock", 1000, "Learn");
                m_driver->OnSuggestiveSell(std::move(suggestion));
            } else {
                // A null suggestion is part of the mix, so the driver also meets it in whatever
                // state the run has reached.
                m_driver->OnSuggestiveSell(nullptr);
            }
            Frame();
            break;
        }
        default: {
            // The clocks and the animations move by separate amounts: 0 to 2 whole seconds, up to
            // 999 further milliseconds, and a Run of 0.05 to 1.5. With 2 and 500 the clocks gain 2
            // and 2500. So timers may fall due in the middle of an animation, and animations may
            // end while the seconds stand still.
            const int seconds = pick(3);
            what = "time " + std::to_string(seconds);
            exp56_test::g_seconds += seconds;
            exp56_test::g_milliseconds += seconds * 1000 + pick(1000);
            Run(0.05f * static_cast<float>(1 + pick(30)));
            Frame();
            break;
        }
        }
        // Served before the check, so that events still queued by the step are not mistaken for
        // something stuck.
        Serve();
        // Counts the steps that ended with the modal up, not how often it was opened; the fades
        // below are counted the same way.
        modals += ModalRoot(LearnMoreModal) ? 1 : 0;
        fades += Tabbed() && Tabbed()->GetState() == TabbedControlState::Transitioning ? 1 : 0;
        const std::string stuck = Stuck();
        // Stops at the first stuck step, since later ones would only show its consequences. The
        // message carries the step, its kind, the seed and the driver's state, which is enough to
        // replay it.
        ASSERT_TRUE(stuck.empty()) << stuck << " after step " << step << " (" << what << "), seed " << seed
                                   << ", state " << CExperienceDriver_56::GetStateName(m_driver->GetState());
    }
    std::printf("%d presses, %d steps under a learn-more modal, %d during a fade\n", presses, modals, fades);
    // A run in which nothing was pressed, opened or faded would pass every check above without
    // testing them, so each must have happened at least once. This holds for a seed set from
    // outside too.
    EXPECT_GT(presses, 0);
    EXPECT_GT(modals, 0);
    EXPECT_GT(fades, 0);
}

}  // namespace

}  // namespace exp56_carousel_random_run_test
