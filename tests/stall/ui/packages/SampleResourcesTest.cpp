// The package folders the program finds beside it: every layout and pop-up the UI manager and the modes
// name loads from them through the package manager.

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/primitiveitems/LKLayerItems.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/admin/AdminControllers.h"
#include "stall/ui/carhop/CarhopControllers.h"
#include "stall/ui/stall_common/StallCommonControllers.h"
#include "stall/ui/admin/AdminPackage.h"
#include "stall/ui/carhop/CarhopPackage.h"
#include "stall/ui/stall_common/StallCommonPackage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <typeindex>
#include "support/BuildPaths.h"

namespace {

const std::string kResources = testing_support::BuildFolder() + "/stall/LKResources/";

class SampleResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetPackageManager().LoadPackage("Core", new CLKCorePackage);
        GetPackageManager().PushPackage("Core");
        Stack("StallCommon", new CStallCommonPackage);
        Stack("Admin", new CAdminPackage);
        Stack("Carhop", new CCarhopPackage);
    }
    void TearDown() override { GetPackageManager().UnloadAll(); }

    static void Stack(const char* name, CLKPackage* package)
    {
        package->SetRootFolder(kResources + name);
        GetPackageManager().LoadPackage(name, package);
        GetPackageManager().PushPackage(name);
    }

    static std::unique_ptr<CLKBaseItem> Make(const std::string& type)
    {
        return std::unique_ptr<CLKBaseItem>(GetPackageManager().CreateItem(type));
    }

    static CTString Text(const CLKBaseItem* item)
    {
        CTString text = "<none>";
        return item && item->GetProperty("text", text) ? text : CTString("<none>");
    }

    static bool Visible(const CLKBaseItem* item)
    {
        bool visible = false;
        return item && item->GetProperty("visible", visible) && visible;
    }
};

template <typename Controller>
bool Controls(const CLKBaseItem* item)
{
    const auto* withController = dynamic_cast<const Core::CLKItem*>(item);
    return withController && dynamic_cast<const Controller*>(withController->GetController());
}

TEST_F(SampleResourcesTest, EveryScreenAndPopUpLoadsWithoutItsScriptsNameForATitle)
{
    const char* const screens[] = {
        // The UI manager's boot screen and the busy pop-up of both modes.
        "StallBootScreen",
        "BusyBurger",
    };
    for (const char* screen : screens) {
        std::unique_ptr<CLKBaseItem> item = Make(screen);
        ASSERT_TRUE(item) << screen;
        // What is not under a layer of its parent's draws into a layer of its own.
        const std::string layer = screen == std::string("StallBootScreen") ? "bootbase."
                                  : screen == std::string("BusyBurger")    ? "popup."
                                                                           : "";
        // A script's name is no text for a customer.
        EXPECT_EQ("<none>", Text(item->FindItem(layer + "title"))) << screen;
    }
    // The modes' pictures.
    for (const char* image : { "Images/busy_burger.png", "Images/admin_badge.png", "Images/empty_profile.png" }) {
        EXPECT_TRUE(GetPackageManager().GetImage(image).image) << image;
    }
    // The admin and carhop screens are the packages' own (their items are checked with the screens): each loads.
    for (const char* screen : { "CarhopLoginScreen", "CarhopTicketRetrievalScreen", "CarhopSubTicketSelectionScreen",
                                "CarhopPaymentScreen", "CarhopPaymentPrompt", "CarhopDisconnectedModalScreen" }) {
        EXPECT_TRUE(Make(screen)) << screen;
    }
    for (const char* screen :
         { "AdminLoginScreen", "StallDiagnostics", "SonarAnalysis", "SetupHardware", "SetupIdentity",
           "SetupOrientation", "SetupRedButtonAuto", "SetupRedButtonManual", "SetupSummary", "SetupTimezone" }) {
        EXPECT_TRUE(Make(screen)) << screen;
    }
}

