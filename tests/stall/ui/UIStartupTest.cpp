#include "stall/ui/UIStartup.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(UIStartupTest, GeometryFollowsTheConfiguredOrientationAndTheDisplaysRotation)
{
    struct Case {
        bool portrait;
        int rotation;
        int screenWidth, screenHeight;
        int designWidth, designHeight;
        bool setLandscape;
        bool landscape;
        int extentWidth, extentHeight;
    };
    // Screens as SDL reports them: a landscape panel not yet turned to a portrait stall is turned by the stall,
    // so the extent takes its sides swapped. A panel that already stands the configured way keeps its sides,
    // whatever rotation it reports (0 also stands for a rotation that could not be read).
    const Case cases[] = {
        { true, 0, 1920, 1080, 1080, 1920, true, false, 1080, 1920 },
        { true, 2, 1920, 1080, 1080, 1920, true, false, 1080, 1920 },
        { true, 1, 1080, 1920, 1080, 1920, false, false, 1080, 1920 },
        { true, 3, 1080, 1920, 1080, 1920, false, false, 1080, 1920 },
        { false, 1, 1080, 1920, 1920, 1080, true, true, 1920, 1080 },
        { false, 3, 1080, 1920, 1920, 1080, true, true, 1920, 1080 },
        { false, 0, 1920, 1080, 1920, 1080, false, true, 1920, 1080 },
        { false, 2, 1920, 1080, 1920, 1080, false, true, 1920, 1080 },
        // A natively portrait panel, or one whose rotation is unknown, standing as a portrait stall wants it.
        { true, 0, 1080, 1920, 1080, 1920, true, false, 1080, 1920 },
        { true, 2, 1080, 1920, 1080, 1920, true, false, 1080, 1920 },
        // A landscape stall on a panel that reports a turn but stands landscape.
        { false, 1, 1920, 1080, 1920, 1080, true, true, 1920, 1080 },
        // A portrait stall told of a turn while the screen still stands landscape.
        { true, 1, 1920, 1080, 1080, 1920, false, false, 1080, 1920 },
        // No screen size known: the sides stay unknown.
        { true, 0, 0, 0, 1080, 1920, true, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.portrait ? "portrait" : "landscape") + " rotation " + std::to_string(c.rotation) +
                     " screen " + std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
        const UIGeometry geometry = ComputeUIGeometry(c.portrait, c.rotation, c.screenWidth, c.screenHeight);
        EXPECT_EQ(geometry.designWidth, c.designWidth);
        EXPECT_EQ(geometry.designHeight, c.designHeight);
        EXPECT_EQ(geometry.setLandscape, c.setLandscape);
        if (geometry.setLandscape) {
            EXPECT_EQ(geometry.landscape, c.landscape);
        }
        EXPECT_EQ(geometry.extentWidth, c.extentWidth);
        EXPECT_EQ(geometry.extentHeight, c.extentHeight);
    }
}

TEST(UIStartupTest, TheWindowedStallIsCentredOnTheExtent)
{
    int rect[4];
    WindowedClientRect(false, 1920, 1080, rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int> { 277, 156, 277 + 1366, 156 + 768 }));
    // Odd halves drop their fractions.
    WindowedClientRect(true, 1081, 1921, rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int> { 540 - 384, 960 - 683, 156 + 768, 277 + 1366 }));
}

TEST(UIStartupTest, FontFilesEndInTtfOrOtfExactly)
{
    testing_support::TempDir folder;
    for (const char* name : { "a.ttf", "b.otf", "c.TTF", "d.ttf.bak", "ttf", "xttf", "tf", "e.woff" }) {
        folder.Write(name, "x");
    }
    std::vector<std::string> files = ListFontFiles(folder.Str());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> { folder.Str() + "a.ttf", folder.Str() + "b.otf", folder.Str() + "ttf",
                                                 folder.Str() + "xttf" }));
    EXPECT_TRUE(ListFontFiles(folder.Str() + "missing/").empty());
}

// The frame loop's pace on a still screen: one pass per refresh period, and no composite once the screen is
// drawn unless something changed or the still refresh is due.
TEST(UIStartupTest, AStillScreenIsPacedAndNotComposedAgain)
{
    double now = 100.0;
    CFramePacer pacer([&now]() { return now; });
    int composed = 0;
    uint32_t waited = 0;
    // One second of passes that take no time of their own.
    for (int pass = 0; pass < 60; ++pass) {
        composed += pacer.ShouldCompose(pass == 0) ? 1 : 0;
        const uint32_t wait = pacer.WaitBeforeNextPass();
        EXPECT_GE(wait, 16u);
        EXPECT_LE(wait, 17u);
        waited += wait;
        now += wait / 1000.0;
    }
    EXPECT_GE(waited, 990u);
    // The first frame and the still refresh twice a second.
    EXPECT_LE(composed, 3);
    EXPECT_TRUE(pacer.ShouldCompose(true));
    // A pass that ran over its period is not made up for.
    now += 1.0;
    EXPECT_EQ(pacer.WaitBeforeNextPass(), 0u);
    EXPECT_GE(pacer.WaitBeforeNextPass(), 16u);
}

}  // namespace
