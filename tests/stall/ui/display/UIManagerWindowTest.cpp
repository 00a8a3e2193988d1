/*
 * Checks that a title set through the UI manager reaches its host's X window, reading it back
 * through XdoTool.
 */
#include "stall/ui/UIManager.h"

#include "lumenkraft/host/LKWnd.h"

#include "lumenkraft/support/RecordingCompositor.h"
#include "support/XdoTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include "support/BuildPaths.h"

namespace {

TEST(UIManagerWindowTest, TheWindowTitleIsTheOneTheXServerShows)
{
    CLKWnd window(std::make_unique<testing_support::RecordingCompositor>());
    const int rect[4] = { 0, 0, 320, 240 };
    // Starts with a different title, so the comparison below cannot pass on the creation title
    // alone.
    ASSERT_TRUE(window.Create(0, rect, false, "Stall"));
    window.PumpMessages();
    {
        // The manager is handed the window's bare address, so this inner scope destroys it first.
        CUIManager manager;
        manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        manager.SetHost(&window);
        manager.SetWindowTitle("Stall 0412-07");
        testing_support::XdoTool xdo;
        ASSERT_TRUE(xdo.WaitForWindow());
        EXPECT_EQ(xdo.WindowTitle(), "Stall 0412-07");
        manager.Shutdown();
    }
}

}  // namespace
