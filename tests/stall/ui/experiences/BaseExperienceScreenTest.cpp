// The experience screen on a real stall window: its background under "MainId.base", its controls' lists.

#include "stall/ui/experiences/BaseExperienceScreen.h"

#include "lumenkraft/primitiveitems/LKImageItems.h"
#include "lumenkraft/primitiveitems/LKRectangleItem.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"

#include "ExperienceWindowFixture.h"
#include "RecordingControl.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

class BaseExperienceScreenTest : public ExperienceWindowFixture {
protected:
    // The set names the animations the control reports as unfinished. By default it is empty, so
    // the control holds up no animation.
    std::unique_ptr<RecordingControl> Control(std::set<std::string> unfinished = {})
    {
        return std::make_unique<RecordingControl>(m_journal, std::move(unfinished));
    }

    // The journal since the last call.
    Journal Take()
    {
        // Swapping empties the journal but keeps the same object, which the controls go on writing
        // to.
        Journal taken;
        taken.swap(m_journal);
        return taken;
    }

    // A fixture member, so it outlives the screens local to a test, whose controls still write to
    // it when they are deleted.
    Journal m_journal;
};

// "type property=value" of each child of the screen's root item, in order.
std::vector<std::string> Describe(const CLKBaseItem* root)
{
    // Child order is kept because it is the stacking order under test. A rectangle with id "color"
    // gives "color:rectangle color=#ff102030". A child of another type, or one without the
    // property, gives just its id and a colon, so it fails the comparison instead of being
    // skipped.
    std::vector<std::string> children;
    for (int i = 0; i < root->GetChildCount(); ++i) {
        const CLKBaseItem* child = root->GetChildAt(i);
        CTString value;
        std::string text = std::string(child->GetId()) + ":";
        // The property is asked for after the type has matched, and value is read only when
        // GetProperty returns true.
        if (dynamic_cast<const Core::CLKRectangleItem*>(child) && child->GetProperty("color", value)) {
            text += "rectangle color=" + std::string(value);
        } else if (dynamic_cast<const Core::CLKStretchImageItem*>(child) && child->GetProperty("image-src", value)) {
            text += "image src=" + std::string(value);
        }
        children.push_back(text + (child->IsVisible() ? "" : " hidden"));
    }
    return children;
}

// The four cases cover neither, either and both of colour and image. Each runs one full Show and
// Hide, and the base must end with as many children as it began with.
TEST_F(BaseExperienceScreenTest, ShowPutsTheBackgroundUnderTheBaseThenShowsTheControlsAndHideTakesItAway)
{
    const struct {
        const char* color;
        const char* image;
        std::vector<std::string> background;
    } cases[] = {
        { "", "", {} },
        { "#ff102030", "", { "color:rectangle color=#ff102030" } },
        { "", "Images/busy_burger.png", { "color:image src=Images/busy_burger.png" } },
        // The image lies above the colour, under the same id.
        { "#ff102030",
          "Images/busy_burger.png",
          { "color:rectangle color=#ff102030", "color:image src=Images/busy_burger.png" } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.color) + " / " + test.image);
        CPhaseDefinition phase;
        phase.BackgroundColor = test.color;
        phase.BackgroundMediaID = test.image;
        CBaseExperienceScreen screen;
        screen.SetName("PreOrder");
        screen.SetBackground(phase);
        screen.AddControl("Slideshow", "Slideshow", LKRect(0, 0, 1920, 1080), Control());
        screen.AddControl("Tray", "Tray", LKRect(0, 0, 1080, 160), Control());
        // The base may hold other children already, so the checks count from here instead of
        // expecting a fixed number.
        const size_t before = BaseChildren().size();
        m_log.Messages();
        // Drops what the previous case left: its screen was destroyed at the end of the loop body,
        // and its controls wrote their "deleted" entries then.
        Take();

        screen.Show();
        EXPECT_TRUE(screen.IsShowing());
        // The root is added even when the phase has neither colour nor image; the first case
        // expects it with no children.
        ASSERT_EQ(BaseChildren().size(), before + 1);
        EXPECT_EQ(BaseChildren().back(), "ScreenBackground");
        CLKBaseItem* root = Base()->FindChild("ScreenBackground");
        EXPECT_EQ(Describe(root), test.background);
        EXPECT_EQ(Take(), (Journal { "Slideshow show", "Tray show" }));
        const std::vector<std::string> logged = m_log.Messages();
        // The lines are searched for one by one, so other messages logged during Show don't
        // matter.
        for (const char* line : { "Debug | Showing Slideshow control.", "Debug | Showing Tray control." }) {
            EXPECT_NE(std::find(logged.begin(), logged.end(), line), logged.end()) << line;
        }
        EXPECT_EQ(ReportedScreen(), "PreOrder");

        screen.Hide();
        EXPECT_FALSE(screen.IsShowing());
        EXPECT_EQ(BaseChildren().size(), before);
        EXPECT_EQ(Base()->FindChild("ScreenBackground"), nullptr);
        EXPECT_EQ(Take(), (Journal { "Slideshow hide", "Tray hide" }));
        EXPECT_EQ(ReportedScreen(), "<closed>");
    }
}

