// The stall's UI packages on the framework's package manager, with package folders in a temporary root.

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemController.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/support/TestImages.h"
#include "stall/ui/admin/AdminControllers.h"
#include "stall/ui/carhop/CarhopControllers.h"
#include "stall/ui/packages/Exp56Controllers.h"
#include "stall/ui/packages/ExpDriveThruControllers.h"
#include "stall/ui/stall_common/KeypadController.h"
#include "stall/ui/stall_common/MediaController.h"
#include "stall/ui/stall_common/StallCommonButtons.h"
#include "stall/ui/stall_common/StallCommonControllers.h"
#include "stall/ui/stall_common/StallCommonTouchAreas.h"
#include "stall/ui/items/LKVideoItem.h"
#include "stall/ui/admin/AdminPackage.h"
#include "stall/ui/carhop/CarhopPackage.h"
#include "stall/ui/packages/CustomerProfilePackage.h"
#include "stall/ui/packages/Exp56Package.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"
#include "stall/ui/packages/MarketingPackage.h"
#include "stall/ui/stall_common/StallCommonPackage.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utilities/video_playback/ClipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

using namespace testing_support;

namespace {

// The class a name makes; void where the test does not look (a script item, or no controller).
struct TypeRow {
    // Passed to CreateItem as the type. Where the item column is kAny it also names the script
    // file that the test writes.
    const char* name;
    // The exact class expected, not a base of it. With kAny the test looks for the script's child
    // "inside" instead.
    std::type_index item;
    // This column is compared even when it holds kAny: ControllerType answers kAny for an item
    // without a controller, so such a row demands that there is none.
    std::type_index controller;
};

// Gives the key of a class known at compile time, to be compared with typeid of a live object,
// which reports the most derived class of a polymorphic one. Two keys are equal only for the very
// same class, so a subclass of the expected one fails the comparison.
template <typename T>
std::type_index Type()
{
    return std::type_index(typeid(T));
}
// The key of void works as a marker because no object can have that type, so it cannot be mistaken
// for the class of a made item or controller.
const std::type_index kAny = Type<void>();

struct PackageCase {
    // Used three ways: as the name the package is loaded under, as its folder below the temporary
    // root and as the trace shown with a failure.
    const char* label;
    // A factory and not a ready package, so building the table creates no package; each one comes
    // into being when its own case is stacked.
    std::function<CLKPackage*()> make;
    std::vector<TypeRow> rows;
};

// The table behind EveryRegisteredNameMakesItsClass. Names such as "Asset", "Tab" and "Text"
// appear under both "5.6" and "DriveThru" with different classes, which works because each package
// is asked directly and leaves the stack before the next case. A new row with kAny as its item
// gets its script from the test, while a row with a class must be makeable without one.
std::vector<PackageCase> PackageCases()
{
    using namespace StallCommon;
    return {
        { "StallCommon",
          [] { return new CStallCommonPackage; },
          {
              { "BusyBurger", kAny, Type<CBusyBurgerController>() },
              { "Button", kAny, Type<CButtonController>() },
              { "Hotspot", kAny, Type<CHotspotItemController>() },
              { "Keypad", kAny, Type<CKeypadController>() },
              { "KeypadTextBox", kAny, Type<CKeypadTextBoxController>() },
              { "Media", kAny, Type<CMediaController>() },
              { "ObservationMouseArea", kAny, Type<CObservationMouseAreaController>() },
              { "SegmentedButton", kAny, Type<CSegmentedButtonController>() },
              { "SimpleButton", kAny, Type<CSimpleButtonController>() },
              { "SimpleToggleButton", kAny, Type<CSimpleToggleButtonController>() },
              { "StallBootScreen", kAny, Type<CStallBootScreenController>() },
              { "ToggleButton", kAny, Type<CToggleButtonController>() },
              { "Video", Type<CLKVideoItem>(), kAny },
          } },
        { "Admin",
          [] { return new CAdminPackage; },
          {
              { "Admin", kAny, Type<Admin::CAdminController>() },
              { "AdminLoginScreen", kAny, Type<Admin::CAdminLoginScreenController>() },
              { "SonarAnalysis", kAny, Type<Admin::CSonarAnalysisController>() },
              { "StallDiagnostics", kAny, Type<Admin::CStallDiagnosticsController>() },
              { "SetupHardware", kAny, Type<Admin::CSetupHardwareController>() },
              { "SetupIdentity", kAny, Type<Admin::CSetupIdentityController>() },
              { "SetupOrientation", kAny, Type<Admin::CSetupOrientationController>() },
              { "SetupRedButtonAuto", kAny, Type<Admin::CSetupRedButtonAutoController>() },
              { "SetupRedButtonManual", kAny, Type<Admin::CSetupRedButtonManualController>() },
              { "SetupSummary", kAny, Type<Admin::CSetupSummaryController>() },
              { "SetupTimezone", kAny, Type<Admin::CSetupTimezoneController>() },
          } },
        { "Carhop",
          [] { return new CCarhopPackage; },
          {
              { "Carhop", kAny, Type<Carhop::CCarhopController>() },
              { "CarhopDisconnectedModalScreen", kAny, Type<Carhop::CCarhopDisconnectedModalScreenController>() },
              { "CarhopLoginScreen", kAny, Type<Carhop::CCarhopLoginScreenController>() },
              { "CarhopPaymentPrompt", kAny, Type<Carhop::CCarhopPaymentPromptController>() },
              { "CarhopPaymentScreen", kAny, Type<Carhop::CCarhopPaymentScreenController>() },
              { "CarhopSubTicketSelectionScreen", kAny, Type<Carhop::CCarhopSubTicketSelectionScreenController>() },
              { "CarhopTicketRetrievalScreen", kAny, Type<Carhop::CCarhopTicketRetrievalScreenController>() },
          } },
        { "5.6",
          [] { return new CExp56Package; },
          {
              { "OrderConfirmationList", Type<Exp56::COrderConfirmationList>(),
                Type<Exp56::COrderConfirmationListController>() },
              { "Asset", Type<Core::CLKItem>(), Type<Exp56::CAssetController>() },
              { "Tab", Type<Core::CLKItem>(), Type<Exp56::CTabController>() },
              { "LearnMoreModal", Type<Core::CLKItem>(), Type<Exp56::CLearnMoreController>() },
              { "CustomerMessage", kAny, Type<Exp56::CCustomerMessageController>() },
              { "CustomerCheckoutConfirmation", kAny, Type<Exp56::CCustomerCheckoutConfirmationController>() },
              { "DeliveryOverlay", kAny, Type<Exp56::CDeliveryOverlayController>() },
              { "LogoutConfirmation", kAny, Type<Exp56::CLogoutConfirmationController>() },
              { "StillHereWarning", kAny, Type<Exp56::CStillHereWarningController>() },
              { "TicketAssignFailureAlert", kAny, Type<Exp56::CTicketAssignFailureAlertController>() },
              { "Slider", Type<Core::CLKItem>(), Type<Exp56::CSliderController>() },
              { "Text", Type<Exp56::CRichTextItem>(), kAny },
          } },
        { "DriveThru",
          [] { return new CExpDriveThruPackage; },
          {
              { "OrderConfirmationList", Type<ExpDriveThru::COrderConfirmationList>(),
                Type<ExpDriveThru::COrderConfirmationListController>() },
              { "Asset", Type<Core::CLKItem>(), Type<ExpDriveThru::CAssetController>() },
              { "Tab", Type<Core::CLKItem>(), Type<ExpDriveThru::CTabController>() },
              { "LearnMoreModal", Type<Core::CLKItem>(), Type<ExpDriveThru::CLearnMoreController>() },
              { "TotalOverlay", Type<Core::CLKItem>(), Type<ExpDriveThru::CTotalOverlayController>() },
              { "Slider", Type<Core::CLKItem>(), Type<ExpDriveThru::CSliderController>() },
              { "Text", Type<ExpDriveThru::CRichTextItem>(), kAny },
          } },
    };
}

// The process-wide package manager with the core package at the bottom, emptied after each test.
class StallPackagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading and stacking are two steps under the same name. Core goes first, so whatever a
        // test stacks later lies above it and is preferred where both know a name.
        GetPackageManager().LoadPackage("Core", new CLKCorePackage);
        GetPackageManager().PushPackage("Core");
    }
    // The manager outlives the single test, so without this the packages of one test would still
    // be there for the next.
    void TearDown() override { GetPackageManager().UnloadAll(); }

    // Sets the root folder first, because loading already reads from it: the marketing tests see
    // videos probed and atlases read by then. The folder is appended to the temporary root with no
    // separator added. The pointer passed in is handed back, so a test can go on asking the
    // package directly.
    CLKPackage* Stack(const std::string& name, CLKPackage* package, const std::string& folder)
    {
        package->SetRootFolder(dir.Str() + folder);
        GetPackageManager().LoadPackage(name, package);
        GetPackageManager().PushPackage(name);
        return package;
    }

    // Asks the manager and so searches the stacked packages, unlike package->CreateItem, which
    // asks just one. The caller owns the result, which is null when no package makes the type.
    static std::unique_ptr<CLKBaseItem> Make(const char* type)
    {
        return std::unique_ptr<CLKBaseItem>(GetPackageManager().CreateItem(type));
    }

    // Each test gets a new fixture and so a new folder. GoogleTest runs TearDown before it
    // destroys the fixture, so the packages are unloaded while this member still exists.
    TempDir dir;
};

