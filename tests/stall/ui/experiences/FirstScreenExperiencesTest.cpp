// An experience of one screen: the DriveThru package's first screen under the main layer.

#include "stall/ui/experiences/BaseExperienceDriver.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/experiences/PackageItemControl.h"

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/PaymentPrompt.h"
#include "data/volm4/Receipt.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/primitiveitems/LKImageItems.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"

#include "ExperienceWindowFixture.h"

#include <functional>
#include <memory>
#include <string>

namespace {

// An experience that has only its first state: one screen made of one script item of its package. It takes and
// frees every record it is given and always allows a switch.
class CFirstScreenExperienceDriver : public CBaseExperienceDriver {
public:
    // The screen name is the key the screen is added and shown under, and the one the report
    // stream gives; the item type names the package item that fills the screen.
    CFirstScreenExperienceDriver(std::string screenName, std::string itemType, const char* category)
        : m_screenName(std::move(screenName))
        , m_itemType(std::move(itemType))
    {
        SetLogOrigin(category, __FILE__);
    }
    ~CFirstScreenExperienceDriver() override = default;

    void OnReceiptTotaled() override {}
    // The record arrives in a unique_ptr by value, so it is destroyed when the call ends, although
    // the body is empty.
    void OnPaymentPrompt(std::unique_ptr<CPaymentPrompt>) override {}
    void OnPaymentEvent(std::unique_ptr<PaymentEventRecord>) override {}
    void OnTipEvent(std::unique_ptr<PaymentEventRecord>) override {}
    void OnPaymentShow() override {}
    void OnPaymentHide() override {}
    void OnDaypart(const CDaypart*) override {}
    void OnLoyaltyData(const CMarketingDataHandle*) override {}
    void DiscardEvent(std::unique_ptr<CAppBusPacket>) override {}
    void ResetOverlays() override {}
    // Rebuilds the one screen; the campaign's own content is not read.
    void Configure(const StandardMarketingRecord*) override
    {
        // A reload can arrive while the old screen is up, so the screen is hidden before its
        // object is deleted. On a first Configure there is no screen yet, and both calls must
        // accept that.
        HideCurrentScreen();
        DeleteScreens();
        auto screen = std::make_unique<CBaseExperienceScreen>();
        // The item type also serves as the control's own name. That is why the tests find the
        // title at "DriveThruPreOrderScreen.title" under the base.
        screen->AddControl(m_itemType, m_itemType, LKRect(), std::make_unique<CPackageItemControl>(m_itemType));
        AddScreen(m_screenName, std::move(screen));
    }
    // Shows what Configure built, so Configure has to run before Start.
    void Activate() override { ShowScreen(m_screenName); }
    // Hides without deleting, so ReshowCurrentScreen can bring the same screen back. Stop deletes
    // as well, and after it a new Configure is needed.
    void OnUIModeDeactivated() override { HideCurrentScreen(); }
    void Stop() override
    {
        HideCurrentScreen();
        DeleteScreens();
    }
    // May follow a Stop that has already removed the screen, so Stop has to work with no screens
    // left.
    void Teardown() override { Stop(); }
    void Update() override {}
    bool CanSwitchExperience() override { return true; }
    void OnStateChanged() override {}
    void OnStarting() override {}
    void OnTimersReset() override {}
    void RestartIdleTimer() override {}

private:
    std::string m_screenName;
    std::string m_itemType;
};

// The first screen of the DriveThru package, as an experience that has only that screen shows it.
std::unique_ptr<CFirstScreenExperienceDriver> FirstScreenDriver()
{
    return std::make_unique<CFirstScreenExperienceDriver>("PreOrder", "DriveThruPreOrderScreen",
                                                          "Experience Driver Drive Thru");
}

// One row of the table the tests run through. The package and driver are factories, so each test
// gets fresh objects; the package is a raw pointer because Stack hands it over to the package
// manager.
struct ExperienceCase {
    const char* name;
    const char* folder;
    std::function<CLKPackage*()> package;
    std::function<std::unique_ptr<CFirstScreenExperienceDriver>()> driver;
    const char* screen;
    // Doubles as the expected title: the tests compare the title text of the shown item with this
    // type name.
    const char* itemType;
};

// The first two tests run every row on one fixture, so a further row would stack its package on
// top of the earlier ones. The test of an unknown screen name uses row 0 only.
const ExperienceCase kExperiences[] = {
    { "DriveThru", "Experiences/DriveThru", [] { return new CExpDriveThruPackage; }, [] { return FirstScreenDriver(); },
      "PreOrder", "DriveThruPreOrderScreen" },
};

class FirstScreenExperiencesTest : public ExperienceWindowFixture {
protected:
    // The title text of the experience's screen item under the base, or "<none>".
    std::string ShownTitle(const char* itemType)
    {
        CLKBaseItem* title = Base()->FindItem(std::string(itemType) + ".title");
        CTString text;
        return title && Base()->FindChild("ScreenBackground") && title->GetProperty("text", text)
                   ? std::string(text)
                   : std::string("<none>");
    }
};

TEST_F(FirstScreenExperiencesTest, ConfigureAndStartShowTheFirstScreenOfTheExperiencePackage)
{
    for (const ExperienceCase& experience : kExperiences) {
        SCOPED_TRACE(experience.name);
        Stack(std::string("Experience") + experience.name, experience.folder, experience.package());
        // Local to one pass of the loop, so the driver is gone before the fixture's TearDown shuts
        // down the UI manager.
        std::unique_ptr<CFirstScreenExperienceDriver> driver = experience.driver();
        driver->Register(nullptr, m_window.get(), experience.name);
        StandardMarketingRecord record;
        driver->Configure(&record);
        // Configure only builds the screen; nothing is on the base until Start.
        EXPECT_EQ(ShownTitle(experience.itemType), "<none>");
        driver->Start();
        EXPECT_EQ(ShownTitle(experience.itemType), experience.itemType);
        ASSERT_NE(driver->GetCurrentScreen(), nullptr);
        EXPECT_EQ(driver->GetCurrentScreen()->GetName(), experience.screen);
        EXPECT_EQ(ReportedScreen(), experience.screen);
        EXPECT_TRUE(driver->CanSwitchExperience());

        // The retail mode leaves for another mode and comes back.
        driver->OnUIModeDeactivated();
        EXPECT_EQ(ShownTitle(experience.itemType), "<none>");
        EXPECT_EQ(ReportedScreen(), "<closed>");
        driver->ReshowCurrentScreen();
        // The second call must add nothing. The title would read the same with a duplicate item,
        // so the child count of 2 is what proves it.
        driver->ReshowCurrentScreen();
        EXPECT_EQ(ShownTitle(experience.itemType), experience.itemType);
        EXPECT_EQ(Base()->GetChildCount(), 2) << "ScreenBackground and the screen item, once";

        // A campaign reload rebuilds the one screen and shows it again.
        driver->Configure(nullptr);
        // Configure took down the shown screen along with the old object, so Start is needed to
        // put the new one up.
        driver->Start();
        EXPECT_EQ(ShownTitle(experience.itemType), experience.itemType);
        EXPECT_EQ(Base()->GetChildCount(), 2);

        driver->Stop();
        EXPECT_EQ(ShownTitle(experience.itemType), "<none>");
        EXPECT_EQ(driver->GetCurrentScreen(), nullptr);
        EXPECT_EQ(driver->FindScreen(experience.screen), nullptr);
        driver->Teardown();
    }
}

TEST_F(FirstScreenExperiencesTest, DataOperationsTakeAndFreeTheirRecordsWhileTheScreenStays)
{
    for (const ExperienceCase& experience : kExperiences) {
        SCOPED_TRACE(experience.name);
        Stack(std::string("Experience") + experience.name, experience.folder, experience.package());
        std::unique_ptr<CFirstScreenExperienceDriver> driver = experience.driver();
        driver->Register(nullptr, m_window.get(), experience.name);
        driver->Configure(nullptr);
        driver->Start();
        // OnReceipt, OnSuggestiveSell, OnCustomerCheckIn and OnEventCar are not overridden by the
        // test driver, so those calls run the inherited handling; the others end in the empty
        // overrides.
        driver->OnReceipt(std::make_unique<CReceipt>());
        driver->OnReceiptTotaled();
        driver->OnPaymentPrompt(std::make_unique<CPaymentPrompt>());
        driver->OnPaymentEvent(std::make_unique<PaymentEventRecord>());
        driver->OnTipEvent(std::make_unique<PaymentEventRecord>());
        driver->OnSuggestiveSell(std::make_unique<CExperiencePlaylistItemSet>());
        driver->OnCustomerCheckIn(std::make_unique<CCustomerInfo>());
        driver->DiscardEvent(MakePacket("POST", "/event/car"));
        driver->OnEventCar();
        driver->Update();
        EXPECT_EQ(ShownTitle(experience.itemType), experience.itemType);
        // Here Teardown comes without a Stop before it and has to take the screen down by itself.
        driver->Teardown();
        EXPECT_EQ(ShownTitle(experience.itemType), "<none>");
    }
}

TEST_F(FirstScreenExperiencesTest, AScreenNameWithoutAScreenLeavesNoneCurrent)
{
    const ExperienceCase& experience = kExperiences[0];
    Stack("Experience", experience.folder, experience.package());
    std::unique_ptr<CFirstScreenExperienceDriver> driver = experience.driver();
    driver->Configure(nullptr);
    driver->Start();
    // The result is dropped on purpose: the call empties the capture of what Configure and Start
    // logged, so the exact comparison below sees only the messages of ShowScreen.
    m_log.Messages();
    // The current screen is hidden before the lookup fails, so PreOrder does not stay up as a
    // fallback and no screen is current afterwards.
    driver->ShowScreen("Ordering");
    EXPECT_EQ(driver->GetCurrentScreen(), nullptr);
    EXPECT_EQ(ShownTitle(experience.itemType), "<none>");
    EXPECT_EQ(m_log.Messages(), (std::vector<std::string> { "Debug | Hiding PreOrder screen. Showing Ordering screen.",
                                                            "Warning | Failed to show screen Ordering. Screen does "
                                                            "not exist" }));
}

TEST_F(FirstScreenExperiencesTest, TheLoadingScreenHasItsDotsImageAndTheDotsPicturesLoad)
{
    // CreateItem gives the item to the caller, and it is never put under the base, so the
    // unique_ptr has to delete it.
    std::unique_ptr<CLKBaseItem> loading(GetPackageManager().CreateItem("LoadingExperienceScreen"));
    ASSERT_NE(loading, nullptr);
    // The cast gives null both for a missing item and for one of another type, so one check covers
    // both.
    EXPECT_NE(dynamic_cast<Core::CLKStretchImageItem*>(loading->FindItem("animation.dots")), nullptr);
    // The pictures are loaded by name, from "..._1_dots.png" to "..._3_dots.png", because finding
    // the image item does not prove that its files exist.
    for (int frame = 1; frame <= 3; ++frame) {
        const std::string name = "Images/payment_mode_processing_" + std::to_string(frame) + "_dots.png";
        EXPECT_NE(GetPackageManager().GetImage(name).image, nullptr) << name;
    }
}

TEST_F(FirstScreenExperiencesTest, WithoutItsPackageTheScreenShowsEmptyAndTheMissingTypeIsLoggedOnce)
{
    // Stack is not called here, so the item type is unknown when the screen is shown.
    CFirstScreenExperienceDriver driver("PreOrder", "DriveThruPreOrderScreen", "Experience Driver Drive Thru");
    m_log.Messages();
    driver.Configure(nullptr);
    driver.Start();
    EXPECT_NE(Base()->FindChild("ScreenBackground"), nullptr);
    // One child instead of the usual two: the background is up, but no item could be made for the
    // control.
    EXPECT_EQ(Base()->GetChildCount(), 1);
    driver.OnUIModeDeactivated();
    // Showing the screen again meets the missing type a second time, which must not log a second
    // error.
    driver.ReshowCurrentScreen();
    std::vector<std::string> errors;
    for (const std::string& message : m_log.Messages()) {
        // Searching backwards from position 0 can match only at the start, so this keeps messages
        // of the Error level and skips those that merely contain the word.
        if (message.rfind("Error", 0) == 0) {
            errors.push_back(message);
        }
    }
    EXPECT_EQ(errors, std::vector<std::string> {
                          "Error | No item type \"DriveThruPreOrderScreen\" for the DriveThruPreOrderScreen control" });
}

}  // namespace
