// The campaigns the project ships, as the build lays them out: the sample campaign with its catalog, and the
// evergreen campaign beside the stall. Both load whole and pass validation, and the sample carries what it
// is there to show.

#include "stall/modules/retail/Drivers/CampaignReader.h"
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"
#include "support/ProgramRun.h"
#include "utilities/FileSystem.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string SampleFolder() { return testing_support::BuildFolder() + "/tests/data/campaign/sample/"; }

std::string EvergreenFolder()
{
    return testing_support::BuildFolder() + "/stall/LKResources/Experiences/Evergreen_56/";
}

// The campaign (and the catalog when given) of a media folder loaded into a driver.
bool Load(CRetailMktgDriver& driver, const std::string& media, const std::string& campaign,
          const std::string& catalog = "")
{
    CCampaignReader reader;
    reader.SetMediaPath(media);
    reader.SetCopyTokenizer(&CRetailMktgDriver::TokenizeCopy);
    std::string id;
    const bool loaded = reader.LoadCampaign(media + campaign, id) &&
                        (catalog.empty() || reader.LoadProductCatalog(media + catalog, id));
    driver.GetTables() = reader.Tables();
    driver.SetMediaPath(media);
    return loaded;
}

std::vector<std::string> Names(const std::vector<CCopyToken>& tokens)
{
    std::vector<std::string> names;
    for (const CCopyToken& token : tokens) {
        names.push_back((token.Kind == CopyTokenKind::Variable ? "@" : "") + token.Text);
    }
    return names;
}

TEST(SampleCampaignTest, SampleLoadsWithItsCatalogAndPassesValidation)
{
    CRetailMktgDriver driver;
    ASSERT_TRUE(
        Load(driver, SampleFolder(), "Campaigns/Sample/campaign.json", "ProductCatalogs/Sample/productcatalog.json"));
    EXPECT_TRUE(driver.ValidateCampaign());

    const CampaignTables& tables = driver.GetTables();
    EXPECT_EQ(tables.campaignName, "Sample");
    EXPECT_EQ(tables.experienceName, "5.6");
    ASSERT_EQ(tables.dayparts.size(), 2u);
    EXPECT_EQ(tables.dayparts[0].Name, "Breakfast");
    EXPECT_EQ(tables.dayparts[0].StartTime.GetSeconds(), 5 * 3600);
    EXPECT_TRUE(tables.dayparts[0].TimelineVisibleWithoutCheckin);
    EXPECT_EQ(tables.dayparts[1].Name, "Lunch");
    EXPECT_EQ(tables.dayparts[1].Phases.size(), 5u);
    EXPECT_EQ(tables.themeCopyTables.size(), 2u);
    EXPECT_EQ(tables.mediaTable.at("LunchPromo").Type, CampaignMediaType::VIDEO);
    EXPECT_EQ(tables.mediaTable.count("SSShake"), 1u);
    // A button that opens an action, and the action's modal.
    const CAssetButton& button = tables.playlistsTable.at("BreakfastIdle").Assets[0].Button;
    EXPECT_TRUE(button.Valid);
    EXPECT_EQ(tables.actionsTable.at(button.ActionID).Data.MediaID, "LearnMore");
    EXPECT_EQ(tables.pricesTable.size(), 5u);
    EXPECT_EQ(tables.suggestiveSellRules.size(), 4u);
    EXPECT_EQ(tables.suggestiveSellSettings.DefaultLunch, "LunchDefault");
    // Five items and the six modifiers the demo's store rings up with them.
    EXPECT_EQ(tables.productCatalog.size(), 11u);
    EXPECT_EQ(tables.productCatalog.at("1001").SuggestiveSells.size(), 2u);
    EXPECT_EQ(Names(tables.itemDescriptions.at("1001").Languages.at("es")),
              (std::vector<std::string> { "Hamburguesa clásica ", "@Size", " con lechuga, jitomate y cebolla" }));

    // Breakfast's definition takes the breakfast translations and every language gets its media file.
    CExperienceDefinition breakfast;
    driver.BuildExperienceDefinition("Breakfast", breakfast);
    EXPECT_EQ(breakfast.Phases.size(), 5u);
    EXPECT_EQ(Names(breakfast.CopyItems.at("Welcome").Translations.at("es")),
              (std::vector<std::string> { "¡Buenos días, ", "@CustomerFirstName", "!" }));
    EXPECT_EQ(Names(breakfast.CopyItems.at("Welcome").Translations.at("en")),
              (std::vector<std::string> { "Good morning, ", "@CustomerFirstName", "!" }));
    EXPECT_EQ(breakfast.Media.at("BreakfastHero").Files.at("es"), "media/sample/breakfast-hero-es.png");
    EXPECT_EQ(Names(breakfast.CopyItems.at("1001").Translations.at("en")), std::vector<std::string> { "$4.99" });
    CExperienceDefinition lunch;
    driver.BuildExperienceDefinition("Lunch", lunch);
    EXPECT_EQ(Names(lunch.CopyItems.at("Welcome").Translations.at("en")),
              (std::vector<std::string> { "Welcome, ", "@CustomerFirstName", "!" }));
    EXPECT_EQ(lunch.Media.at("LunchHero").Files.at("en"), "media/sample/lunch-hero.png");

    // The rules of a daypart by PLU, and its default.
    std::map<std::string, CExperiencePlaylistItemSet> rules;
    driver.GetSuggestiveSellRules("Breakfast", rules);
    EXPECT_EQ(rules.at("1001").RuleID, "ShakeWithBurger");
    EXPECT_EQ(rules.at("2002").RuleID, "CoffeeWithBurrito");
    driver.GetSuggestiveSellRules("Lunch", rules);
    EXPECT_EQ(rules.count("2002"), 0u);
    CExperiencePlaylistItemSet fallback;
    driver.GetDefaultSuggestiveSellRule("Lunch", fallback);
    EXPECT_EQ(fallback.RuleID, "LunchDefault");
}