// Answers kAny in three cases: a null item, an item that is not a CLKItem, and a CLKItem without a
// controller. The cast of a null pointer is simply null, so callers need no check of their own.
std::type_index ControllerType(const CLKBaseItem* item)
{
    const auto* withController = dynamic_cast<const Core::CLKItem*>(item);
    const Core::CLKItemController* controller = withController ? withController->GetController() : nullptr;
    // The pointer is dereferenced inside typeid to get the controller's actual class; typeid of
    // the pointer itself would name the base pointer type for every controller.
    return controller ? std::type_index(typeid(*controller)) : kAny;
}

TEST_F(StallPackagesTest, EveryRegisteredNameMakesItsClass)
{
    for (const PackageCase& c : PackageCases()) {
        SCOPED_TRACE(c.label);
        // A name with only a controller needs a script of that name to give it an item.
        for (const TypeRow& row : c.rows) {
            // The scripts have to be on disk before Stack loads the package. The row "BusyBurger",
            // for example, writes StallCommon/Scripts/BusyBurger.ss, and its child "inside" later
            // proves that the item was built from that file.
            if (row.item == kAny) {
                dir.Write(std::string(c.label) + "/Scripts/" + row.name + ".ss", "Item { id: inside }");
            }
        }
        CLKPackage* package = Stack(c.label, c.make(), c.label);
        for (const TypeRow& row : c.rows) {
            // The package is asked itself and not the manager, so a type of the same name in Core,
            // such as "Text", cannot answer in its place.
            std::unique_ptr<CLKBaseItem> item(package->CreateItem(row.name));
            ASSERT_TRUE(item) << row.name;
            if (row.item != kAny) {
                // Through the reference typeid sees the object and not the smart pointer, and so
                // reports the class that was really made.
                const CLKBaseItem& made = *item;
                EXPECT_EQ(row.item, std::type_index(typeid(made))) << row.name;
            } else {
                // The script's item, with the script's children.
                EXPECT_TRUE(item->FindChild("inside")) << row.name;
            }
            EXPECT_EQ(row.controller, ControllerType(item.get())) << row.name;
        }
        // Leaves only Core on the stack, so the next package is not stacked above this one.
        GetPackageManager().RemoveFromStack(c.label);
    }
}

