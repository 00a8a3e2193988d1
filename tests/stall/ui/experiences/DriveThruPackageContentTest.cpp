// The DriveThru package's own content, as the program reads it beside itself: the templates its controls create
// by name carry the properties and the controllers the controls use, and the pictures the controls name by leaf
// are in the package at sizes the screens can scale.

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"

#include "ExperienceWindowFixture.h"

#include <memory>
#include <string>

namespace {

class DriveThruPackageContentTest : public ExperienceWindowFixture {
protected:
    void SetUp() override
    {
        ExperienceWindowFixture::SetUp();
        if (!HasFatalFailure()) {
            Stack("Experience", "Experiences/DriveThru", new CExpDriveThruPackage);
        }
    }

    void TearDown() override
    {
        GetPackageManager().RemoveFromStack("Experience");
        ExperienceWindowFixture::TearDown();
    }
};

TEST_F(DriveThruPackageContentTest, TheTrayTemplateTakesBothMoneyTexts)
{
    std::unique_ptr<CLKBaseItem> tray(GetPackageManager().CreateItem("Tray"));
    ASSERT_NE(tray, nullptr);
    for (const char* name : { "totals-tax", "totals-total" }) {
        ASSERT_TRUE(tray->SetProperty(name, CTString("Tax -$1.23"))) << name;
        CTString value;
        ASSERT_TRUE(tray->GetProperty(name, value)) << name;
        EXPECT_EQ(std::string(value), "Tax -$1.23") << name;
    }
    // Each text lands in its own item: the two never overwrite each other.
    tray->SetProperty("totals-tax", CTString("tax"));
    tray->SetProperty("totals-total", CTString("total"));
    CTString tax;
    ASSERT_TRUE(tray->GetProperty("totals-tax", tax));
    EXPECT_EQ(std::string(tax), "tax");
}

TEST_F(DriveThruPackageContentTest, EveryScriptOfThePackageLoadsAndMakesItsItem)
{
    for (const std::string& message : m_log.Messages()) {
        EXPECT_EQ(message.find("not loaded"), std::string::npos) << message;
    }
    for (const char* type : { "Asset", "Tab", "LearnMoreModal", "Slider", "Tray" }) {
        std::unique_ptr<CLKBaseItem> item(GetPackageManager().CreateItem(type));
        EXPECT_NE(dynamic_cast<Core::CLKItem*>(item.get()), nullptr) << type;
    }
}

TEST_F(DriveThruPackageContentTest, ThePicturesTheControlsNameAreFoundByTheirLeafNames)
{
    struct Picture {
        const char* name;
        float width;
        float height;
    };
    for (const Picture& picture :
         { Picture { "ActionButton.png", 360, 96 }, Picture { "ActionButton_Pressed.png", 360, 96 },
           Picture { "ModalClose_Arrow_BottomLeft.png", 269, 269 }, Picture { "SliderArrowButton_Left.png", 120, 380 },
           Picture { "SliderArrowButton_Right.png", 120, 380 },
           Picture { "SliderArrowButton_Left_Pressed.png", 120, 380 },
           Picture { "SliderArrowButton_Right_Pressed.png", 120, 380 } }) {
        const LKImageSlice image = GetPackageManager().GetImage(picture.name);
        EXPECT_EQ(image.width, picture.width) << picture.name;
        EXPECT_EQ(image.height, picture.height) << picture.name;
    }
    // The atlas keeps the package's older picture reachable by its path.
    EXPECT_GT(GetPackageManager().GetImage("Images/noImage.png").width, 0);
}

}  // namespace