// A copy id the campaign lacks reaches the screen as the id itself: the order lists' texts are all there, in
// both languages.
TEST(SampleCampaignTest, SampleCarriesTheOrderListsCopyInBothLanguages)
{
    CRetailMktgDriver driver;
    ASSERT_TRUE(
        Load(driver, SampleFolder(), "Campaigns/Sample/campaign.json", "ProductCatalogs/Sample/productcatalog.json"));
    CExperienceDefinition lunch;
    driver.BuildExperienceDefinition("Lunch", lunch);
    for (const char* id : { "OrderConfirmationMessage", "OrderConfirmationMessage_DriveThru",
                            "OrderConfirmationSubticketTitle", "OrderConfirmationSubticketTotal" }) {
        SCOPED_TRACE(id);
        ASSERT_EQ(lunch.CopyItems.count(id), 1u);
        EXPECT_EQ(lunch.CopyItems.at(id).Translations.count("en"), 1u);
        EXPECT_EQ(lunch.CopyItems.at(id).Translations.count("es"), 1u);
    }
}

TEST(SampleCampaignTest, SampleOnADriveThruStallTakesItsOwnTemplate)
{
    CCampaignReader reader;
    reader.SetMediaPath(SampleFolder());
    reader.SetDriveThru(true);
    std::string id;
    ASSERT_TRUE(reader.LoadCampaign(SampleFolder() + "Campaigns/Sample/campaign.json", id));
    EXPECT_EQ(id, "sample-campaign-1");
    EXPECT_EQ(reader.Tables().experienceName, "DriveThru");
    ASSERT_EQ(reader.Tables().dayparts.size(), 2u);
    EXPECT_EQ(reader.Tables().dayparts[0].Phases.size(), 2u);
}