TEST_F(StallPackagesTest, AnAssetInAnExperienceScriptIsAPlainItemWithTheAssetController)
{
    // The file's name makes the type "Screen", and the names inside are looked up as types in
    // turn: "Asset" and "Text" come from the experience package. The folder is "5.6" although the
    // package is loaded as "Experience"; the two need not agree.
    dir.Write("5.6/Scripts/Screen.ss", "Asset { id: hero Text { id: caption text: 'Burgers' } }");
    Stack("Experience", new CExp56Package, "5.6");

    std::unique_ptr<CLKBaseItem> screen = Make("Screen");
    ASSERT_TRUE(screen);
    CLKBaseItem* hero = screen->FindChild("hero");
    ASSERT_TRUE(hero);
    // Equality of the type keys rules out a subclass: an Asset differs from a plain item by its
    // controller alone.
    EXPECT_EQ(Type<Core::CLKItem>(), std::type_index(typeid(*hero)));
    EXPECT_EQ(Type<Exp56::CAssetController>(), ControllerType(hero));
    // The experience's "Text" stands above the framework's and keeps its properties.
    CLKBaseItem* caption = screen->FindItem("hero.caption");
    ASSERT_TRUE(caption);
    EXPECT_EQ(Type<Exp56::CRichTextItem>(), std::type_index(typeid(*caption)));
    CTString text;
    EXPECT_TRUE(caption->GetProperty("text", text));
    EXPECT_EQ("Burgers", text);
}