TEST_F(BaseExperienceScreenTest, ControlsMoveBetweenTheListsAndAreShownOrHiddenOnlyWhileTheScreenShows)
{
    CBaseExperienceScreen screen;
    screen.AddControl("Slideshow", "Slideshow", LKRect(), Control());
    // This overload takes no type name; the control's own name serves as its type, as the
    // GetTypeName check below shows.
    screen.AddInactiveControl("Tray", LKRect(), Control());
    screen.AddInactiveControl("Sidebar", "Sidebar", LKRect(), Control());
    screen.Build();
    // Active in list order, then inactive in name order.
    EXPECT_EQ(Take(), (Journal { "Slideshow build", "Sidebar build", "Tray build" }));
    EXPECT_EQ(screen.FindControl("Tray")->GetTypeName(), "Tray");

    // While hidden nothing is shown or hidden.
    screen.ActivateControl("Tray");
    // Both calls change the lists at once, but the controls hear nothing until the screen shows.
    screen.DeactivateControl("Slideshow");
    EXPECT_EQ(Take(), Journal {});
    EXPECT_TRUE(screen.IsControlActive("Tray"));
    EXPECT_FALSE(screen.IsControlActive("Slideshow"));

    screen.Show();
    // Slideshow was deactivated while the screen was hidden, so Show reaches Tray alone.
    EXPECT_EQ(Take(), (Journal { "Tray show" }));
    // Tray is already active and Slideshow already inactive, so neither call does anything; a
    // second "Tray show" here would be an error.
    screen.EnsureControlActive("Tray");
    screen.DeactivateControlIfActive("Slideshow");
    EXPECT_EQ(Take(), Journal {});
    screen.EnsureControlActive("Sidebar");
    screen.ActivateControl("Slideshow");
    // A control activated goes to the end of the active list, which is now Tray, Sidebar,
    // Slideshow. With Tray taken out next, the notices below reach Sidebar before Slideshow.
    EXPECT_EQ(Take(), (Journal { "Sidebar show", "Slideshow show" }));
    screen.DeactivateControlIfActive("Tray");
    EXPECT_EQ(Take(), (Journal { "Tray hide" }));

    // Only active controls hear the screen's notices.
    screen.BroadcastEvent("OrderStart", nullptr);
    screen.Refresh();
    screen.OnTimerElapsed();
    // Each notice goes to all active controls before the next one starts. Tray, now inactive, gets
    // none.
    EXPECT_EQ(Take(), (Journal { "Sidebar event OrderStart", "Slideshow event OrderStart", "Sidebar refresh",
                                 "Slideshow refresh", "Sidebar timer", "Slideshow timer" }));

    screen.DeactivateAllControls();
    EXPECT_EQ(Take(), (Journal { "Sidebar hide", "Slideshow hide" }));
    EXPECT_TRUE(screen.GetActiveControls().empty());
    screen.Hide();
    // The controls were hidden when they were deactivated, so Hide finds no active control and
    // none is hidden twice.
    EXPECT_EQ(Take(), Journal {});
    for (const char* name : { "Sidebar", "Slideshow", "Tray" }) {
        EXPECT_FALSE(screen.IsControlActive(name)) << name;
        // Deactivating keeps the control: the screen still owns it and finds it by name, so it can
        // be activated again.
        EXPECT_NE(screen.FindControl(name), nullptr) << name;
    }
}

TEST_F(BaseExperienceScreenTest, AnimationsAreFinishedOnlyWhenEveryActiveControlHasFinishedThem)
{
    CBaseExperienceScreen screen;
    // With no active control there is nothing to wait for, so the answer is true.
    EXPECT_TRUE(screen.AreAnimationsFinished("Total"));
    screen.AddControl("Tray", "Tray", LKRect(), Control());
    screen.AddControl("Order", "OrderConfirmation", LKRect(), Control({ "Total" }));
    // The screen was never shown, yet its active controls play: unlike show and hide, animations
    // don't depend on the screen showing.
    screen.PlayAnimation("Total");
    EXPECT_EQ(Take(), (Journal { "Tray play Total", "Order play Total" }));
    EXPECT_FALSE(screen.AreAnimationsFinished("Total"));
    // The question is asked per animation: Order holds up "Total" and not "Exit".
    EXPECT_TRUE(screen.AreAnimationsFinished("Exit"));
    screen.DeactivateControl("Order");
    // Order still reports "Total" as unfinished, but once inactive it no longer counts, and Tray
    // alone decides.
    EXPECT_TRUE(screen.AreAnimationsFinished("Total"));
}

// The names are chosen against the alphabet to tell the two orders apart: active controls go in
// the order they were added, Second before First, and inactive ones by name, Alpha before Zeta
// although Zeta was added first.
TEST_F(BaseExperienceScreenTest, TheScreenDeletesItsActiveControlsInOrderThenItsInactiveOnes)
{
    {
        CBaseExperienceScreen screen;
        screen.AddInactiveControl("Zeta", LKRect(), Control());
        screen.AddInactiveControl("Alpha", LKRect(), Control());
        screen.AddControl("Second", "Tray", LKRect(), Control());
        screen.AddControl("First", "Tray", LKRect(), Control());
        screen.SetOverlayActive(true);
        screen.OnOverlayShown();
        screen.OnOverlayHidden();
        // The two inactive controls hear nothing of the overlay.
        EXPECT_EQ(Take(), (Journal { "Second overlay active", "First overlay active", "Second overlay shown",
                                     "First overlay shown", "Second overlay hidden", "First overlay hidden" }));
    }
    // Read after the block has ended, since the deletions happen in the screen's destructor.
    EXPECT_EQ(Take(), (Journal { "Second deleted", "First deleted", "Alpha deleted", "Zeta deleted" }));
}

}  // namespace