// The sizes and phases of every template the sample and the demo's campaign carry, each on the stall it is made for,
// are those of a campaign the stall can show.
TEST(SampleCampaignTest, EveryTemplateOfTheSampleAndOfTheDemoPassesValidationOnItsStall)
{
    const std::string demo = testing_support::BuildFolder() + "/tools/campaign_media/demo-sample/";
    const std::pair<const char*, bool> templates[] = { { "Template.json", false },
                                                       { "PortraitTemplate.json", false },
                                                       { "DriveThruTemplate.json", true },
                                                       { "DriveThruTemplate-Landscape.json", true } };
    for (const std::string& folder : { SampleFolder(), demo }) {
        for (const auto& [file, driveThru] : templates) {
            SCOPED_TRACE(folder + file);
            CCampaignReader reader;
            reader.SetMediaPath(folder);
            reader.SetDriveThru(driveThru);
            reader.SetCopyTokenizer(&CRetailMktgDriver::TokenizeCopy);
            std::string id;
            ASSERT_TRUE(reader.LoadCampaign(folder + "Campaigns/Sample/campaign.json", id));
            reader.Tables().dayparts.clear();
            ASSERT_TRUE(reader.LoadTemplateFile(std::string("Campaigns/Sample/") + file));
            CRetailMktgDriver driver;
            driver.GetTables() = reader.Tables();
            driver.SetMediaPath(folder);
            EXPECT_TRUE(driver.ValidateCampaign());
        }
    }
}

TEST(SampleCampaignTest, EvergreenBesideTheStallLoadsAndPassesValidation)
{
    CRetailMktgDriver driver;
    ASSERT_TRUE(Load(driver, EvergreenFolder(), "Campaigns/03.16 NewEvergreen/campaign.json"));
    EXPECT_TRUE(driver.ValidateCampaign());
    EXPECT_EQ(driver.GetTables().campaignName, "Evergreen");
    ASSERT_EQ(driver.GetTables().dayparts.size(), 1u);
    // Its one daypart holds all day.
    EXPECT_EQ(driver.GetDaypartAtTime(CTimeOfDay(0)).Name, "Lunch");
    EXPECT_EQ(driver.GetDaypartAtTime(CTimeOfDay(86399)).Name, "Lunch");
}

// What the screens need of the sample, as a store's campaign gives it: every copy the screens ask for, in English
// and in Spanish for a customer who chose it, and videos the screens play (a VIDEO that is no ".mp4" file is
// skipped by the asset and media controllers and never shows).
TEST(SampleCampaignTest, SampleHoldsEveryCopyTheScreensAskForInBothLanguagesAndPlayableVideos)
{
    CRetailMktgDriver driver;
    ASSERT_TRUE(
        Load(driver, SampleFolder(), "Campaigns/Sample/campaign.json", "ProductCatalogs/Sample/productcatalog.json"));
    // Optional copies (tested for by the screens before use) are left out.
    const char* const screenCopies[] = {
        "CustomerCheckoutConfirmationCancelText",
        "CustomerCheckoutConfirmationMessage",
        "CustomerCheckoutConfirmationYesText",
        "CustomerMessage_Checkin",
        "CustomerMessage_Checkout",
        "DeliveryOverlayMessage",
        "DeliveryOverlayMessageNoCarhopName",
        "LogoutConfirmationButtonText",
        "OrderConfirmationMessage",
        "OrderConfirmationMessage_DriveThru",
        "PaymentMenu_BannerText",
        "PaymentMenu_BannerTextWithRefund",
        "PaymentMenu_MainText",
        "PaymentMenu_MainTextSplitTicket",
        "PaymentMenu_MainTextWithRefund",
        "PaymentMode_AppBanner",
        "PaymentMode_AppDisabled",
        "PaymentMode_AppNoCustomer",
        "PaymentMode_AppPairedCustomer",
        "PaymentMode_ApprovedBanner",
        "PaymentMode_ApprovedResults",
        "PaymentMode_ApprovedResults_CustomerCheckin",
        "PaymentMode_BackButton",
        "PaymentMode_BadSwipe",
        "PaymentMode_Balance",
        "PaymentMode_CardBanner",
        "PaymentMode_CardDeclined",
        "PaymentMode_CardMessage",
        "PaymentMode_CardMessageWithRefund",
        "PaymentMode_CashBanner",
        "PaymentMode_CashMessage",
        "PaymentMode_DontHaveTheApp",
        "PaymentMode_Error",
        "PaymentMode_PartialResults",
        "PaymentMode_PartialResultsError",
        "PaymentMode_PartialResultsGridBottomLeft",
        "PaymentMode_PartialResultsGridBottomRight",
        "PaymentMode_PartialResultsGridTopLeft",
        "PaymentMode_PartialResultsGridTopRight",
        "PaymentMode_Processing",
        "Sidebar_RecommendsText",
        "StillHereWarningButtonText",
        "StillHereWarningText",
        "TippingMode_TipConfirmationBackButton",
        "TippingMode_TipConfirmationConfirmButton",
        "TippingMode_TipConfirmationConfirmTitle",
        "TippingMode_TipConfirmationOrderAmount",
        "TippingMode_TipConfirmationOrderLabel",
        "TippingMode_TipConfirmationTipAmount",
        "TippingMode_TipConfirmationTipLabel",
        "TippingMode_TipConfirmationTitle",
        "TippingMode_TipConfirmationTotalAmount",
        "TippingMode_TipConfirmationTotalLabel",
        "TippingMode_TipMenuSubtitle1",
        "TippingMode_TipMenuSubtitle2",
        "TippingMode_TipMenuTitle",
        "TotalOverlayMessage",
        "TotalOverlayTotal",
        "Tray_CustomerNameText_PaymentScreen_CustomerCheckin",
        "Tray_MobileLabel",
        "Tray_StallIDNumber_CustomerCheckin",
        "Tray_StallIDText_CustomerCheckin",
        "Tray_StallLabel",
        "Tray_TotalText",
        "Tray_TotalText_CustomerCheckin",
    };
    for (const CCampaignDaypart& daypart : driver.GetTables().dayparts) {
        CExperienceDefinition definition;
        driver.BuildExperienceDefinition(daypart.Name, definition);
        for (const char* id : screenCopies) {
            SCOPED_TRACE(daypart.Name + " " + id);
            const auto copy = definition.CopyItems.find(id);
            ASSERT_NE(copy, definition.CopyItems.end());
            EXPECT_EQ(copy->second.Translations.count("en"), 1u);
            EXPECT_EQ(copy->second.Translations.count("es"), 1u);
        }
    }
    for (const auto& [id, media] : driver.GetTables().mediaTable) {
        if (media.Type == CampaignMediaType::VIDEO) {
            const std::string name = media.RelativeFileName;
            EXPECT_GT(name.size(), 4u);
            EXPECT_EQ(name.substr(name.size() - 4), ".mp4") << id;
        }
    }
}