TEST_F(StallPackagesTest, TheCustomerProfilePackageLoadsNothingAndShowsImagesFromMemory)
{
    // The script and the picture are valid and lie where the marketing tests' packages would find
    // theirs, so the two refusals below show that this package does not read its folder, not that
    // the files are unusable.
    dir.Write("Profile/Scripts/Screen.ss", "Item { id: inside }");
    dir.Write("Profile/Images/face.png", MakePng(2, 2, Rgba { 9, 9, 9, 255 }));
    auto* profile = new CCustomerProfilePackage;
    Stack("CustomerProfile", profile, "Profile");

    EXPECT_FALSE(Make("Screen"));
    EXPECT_FALSE(GetPackageManager().GetImage("Images/face.png").image);
    // Added after the package was loaded and stacked, and found at once under the given name
    // without another load. The bytes are those of a JPEG 6 wide and 4 high, so the width of 6
    // below identifies this picture.
    ASSERT_TRUE(profile->AddImageFromData("customer_profile.jpg", MakeJpeg(6, 4, Rgba { 0, 255, 0, 255 })));
    LKImageSlice image = GetPackageManager().GetImage("customer_profile.jpg");
    ASSERT_TRUE(image.image);
    EXPECT_EQ(6, image.image->GetWidth());
}

class MarketingPackageTest : public StallPackagesTest {
protected:
    CMarketingPackage* StackMarketing()
    {
        // The downcast holds because Stack returns the very pointer it was given, made here as a
        // CMarketingPackage.
        return static_cast<CMarketingPackage*>(Stack("ExperienceMktg", new CMarketingPackage, "Campaign/media"));
    }

    static void ExpectVideoInfo(const char* name, LKPoint size, int64_t duration)
    {
        LKPoint gotSize;
        // Starts at a value that no caller expects. Names the manager does not know must yield a
        // duration of 0, and starting from 0 would hide a call that never wrote the result.
        int64_t gotDuration = -1;
        GetPackageManager().GetVideoInfo(name, gotSize, gotDuration);
        EXPECT_EQ(size, gotSize) << name;
        EXPECT_EQ(duration, gotDuration) << name;
    }
};

