// The busy pop-up's frame steps.

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/stall_common/StallCommonControllers.h"
#include "stall/ui/stall_common/StallCommonPackage.h"
#include "support/LogCapture.h"
#include "utilities/Path.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "support/BuildPaths.h"

namespace {

// The index is read after each step, so the sequence opens with 1 and wraps from 3 to 0 on the
// fourth step. The controller is never given an item, so stepping must work without a picture to
// update.
TEST(BusyBurgerControllerTest, FramesFollowTwoThreeFourOneAndGoOnWithoutAnItem)
{
    StallCommon::CBusyBurgerController controller;
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        controller.NextFrame();
        shown.push_back(controller.GetFrameIndex());
    }
    EXPECT_EQ(shown, (std::vector<int> { 1, 2, 3, 0, 1 }));
}

// The pop-up's script forwards "image-source" to its picture, and the package holds each frame it names.
TEST(BusyBurgerControllerTest, ThePopUpOfTheCommonPackageStepsItsPictureThroughTheFourFrames)
{
    testing_support::LogCapture log;
    CLKPackageManager& packages = GetPackageManager();
    packages.LoadPackage("Core", new CLKCorePackage());
    packages.PushPackage("Core");
    auto* common = new CStallCommonPackage();
    common->SetRootFolder(
        (CPath(testing_support::BuildFolder() + "/stall/") + "LKResources" + "StallCommon").ToString());
    packages.LoadPackage("StallCommon", common);
    packages.PushPackage("StallCommon");
    std::unique_ptr<CLKBaseItem> popup(packages.CreateItem("BusyBurger"));
    ASSERT_NE(popup, nullptr);
    popup->Initialize();
    auto* item = dynamic_cast<Core::CLKItem*>(popup.get());
    ASSERT_NE(item, nullptr);
    // The test creates no controller itself, so this cast shows that the package built the pop-up
    // with the right one.
    auto* controller = dynamic_cast<StallCommon::CBusyBurgerController*>(item->GetController());
    ASSERT_NE(controller, nullptr);
    CLKBaseItem* picture = popup->FindItem("popup.frame");
    ASSERT_NE(picture, nullptr);
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) {
        controller->NextFrame();
        // Declared inside the loop so that a failed read cannot pass by repeating the path of the
        // frame before.
        CTString source;
        EXPECT_TRUE(picture->GetProperty("image-src", source));
        shown.push_back(source);
        EXPECT_TRUE(packages.GetImage(source).image) << source;
    }
    // File numbers run one above the frame index: index 1 shows Loading-Nibbo-2, index 0 shows
    // Loading-Nibbo-1. The fifth entry equals the first because the cycle has four frames.
    EXPECT_EQ(shown, (std::vector<std::string> { "/Images/Loading-Nibbo-2.png", "/Images/Loading-Nibbo-3.png",
                                                 "/Images/Loading-Nibbo-4.png", "/Images/Loading-Nibbo-1.png",
                                                 "/Images/Loading-Nibbo-2.png" }));
    // The pop-up was made from these packages, so it goes first. Left to the end of the scope, it
    // would be destroyed after UnloadAll.
    popup.reset();
    packages.UnloadAll();
}

}  // namespace