// A copy id given twice is loaded silently, the later entry overwriting the earlier: an edit to the first would
// never reach a screen.
TEST(SampleCampaignTest, SampleCopyFileGivesEveryIdOnce)
{
    Json::Value copy;
    std::ifstream file(SampleFolder() + "Campaigns/Sample/Copy.json");
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), file, &copy, nullptr));
    ASSERT_TRUE(copy["Copy"].isArray());
    std::set<std::string> ids;
    for (const Json::Value& entry : copy["Copy"]) {
        EXPECT_TRUE(ids.insert(entry["ID"].asString()).second) << entry["ID"].asString();
    }
    EXPECT_FALSE(ids.empty());
}

// An order row shows its item's picture from the experience's folder beside the program (the catalog's image path
// below it), as a store's catalog names pictures its experiences carry: every item of the sample's catalog has one
// there, for both experiences. Modifiers are labels under their item's row, without pictures.
TEST(SampleCampaignTest, EveryItemOfTheSampleCatalogHasItsPictureWhereTheOrderRowsLook)
{
    CRetailMktgDriver driver;
    ASSERT_TRUE(
        Load(driver, SampleFolder(), "Campaigns/Sample/campaign.json", "ProductCatalogs/Sample/productcatalog.json"));
    const std::string experiences = testing_support::BuildFolder() + "/stall/LKResources/Experiences/";
    ASSERT_FALSE(driver.GetTables().productCatalog.empty());
    for (const auto& [plu, item] : driver.GetTables().productCatalog) {
        if (plu.rfind('3', 0) == 0) {
            continue;
        }
        for (const char* experience : { "5.6", "DriveThru" }) {
            SCOPED_TRACE(plu + " " + experience + " " + item.ImagePath);
            EXPECT_FALSE(item.ImagePath.empty());
            EXPECT_TRUE(PathExists(experiences + experience + "/" + item.ImagePath));
        }
    }
}

}  // namespace