TEST_F(MarketingPackageTest, ProbesTheListedVideosThatOpen)
{
    video_test::ClipSpec clip;
    clip.width = 64;
    clip.height = 48;
    clip.framesPerSecond = 10;
    // Five frames of each colour make ten; at 10 frames per second that is one second, the 1000
    // milliseconds expected below.
    clip.frames = video_test::TwoColours(video_test::kRed, video_test::kBlue, 5);
    // Written empty first to get the full path, with its folders in place, for WriteClip to fill.
    // WriteClip answers with an error text, so an empty string means success.
    const std::string clipPath = dir.Write("Campaign/media/videos/promo.avi", "");
    ASSERT_EQ("", video_test::WriteClip(clipPath, clip));
    dir.Write("Campaign/media/notes.avi", "not a video");
    dir.Write("Campaign/secret.avi", "outside the media folder");

    // Not built with StackMarketing, since the video list has to be set before LoadPackage, which
    // is when the listed files are probed.
    auto* package = new CMarketingPackage;
    package->SetVideoList({ "videos/promo.avi", "missing.avi", "notes.avi", "../secret.avi" });
    // Capturing begins before the load, so the refusal logged for ../secret.avi is caught.
    LogCapture log;
    package->SetRootFolder(dir.Str() + "Campaign/media");
    GetPackageManager().LoadPackage("ExperienceMktg", package);
    GetPackageManager().PushPackage("ExperienceMktg");

    ExpectVideoInfo("videos/promo.avi", LKPoint(64, 48), 1000);
    // A file that does not open is left out: the manager answers its defaults.
    ExpectVideoInfo("missing.avi", LKPoint(-1, -1), 0);
    // One that opens is listed whatever its probe found.
    ExpectVideoInfo("notes.avi", LKPoint(0, 0), 0);
    // A name leading out of the campaign's folder is refused, and said so.
    ExpectVideoInfo("../secret.avi", LKPoint(-1, -1), 0);
    EXPECT_TRUE(log.Has("Skipped video (../secret.avi): not inside the package folder"));

    // Unloading forgets the list and what it found: loading again probes nothing.
    GetPackageManager().UnloadPackage("ExperienceMktg");
    // Loads the same object again, so the test relies on UnloadPackage not deleting it. The list
    // is deliberately not set a second time, and promo.avi, which is still on disk, is therefore
    // unknown.
    GetPackageManager().LoadPackage("ExperienceMktg", package);
    ExpectVideoInfo("videos/promo.avi", LKPoint(-1, -1), 0);
}

TEST_F(MarketingPackageTest, EveryListedAtlasKeepsItsFrames)
{
    // The %s is filled with the frame's name, so one text serves three atlases. TextureID 0 picks
    // the first entry of Textures, and sheet.png is looked for beside the atlas that names it.
    const std::string atlas = R"({"Textures": ["sheet.png"], "Images": [{"Name": "%s", "X": 1, "Y": 2,
          "Width": 3, "Height": 4, "TextureID": 0}]})";
    dir.Write("Campaign/media/first/sheet.png", MakePng(8, 8, Rgba { 255, 0, 0, 255 }));
    dir.Write("Campaign/media/first/atlas.json", StringFormat(atlas.c_str(), "first.png"));
    // Both atlases call their texture sheet.png, but this one is 16 pixels wide and the first is
    // 8. The widths checked below show that neither atlas took the other's sheet.
    dir.Write("Campaign/media/second/deep/sheet.png", MakePng(16, 16, Rgba { 0, 0, 255, 255 }));
    dir.Write("Campaign/media/second/deep/atlas.json", StringFormat(atlas.c_str(), "second.png"));
    // A complete atlas with its texture, so it is the place and not the content that gets it
    // refused.
    dir.Write("Campaign/other/sheet.png", MakePng(4, 4, Rgba { 0, 255, 0, 255 }));
    dir.Write("Campaign/other/atlas.json", StringFormat(atlas.c_str(), "outside.png"));

    auto* package = new CMarketingPackage;
    package->AddAtlas("first/atlas.json");
    // Written with the design's separators.
    package->AddAtlas("second\\deep\\atlas.json");
    // Refused: it would load an atlas and its texture from outside the campaign's folder.
    package->AddAtlas("../other/atlas.json");
    LogCapture log;
    package->SetRootFolder(dir.Str() + "Campaign/media");
    GetPackageManager().LoadPackage("ExperienceMktg", package);
    GetPackageManager().PushPackage("ExperienceMktg");

    EXPECT_FALSE(package->HasAtlasFrame("outside.png"));
    LKImageSlice first = GetPackageManager().GetImage("first.png");
    ASSERT_TRUE(first.image);
    EXPECT_EQ(8, first.image->GetWidth());
    EXPECT_TRUE(log.Has("Skipped texture atlas (../other/atlas.json): not inside the package folder"));
    LKImageSlice frame = GetPackageManager().GetImage("second.png");
    ASSERT_TRUE(frame.image);
    // The slice holds the whole sheet, hence 16 and not the frame's width of 3. The part to draw
    // is given by the rectangle beside it, taken unchanged from the atlas.
    EXPECT_EQ(16, frame.image->GetWidth());
    EXPECT_EQ(LKRect(1, 2, 3, 4), LKRect(frame.x, frame.y, frame.width, frame.height));
}

