// The hotspot's hold timed by the UI manager's ticks, and the observed area's events and tint.

#include "stall/ui/stall_common/WidgetHarness.h"

#include "stall/ui/stall_common/StallCommonTouchAreas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The helpers press and release at (150, 100), the middle of a frame that spans 50 to 250 across
// and 50 to 150 down, so one point serves the hotspot and the observed area alike.
class TouchAreasTest : public widget_test::WidgetHarness {
protected:
    Core::CLKItem* AddHotspot(const char* holdMilliseconds)
    {
        Core::CLKItem* hotspot =
            AddWidget("Hotspot", "hotspot", LKRect(50, 50, 200, 100), { { "hold-duration", holdMilliseconds } });
        // AddWidget has already reported a failed creation; the null goes back so that the test's
        // own ASSERT_TRUE stops it.
        if (hotspot) {
            Watch(hotspot, "onTriggered");
        }
        return hotspot;
    }
    void Down()
    {
        Press(150, 100);
        // The posted work is served here, so timers and journal can be checked as soon as the
        // helper returns.
        m_host.RunPosted();
    }
    void Up()
    {
        Release(150, 100);
        m_host.RunPosted();
    }
};

TEST_F(TouchAreasTest, AHoldOfTheFullDurationTriggersOnceAndAShorterOneNothing)
{
    ASSERT_TRUE(AddHotspot("2000"));
    Down();
    EXPECT_EQ(m_manager.GetTimerCount(), 1);
    // Fifteen ticks of 0.1 s make 1.5 s, short of the 2000 ms hold.
    Tick(1.5f);
    Up();
    EXPECT_EQ(m_manager.GetTimerCount(), 0);
    EXPECT_TRUE(m_journal.empty());

    // A new press starts a new, full hold.
    Down();
    Tick(1.5f);
    EXPECT_TRUE(m_journal.empty());
    // This press has now lasted 2.5 s. Had the 1.5 s of the first press been kept, the event would
    // have come before the empty check above.
    Tick(1.0f);
    EXPECT_EQ(m_journal, (std::vector<std::string> { "hotspot:onTriggered" }));
    EXPECT_EQ(m_manager.GetTimerCount(), 0);
    // Holding on for longer than another full duration shows that the timer does not repeat, and
    // the release adds no event either.
    Tick(3.0f);
    Up();
    EXPECT_EQ(m_journal.size(), 1u);
}

TEST_F(TouchAreasTest, SlidingOffTheHotspotCancelsTheHold)
{
    ASSERT_TRUE(AddHotspot("2000"));
    Down();
    Move(160, 100, LKPrimaryHeld);
    // The first move stays on the hotspot; this one lies past its right edge at 250 and its bottom
    // at 150, with the button still held.
    Move(390, 290, LKPrimaryHeld);
    m_host.RunPosted();
    EXPECT_EQ(m_manager.GetTimerCount(), 0);
    Tick(3.0f);
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(TouchAreasTest, ASecondPressDoesNotRestartTheHoldAndZeroFiresAtTheNextTick)
{
    Core::CLKItem* hotspot = AddHotspot("0");
    ASSERT_TRUE(hotspot);
    Down();
    Down();
    EXPECT_EQ(m_manager.GetTimerCount(), 1);
    // Raised from the tick, served on the loop's later pass.
    m_manager.TickTimers(0.01f);
    EXPECT_TRUE(m_journal.empty());
    m_host.RunPosted();
    EXPECT_EQ(m_journal, (std::vector<std::string> { "hotspot:onTriggered" }));
}

TEST_F(TouchAreasTest, AHotspotDeletedMidHoldLeavesNoTimerBehind)
{
    Core::CLKItem* hotspot = AddHotspot("2000");
    ASSERT_TRUE(hotspot);
    Down();
    ASSERT_EQ(m_manager.GetTimerCount(), 1);
    // Deleted while attached: its controller goes without being detached first.
    delete hotspot;
    EXPECT_EQ(m_manager.GetTimerCount(), 0);
    // Ticking past the 2 s hold would reach the freed controller if its timer were still
    // registered.
    Tick(3.0f);
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(TouchAreasTest, AnObservedAreaTintsWhileDownAndPassesItsTouchesOnInOrder)
{
    Core::CLKItem* area = AddWidget("ObservationMouseArea", "area", LKRect(50, 50, 200, 100),
                                    { { "observation-screen-name", "" }, { "touch-color", "#ff40c0ff" } });
    ASSERT_TRUE(area);
    for (const char* event : { "onPrimaryDown", "onPrimaryUp", "onPrimaryClick" }) {
        Watch(area, event);
    }
    CLKBaseItem* touchArea = area->FindItem("TouchArea");
    ASSERT_TRUE(touchArea);
    int color = 0;
    Down();
    ASSERT_TRUE(touchArea->GetProperty<int>("color", color));
    // With an alpha of ff the int is negative, so it is compared as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(color), 0xFF40C0FFu);
    Up();
    ASSERT_TRUE(touchArea->GetProperty<int>("color", color));
    EXPECT_EQ(color, 0);
    Down();
    // Released outside the area, the touch still reports its up but no click, hence five journal
    // entries and not six.
    Release(390, 290);
    m_host.RunPosted();
    EXPECT_EQ(m_journal, (std::vector<std::string> { "area:onPrimaryDown", "area:onPrimaryUp", "area:onPrimaryClick",
                                                     "area:onPrimaryDown", "area:onPrimaryUp" }));
}

}  // namespace