TEST_F(SampleResourcesTest, TheLayoutsHoldTheItemsTheModesReach)
{
    // The modes put their layouts into the main layer's base.
    std::unique_ptr<CLKBaseItem> main = Make("Main");
    ASSERT_TRUE(main);
    EXPECT_TRUE(dynamic_cast<Core::CLKLayerItem*>(main->FindChild("base")));

    std::unique_ptr<CLKBaseItem> admin = Make("Admin");
    ASSERT_TRUE(admin);
    EXPECT_TRUE(Controls<Admin::CAdminController>(admin.get()));
    EXPECT_TRUE(Controls<Admin::CAdminLoginScreenController>(admin->FindChild("AdminLogin")));
    EXPECT_TRUE(Controls<Admin::CStallDiagnosticsController>(admin->FindChild("StallDiagnostics")));
    EXPECT_TRUE(Controls<Admin::CSonarAnalysisController>(admin->FindChild("SonarAnalysis")));
    for (const char* id : { "SetupHardware", "SetupIdentity", "SetupOrientation", "SetupRedButtonAuto",
                            "SetupRedButtonManual", "SetupSummary", "SetupTimezone", "StallDiagnostics" }) {
        CLKBaseItem* screen = admin->FindChild(id);
        ASSERT_TRUE(screen) << id;
        // Only the first layout shows until the screens' controllers take over.
        EXPECT_FALSE(Visible(screen)) << id;
    }
    EXPECT_TRUE(Visible(admin->FindChild("AdminLogin")));

    std::unique_ptr<CLKBaseItem> carhop = Make("Carhop");
    ASSERT_TRUE(carhop);
    EXPECT_TRUE(Controls<Carhop::CCarhopController>(carhop.get()));
    EXPECT_TRUE(Controls<Carhop::CCarhopLoginScreenController>(carhop->FindChild("Login")));
    EXPECT_TRUE(Visible(carhop->FindChild("Login")));
    EXPECT_TRUE(Controls<Carhop::CCarhopPaymentPromptController>(carhop->FindItem("Payment.CarhopPaymentPrompt")));
    CTString picture;
    const char* image = "Payment.CustomerBase.CustomerInfoArea.DefaultCustomerImage";
    ASSERT_TRUE(carhop->FindItem(image));
    EXPECT_TRUE(carhop->FindItem(image)->GetProperty("image-src", picture));
    EXPECT_EQ("Images/empty_profile.png", picture);
}

TEST_F(SampleResourcesTest, TheBootScreenListsTheLast25MessagesEachEndingInCrLf)
{
    std::unique_ptr<CLKBaseItem> boot = Make("StallBootScreen");
    ASSERT_TRUE(boot);
    auto* controller =
        dynamic_cast<StallCommon::CStallBootScreenController*>(dynamic_cast<Core::CLKItem&>(*boot).GetController());
    ASSERT_TRUE(controller);
    controller->AddMessage("Message 1");
    EXPECT_EQ("Message 1\r\n", Text(boot->FindItem("bootbase.TextArea")));
    std::string expected;
    for (int index = 2; index <= 30; ++index) {
        // An empty text and one with its own line breaks are one line each.
        const std::string line = index == 10 ? "" : index == 20 ? "two\nparts" : "Message " + std::to_string(index);
        controller->AddMessage(line);
        if (index >= 6) {
            expected += line + "\r\n";
        }
    }
    EXPECT_EQ(expected, Text(boot->FindItem("bootbase.TextArea")));
}

TEST(SampleFontsTest, TheProgramFontsLieBesideThePackages)
{
    for (const char* font : { "tahoma.ttf", "tahomabd.ttf", "LiberationSans-Regular.ttf", "Comfortaa-Regular.ttf" }) {
        // Links into the system's font packages, which must be there.
        EXPECT_TRUE(std::filesystem::is_regular_file(kResources + "Fonts/" + font)) << font;
    }
}

}  // namespace