TEST_F(MarketingPackageTest, ReadsAnImageOnItsFirstUse)
{
    dir.Write("Campaign/media/images/hero.png", MakePng(5, 3, Rgba { 0, 0, 255, 255 }));
    dir.Write("Campaign/hidden.png", MakePng(5, 3, Rgba { 0, 0, 255, 255 }));
    CMarketingPackage* package = StackMarketing();
    // A picture read from disk is kept under the package's root plus its relative path, not under
    // the short name used to ask for it. Taking the root from the package keeps the spelling the
    // same as its own.
    const std::string stored = package->GetRootFolder() + "/images/hero.png";
    // False here and true after GetImage: loading the package does not read the picture, the first
    // lookup does.
    EXPECT_FALSE(package->HasImage(stored));

    LKImageSlice image = GetPackageManager().GetImage("images/hero.png");
    ASSERT_TRUE(image.image);
    EXPECT_EQ(5, image.image->GetWidth());
    EXPECT_TRUE(package->HasImage(stored));
    EXPECT_FALSE(GetPackageManager().GetImage("../hidden.png").image);
}

// Counts whole messages, level prefix included. Text with anything added before or after does not
// match, so tests where part of a message varies use count_if with a search instead.
int CountOf(const std::vector<std::string>& messages, const std::string& message)
{
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

// Campaign content names files; none of them may reach outside the campaign's folder, also not through a link
// (one whose name only matches without regard to case included). Each refusal is an error logged once.
TEST_F(MarketingPackageTest, CampaignPathsLeavingTheFolderAreRefusedEachLoggedOnce)
{
    const Rgba blue { 0, 0, 255, 255 };
    // Two places to fill: first the texture's path, then the frame's name.
    const std::string atlas = R"({"Textures": ["%s"], "Images": [{"Name": "%s", "X": 0, "Y": 0, "Width": 2,
          "Height": 2, "TextureID": 0}]})";
    // The files outside really exist and the atlas there is complete, so a refusal cannot be put
    // down to a file that was not found.
    dir.Write("Campaign/other/secret.png", MakePng(3, 3, blue));
    dir.Write("Campaign/other/secret.avi", "not a video");
    dir.Write("Campaign/other/Outside.ss", "Item { id: outside }");
    dir.Write("Campaign/other/atlas.json", StringFormat(atlas.c_str(), "secret.png", "viaLink.png"));
    dir.Write("Campaign/media/images/kept.png", MakePng(2, 2, blue));
    // This atlas lies inside the folder and is read; only its texture leads out. From
    // Campaign/media/skins, two steps up reach Campaign, and other/secret.png lies below that.
    dir.Write("Campaign/media/skins/atlas.json", StringFormat(atlas.c_str(), "../../other/secret.png", "up.png"));
    dir.Write("Campaign/media/linked/atlas.json", StringFormat(atlas.c_str(), "out/secret.png", "linked.png"));
    // With this link, out/secret.png has no ".." and starts inside the media folder, yet it ends
    // in Campaign/other. Comparing the written path alone would let it through; the link has to be
    // followed first.
    std::filesystem::create_symlink(dir.Path() / "Campaign/other", dir.Path() / "Campaign/media/out");
    std::filesystem::create_symlink(dir.Path() / "Campaign/other", dir.Path() / "Campaign/media/linked/out");
    // The link is called face.png but is asked for as images/FACE.png below, which covers the
    // lookup that ignores case.
    std::filesystem::create_symlink(dir.Path() / "Campaign/other/secret.png",
                                    dir.Path() / "Campaign/media/images/face.png");
    const std::string absolute = dir.Str() + "Campaign/other/secret.png";

    // Has to stand before the AddScript calls, whose messages are counted too.
    LogCapture log;
    auto* package = new CMarketingPackage;
    package->SetRootFolder(dir.Str() + "Campaign/media");
    package->SetVideoList({ "../other/secret.avi", "out/secret.avi", dir.Str() + "Campaign/other/secret.avi" });
    // Two kinds of refusal: the first two atlases lie outside and are skipped whole, while the
    // last two are inside and lose only their texture. The messages differ accordingly.
    for (const char* atlasPath : { "out/atlas.json", "../other/atlas.json", "skins/atlas.json", "linked/atlas.json" }) {
        package->AddAtlas(atlasPath);
    }
    // AddScript gives its answer at the call, before the package is loaded.
    EXPECT_FALSE(package->AddScript("out/Outside.ss"));
    EXPECT_FALSE(package->AddScript("../other/Outside.ss"));
    GetPackageManager().LoadPackage("ExperienceMktg", package);
    GetPackageManager().PushPackage("ExperienceMktg");

    for (const char* name : { "../other/secret.avi", "out/secret.avi" }) {
        ExpectVideoInfo(name, LKPoint(-1, -1), 0);
    }
    EXPECT_FALSE(package->HasItemType("Outside"));
    // Each image is asked for twice, as every frame would.
    for (int round = 0; round < 2; ++round) {
        // Three of the names are atlas frames: viaLink.png belongs to an atlas that was refused,
        // up.png and linked.png to atlases whose texture was. The other four are file paths that
        // lead outside.
        for (const std::string& name :
             { std::string("out/secret.png"), std::string("images/FACE.png"), std::string("../other/secret.png"),
               absolute, std::string("viaLink.png"), std::string("up.png"), std::string("linked.png") }) {
            EXPECT_FALSE(GetPackageManager().GetImage(name).image) << name;
        }
    }
    // The package stays usable.
    EXPECT_TRUE(GetPackageManager().GetImage("images/kept.png").image);

    const std::vector<std::string> messages = log.Messages();
    // Atlases, scripts and videos refused by name are quoted as the campaign wrote them, while a
    // skipped texture is reported with the full path of its atlas.
    for (const std::string& message : {
             std::string("Skipped video (../other/secret.avi): not inside the package folder"),
             std::string("Skipped video (out/secret.avi): not inside the package folder"),
             "Skipped video (" + dir.Str() + "Campaign/other/secret.avi): not inside the package folder",
             std::string("Skipped texture atlas (out/atlas.json): not inside the package folder"),
             std::string("Skipped texture atlas (../other/atlas.json): not inside the package folder"),
             "Texture atlas (" + dir.Str() +
                 "Campaign/media/skins/atlas.json): skipped texture (../../other/secret.png): not inside the package "
                 "folder",
             "Texture atlas (" + dir.Str() +
                 "Campaign/media/linked/atlas.json): skipped texture (out/secret.png): not inside the package folder",
             std::string("Skipped script (out/Outside.ss): not inside the package folder"),
             std::string("Skipped script (../other/Outside.ss): not inside the package folder"),
             std::string("Skipped image (out/secret.png): not inside the package folder"),
             std::string("Skipped image (images/FACE.png): not inside the package folder"),
             std::string("Skipped image (../other/secret.png): not inside the package folder"),
         }) {
        // Exactly one: none would mean a silent refusal, and two would mean that the second round
        // of lookups logged again.
        EXPECT_EQ(1, CountOf(messages, "Error | " + message)) << message;
    }
}

