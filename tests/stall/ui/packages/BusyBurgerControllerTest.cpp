// The busy pop-up's frame steps.

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/controllers/StallCommonControllers.h"
#include "stall/ui/packages/StallCommonPackage.h"
#include "support/LogCapture.h"
#include "utilities/Path.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include "support/BuildPaths.h"

namespace {

// Checks the frame counter on its own and then inside the real pop-up. The first test steps a bare
// controller with no item behind it. The second stacks Core below StallCommon, makes BusyBurger
// through the package manager, initialises it, and steps the controller found on the item once.
TEST(BusyBurgerControllerTest, FramesFollowTwoThreeFourOneAndGoOnWithoutAnItem)
{
    StallCommon::CBusyBurgerController controller;
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        controller.NextFrame();
        shown.push_back(controller.GetFrameIndex());
    }
    // The index starts at 0 and counts from zero, so frame two of the test's name is index 1. Four
    // steps wrap back to 0, and the fifth shows that the cycle starts again.
    EXPECT_EQ(shown, (std::vector<int> { 1, 2, 3, 0, 1 }));
}

TEST(BusyBurgerControllerTest, ThePopUpOfTheCommonPackageCarriesTheControllerAndSteps)
{
    testing_support::LogCapture log;
    CLKPackageManager& packages = GetPackageManager();
    packages.LoadPackage("Core", new CLKCorePackage());
    packages.PushPackage("Core");
    auto* common = new CStallCommonPackage();
    common->SetRootFolder((CPath(testing_support::BuildFolder() + "/stall/") + "LKResources" + "StallCommon").ToString());
    packages.LoadPackage("StallCommon", common);
    packages.PushPackage("StallCommon");
    std::unique_ptr<CLKBaseItem> popup(packages.CreateItem("BusyBurger"));
    ASSERT_NE(popup, nullptr);
    popup->Initialize();
    auto* item = dynamic_cast<Core::CLKItem*>(popup.get());
    ASSERT_NE(item, nullptr);
    auto* controller = dynamic_cast<StallCommon::CBusyBurgerController*>(item->GetController());
    ASSERT_NE(controller, nullptr);
    controller->NextFrame();
    EXPECT_EQ(controller->GetFrameIndex(), 1);
    // The item is destroyed before the packages that made it are unloaded; left to the end of the
    // scope, it would outlive them.
    popup.reset();
    packages.UnloadAll();
}

}  // namespace
