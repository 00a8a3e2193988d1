/*
 * Supplies the order list screens with their data and their page bindings. AddOrderList first
 * fills the retail mode with sample texts, then stacks an experience's package and creates its
 * list from it. After that, taps bound through OnTap feed the list with the receipts and the
 * suggestion built here, whose PLUs and copy ids refer to those same sample tables. The retail
 * mode is looked up afresh on each use, so without it no list is made and a language switch does
 * nothing.
 */
#include "gallery/OrderListsScreen.h"

#include "experiences/OrderConfirmationList/FreshReceipt.h"

#include "lumenkraft/package/LKPackageManager.h"
#include "stall/modules/retail/Drivers/CampaignReader.h"
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "stall/ui/packages/Exp56Package.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"
#include "support/BuildPaths.h"
#include "utilities/log_manager/Log_Manager.h"

#include <map>

namespace gallery {

namespace {

// Null when there is no UI manager yet, no mode of that name, or one of another class.
CRetailUIMode* RetailMode()
{
    return g_pUIManager ? dynamic_cast<CRetailUIMode*>(g_pUIManager->FindMode("Retail")) : nullptr;
}

// Builds the same token sequence for both languages. Copy("Order ", "Pedido ", "SubticketNumber")
// gives "en" the text "Order ", the variable SubticketNumber and an empty closing text. The
// closing text is shared, so it can't differ by language.
CCopyItem Copy(const std::string& en, const std::string& es, const char* variable = nullptr,
               const std::string& after = "")
{
    CCopyItem item;
    for (const auto& [language, text] : { std::pair<std::string, std::string> { "en", en }, { "es", es } }) {
        std::vector<CCopyToken>& tokens = item.Translations[language];
        tokens.push_back(CCopyToken { CopyTokenKind::Text, text });
        if (variable) {
            tokens.push_back(CCopyToken { CopyTokenKind::Variable, variable });
            tokens.push_back(CCopyToken { CopyTokenKind::Text, after });
        }
    }
    return item;
}

// The tokenizer is handed to the reader before the catalog is loaded, so that it is in place while
// the texts are read.
CRetailUIMode::ContentTables SampleContent()
{
    CCampaignReader reader;
    reader.SetCopyTokenizer(&CRetailMktgDriver::TokenizeCopy);
    std::string deployment;
    reader.LoadProductCatalog(testing_support::SourceFolder() +
                                  "/tests/data/campaign/sample/ProductCatalogs/Sample/productcatalog.json",
                              deployment);
    CRetailUIMode::ContentTables tables;
    tables.plu = reader.Tables().itemDescriptions;
    tables.copy["OrderConfirmationMessage"] = Copy("Your order will show here", "Su pedido aparecera aqui");
    tables.copy["OrderConfirmationMessage_DriveThru"] = tables.copy["OrderConfirmationMessage"];
    tables.copy["OrderConfirmationSubticketTitle"] = Copy("Order ", "Pedido ", "SubticketNumber");
    tables.copy["OrderConfirmationSubticketTotal"] = Copy("Total ", "Total ", "SubticketTotal");
    tables.copy["SS_Shake"] = Copy("Add a shake?", "Una malteada?");
    return tables;
}

// Price is the text for the whole line and is not multiplied by the quantity, so a caller that
// changes one must set the other too.
CReceiptItem Line(const std::string& plu, const std::string& price, int32_t quantity = 1,
                  std::vector<std::pair<std::string, std::string>> modifiers = {})
{
    CReceiptItem item;
    item.Id = plu;
    item.Description = "Item " + plu;
    item.Price = price;
    item.Quantity = quantity;
    item.ImagePath = "media/sample/" + plu + ".png";
    for (const auto& [description, modifierPrice] : modifiers) {
        CReceiptModifier modifier;
        modifier.Description = description;
        modifier.Price = modifierPrice;
        modifier.Quantity = 1;
        item.AddModifier(modifier);
    }
    return item;
}

std::unique_ptr<CReceipt> Receipt(const std::vector<std::vector<CReceiptItem>>& sections)
{
    auto receipt = std::make_unique<CReceipt>();
    for (size_t s = 0; s < sections.size(); ++s) {
        CReceiptSection section = order_list_test::FreshSection(sections[s]);
        // Totals are made up from the section's index, 10.00 for the first and 20.00 for the
        // second, and do not add up the line prices. They only need to differ between sections.
        section.SetTotal(StringFormat("%zu.00", 10 * (s + 1)));
        receipt->AddSection(section);
    }
    // Stamped last, when the receipt already holds all its sections.
    receipt->Stamp();
    return receipt;
}

}  // namespace

// Each receipt is a complete order state, not a change to the one before: a line added, then a
// second section, then a changed quantity with one more line, and last a single section of ten
// lines.
std::vector<std::unique_ptr<CReceipt>> OrderListReceipts()
{
    const CReceiptItem burger = Line("1001", "5.49", 1, { { "No onion", "" }, { "Extra cheese", "0.50" } });
    const CReceiptItem fries = Line("1002", "2.19");
    const CReceiptItem shake = Line("1003", "3.29");
    const CReceiptItem coffee = Line("2001", "1.50");
    std::vector<std::unique_ptr<CReceipt>> receipts;
    receipts.push_back(Receipt({ { burger } }));
    receipts.push_back(Receipt({ { burger, fries } }));
    receipts.push_back(Receipt({ { burger, fries }, { shake } }));
    // A copy, so the earlier receipts keep the single portion. Two at 2.19 make the 4.38 set
    // below.
    CReceiptItem twoFries = fries;
    twoFries.Quantity = 2;
    twoFries.Price = "4.38";
    receipts.push_back(Receipt({ { burger, twoFries }, { shake, coffee } }));
    // Longer than the 5.6 list: it scrolls.
    receipts.push_back(Receipt({ { burger, twoFries, shake, coffee, fries, shake, coffee, burger, fries, shake } }));
    return receipts;
}

// PLU 1003 is the shake of the sample receipts, and the copy id must match a key that
// SampleContent fills.
CExperiencePlaylistItemSet OrderListSuggestion()
{
    CExperiencePlaylistItemSet suggestion;
    suggestion.RuleID = "ShakeWithBurger";
    suggestion.RuleName = "A shake with a burger";
    suggestion.PLU = "1003";
    suggestion.CopyID = "SS_Shake";
    return suggestion;
}

CLKBaseItem* AddOrderList(CLKBaseItem& screen, const std::string& experience, const LKRect& frame)
{
    // Both lookups come before any change, so a missing mode or page leaves the tables and the
    // package stack as they were.
    CRetailUIMode* mode = RetailMode();
    CLKBaseItem* page = screen.FindItem("page");
    if (!mode || !page) {
        return nullptr;
    }
    mode->SetContentTables(SampleContent());
    mode->SetCopyVariable("Size", "double");
    // Any name other than "5.6" gets the DriveThru package. The name also serves as resource
    // folder and package name, so it has to match the folder's spelling.
    CLKPackage* package = experience == "5.6" ? static_cast<CLKPackage*>(new CExp56Package)
                                              : static_cast<CLKPackage*>(new CExpDriveThruPackage);
    package->SetRootFolder(testing_support::BuildFolder() + "/stall/LKResources/Experiences/" + experience);
    GetPackageManager().LoadPackage(experience, package);
    GetPackageManager().PushPackage(experience);
    // The call names no experience: the package pushed just above decides which list is created,
    // so the push must come first.
    CLKBaseItem* list = GetPackageManager().CreateItem("OrderConfirmationList");
    if (!list) {
        return nullptr;
    }
    list->SetProperty("vertical-spacing", 10.0f);
    list->SetProperty("top-spacing", 30.0f);
    list->SetVisible(true);
    list->SetFrame(frame);
    page->AddChild("list", list);
    return list;
}

// The click is bound on the button's "mouse" child. False means that the child is missing or does
// not declare the event, which lets a screen's setUp fail early.
bool OnTap(CLKBaseItem& screen, const char* id, std::function<void()> action)
{
    CLKBaseItem* button = screen.FindItem(std::string("page.") + id + ".mouse");
    if (!button || !button->IsEventDeclared("onPrimaryClick")) {
        return false;
    }
    // Shared, so that copies of the handler go on with one count.
    auto taps = std::make_shared<int>(0);
    LKEventDelegate handler;
    // The id is kept as a bare pointer and must outlive the handler, as a string literal does.
    handler.method = [id, action = std::move(action), taps](CLKBaseItem*, const LKEventArgument&) {
        // The action runs before the log line, so whoever waits for "step 2" knows that the second
        // action has returned.
        action();
        LOG_INFO("Gallery", "Served %s.onPrimaryClick step %d", id, ++*taps);
    };
    button->SetEventHandler("onPrimaryClick", handler);
    return true;
}

void ToggleLanguage()
{
    if (CRetailUIMode* mode = RetailMode()) {
        // Any language other than "en" switches to "en".
        mode->SetLanguage(mode->GetLanguage() == "en" ? "es" : "en");
    }
}

void BindOrderMessage(CLKBaseItem& list)
{
    for (const char* event : { "onShowOCMessage", "onHideOCMessage" }) {
        list.DeclareEvent(event);
        LKEventDelegate handler;
        // Compared as a string, since comparing the two pointers would not compare the text.
        const bool visible = event == std::string("onShowOCMessage");
        handler.method = [visible](CLKBaseItem* item, const LKEventArgument&) {
            // The child is looked up when the event fires, so it need not exist at binding time,
            // and an event without it does nothing.
            if (CLKBaseItem* message = item->FindChild("OrderConfirmationMessage")) {
                message->SetVisible(visible);
            }
        };
        list.SetEventHandler(event, handler);
    }
}

}  // namespace gallery