// A script added on its own registers the type named by its file; a broken or missing one is logged once and
// leaves the rest of the package usable.
TEST_F(MarketingPackageTest, AddedScriptsRegisterTheirTypeAndBadOnesAreLoggedOnce)
{
    dir.Write("Campaign/media/scripts/PromoPanel.ss", "Item { id: panel Text { id: caption text: 'Fries' } }");
    // The first statement is sound and the second is not. One bad statement costs the whole file
    // its type, so Make("Broken") yields nothing.
    dir.Write("Campaign/media/scripts/Broken.ss", "Item { id: fine }\nItem = 3\n");
    LogCapture log;
    auto* package = new CMarketingPackage;
    package->SetRootFolder(dir.Str() + "Campaign/media");
    EXPECT_TRUE(package->AddScript("scripts/PromoPanel.ss"));
    EXPECT_FALSE(package->AddScript("scripts/Broken.ss"));
    EXPECT_FALSE(package->AddScript("scripts/Missing.ss"));
    GetPackageManager().LoadPackage("ExperienceMktg", package);
    GetPackageManager().PushPackage("ExperienceMktg");

    std::unique_ptr<CLKBaseItem> panel = Make("PromoPanel");
    ASSERT_TRUE(panel);
    // The script's outer Item is a child of the made PromoPanel and not the item itself, so the
    // path begins with its id.
    EXPECT_TRUE(panel->FindItem("panel.caption"));
    EXPECT_FALSE(Make("Broken"));
    EXPECT_FALSE(Make("Missing"));
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(1, std::count_if(messages.begin(), messages.end(), [](const std::string& message) {
                  // rfind with position 0 can only match at the start, so this is a prefix test.
                  // The reason after the colon is left open.
                  return message.rfind("Warning | Script type (Broken) not loaded: ", 0) == 0;
              }));
    EXPECT_EQ(1, CountOf(messages, "Warning | Skipped script (scripts/Missing.ss): no such file"));
}

// An image that cannot be read is not read again at the next lookup: a broken file is logged once, however
// often it is asked for; a missing atlas or texture is named once at the load.
TEST_F(MarketingPackageTest, UnreadableImagesAreLoggedOnceNotAtEveryLookup)
{
    dir.Write("Campaign/media/images/broken.png", "no picture");
    // The atlas itself is valid, but no sheet.png is written beside it, so a.png has a frame and
    // no texture.
    dir.Write("Campaign/media/skins/atlas.json", R"({"Textures": ["sheet.png"], "Images": [{"Name": "a.png",
          "X": 0, "Y": 0, "Width": 2, "Height": 2, "TextureID": 0}]})");
    LogCapture log;
    auto* package = new CMarketingPackage;
    package->SetRootFolder(dir.Str() + "Campaign/media");
    package->AddAtlas("skins/atlas.json");
    package->AddAtlas("skins/missing.json");
    GetPackageManager().LoadPackage("ExperienceMktg", package);
    GetPackageManager().PushPackage("ExperienceMktg");

    for (int round = 0; round < 3; ++round) {
        for (const char* name : { "images/broken.png", "images/missing.png", "a.png" }) {
            EXPECT_FALSE(GetPackageManager().GetImage(name).image) << name;
        }
    }
    const std::vector<std::string> messages = log.Messages();
    // Two searches, because the text between the opening bracket and images/broken.png is left
    // open. Three rounds of lookups must still give a single message.
    EXPECT_EQ(1, std::count_if(messages.begin(), messages.end(), [](const std::string& message) {
                  return message.find("Skipped image (") != std::string::npos &&
                         message.find("images/broken.png): no PNG or JPEG picture") != std::string::npos;
              }));
    EXPECT_EQ(1, CountOf(messages, "Warning | Texture atlas (" + dir.Str() +
                                       "Campaign/media/skins/atlas.json): skipped texture (sheet.png): no such file"));
    EXPECT_EQ(1, CountOf(messages, "Warning | Skipped texture atlas (skins/missing.json): no such file"));
    // Nothing was said about the missing image: it may be one of a package below.
    EXPECT_EQ(0, std::count_if(messages.begin(), messages.end(), [](const std::string& message) {
                  // Searches every captured message at any level, so even a warning that merely
                  // mentions the name would fail the test.
                  return message.find("images/missing.png") != std::string::npos;
              }));
}

}  // namespace
