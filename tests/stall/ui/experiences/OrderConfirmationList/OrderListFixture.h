/*
 * Builds small receipts by hand and runs an order list on them in a UI that draws to no screen.
 * The free helpers make copy tokens, lines, modifiers and receipts, and read properties back from
 * items; the fixture holds the window, the UI manager and the list under test. SetUpList comes
 * first, as it fills m_mode, m_root and m_list; a test then feeds the list, moves time on with
 * Settle and looks at the rows or at the events recorded meanwhile. The animation manager, the
 * configuration and g_pUIManager outlive a test, so TearDown clears them for the next one.
 */
#pragma once

// A stall UI on a window without a device, its "Retail" mode the real one holding a small campaign, the stall's
// packages with one experience's package on top, and text measured at 10 units a character. A list made by the
// experience's package type "OrderConfirmationList" is placed at 1320 x (height) on a root layer.

#include "data/volm4/Receipt.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/modes/BaseUIMode.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/configuration/Configuration.h"

#include "lumenkraft/support/RecordingCompositor.h"
#include "stall/ui/experiences/OrderConfirmationList/FreshReceipt.h"
#include "support/BuildPaths.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace order_list_test {

inline CCopyToken Literal(const std::string& text) { return CCopyToken { CopyTokenKind::Text, text }; }
inline CCopyToken Variable(const std::string& name) { return CCopyToken { CopyTokenKind::Variable, name }; }

// Keyed by language code. A copy may leave a language out, as "SuggestPie" in Campaign() has
// English only.
inline CCopyItem Copy(std::map<std::string, std::vector<CCopyToken>> translations)
{
    CCopyItem item;
    item.Translations = std::move(translations);
    return item;
}

// Change and the two positions stay at their defaults here; FreshSection sets them when the line
// goes into a receipt.
inline CReceiptModifier Mod(const std::string& plu, const std::string& description, const std::string& price,
                            int32_t quantity = 1)
{
    CReceiptModifier modifier;
    modifier.Id = plu;
    modifier.Description = description;
    modifier.Price = price;
    modifier.Quantity = quantity;
    return modifier;
}

// The price is a text, as in the store's ticket, so the digits stay as the test wrote them.
inline CReceiptItem Line(const std::string& plu, const std::string& description, const std::string& price,
                         int32_t quantity = 1, std::vector<CReceiptModifier> modifiers = {},
                         const std::string& image = "")
{
    CReceiptItem item;
    item.Id = plu;
    item.Description = description;
    item.Price = price;
    item.Quantity = quantity;
    item.Modifiers = std::move(modifiers);
    item.ImagePath = image;
    return item;
}

// As the order driver builds it: every line and modifier Added, both indexes at its position; stamped.
inline std::unique_ptr<CReceipt> MakeReceipt(const std::vector<std::vector<CReceiptItem>>& sections)
{
    auto receipt = std::make_unique<CReceipt>();
    int n = 0;
    for (const std::vector<CReceiptItem>& lines : sections) {
        CReceiptSection section = FreshSection(lines);
        // n goes up here, before the total reads it: the first section gets tax "0.10" and total
        // "10.00", the second "0.20" and "20.00". From the tenth section on the tax would have
        // three decimals, "0.100".
        section.SetTax(StringFormat("0.%d0", ++n));
        section.SetTotal(StringFormat("%d.00", n * 10));
        receipt->AddSection(section);
    }
    receipt->Stamp();
    return receipt;
}

// Every text is 10 units a character and as high as its font.
class FigureMeasurer : public ILKTextMeasurer {
public:
    void MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics) override
    {
        metrics.descent = font.size / 5;
        metrics.internalLeading = font.size / 5;
    }
    // The width is 0 here; widths come from MeasureDirectWriteWidth alone.
    LKPoint MeasureText(const LKFont& font, const std::string&) override { return LKPoint(0, font.size); }
    void MeasureDirectWriteWidth(LKDirectWriteMetricsRecord& record) override
    {
        // size() counts bytes, so "Catsup" is 60 wide, while a letter that takes two bytes in
        // UTF-8 counts as 20.
        record.width = 10.0f * static_cast<float>(std::string(record.text).size());
    }
};

inline std::string Text(const CLKBaseItem* item, const char* name)
{
    CTString value;
    return item && item->GetProperty(name, value) ? std::string(value) : std::string("<none>");
}

// A null item or a missing property gives -1, so this suits only properties that are never -1
// themselves.
inline float Number(const CLKBaseItem* item, const char* name)
{
    float value = -1;
    return item && item->GetProperty(name, value) ? value : -1;
}

// List is the experience's own list class. A derived class that is itself a template must reach
// the members through this->, because the base depends on List.
template <typename List>
class OrderListFixture : public ::testing::Test {
protected:
    void SetUpList(const char* experience, CLKPackage* package, float height)
    {
        RegisterConfigDefaults();
        m_window = std::make_unique<CLKWnd>(std::make_unique<testing_support::RecordingCompositor>());
        m_window->SetTextMeasurer(&m_figures);
        m_manager.SetInQueue(&m_toUI);
        m_manager.SetOutQueue(&m_fromUI);
        // Only "Retail" gets its real class. Its list of experiences is empty, as the one package
        // under test is loaded and pushed by hand below.
        m_manager.SetModeFactory([](const std::string& name) -> std::unique_ptr<CBaseUIMode> {
            if (name == "Retail") {
                return std::make_unique<CRetailUIMode>(testing_support::BuildFolder() + "/stall/",
                                                       [] { return std::vector<CRetailUIMode::Experience>(); });
            }
            return std::make_unique<CBaseUIMode>();
        });
        m_manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        g_pUIManager = &m_manager;
        m_manager.SetHost(m_window.get());
        // The cast gives null for a plain CBaseUIMode, so the assert holds only if the mode came
        // from the "Retail" branch of the factory.
        m_mode = dynamic_cast<CRetailUIMode*>(m_manager.FindMode("Retail"));
        ASSERT_NE(m_mode, nullptr);
        m_mode->SetContentTables(Campaign());
        package->SetRootFolder(testing_support::BuildFolder() + "/stall/LKResources/Experiences/" + experience);
        GetPackageManager().LoadPackage(experience, package);
        ASSERT_TRUE(GetPackageManager().IsPackageLoaded(experience));
        GetPackageManager().PushPackage(experience);

        m_root = GetPackageManager().CreateItem("Layer");
        ASSERT_NE(m_root, nullptr);
        m_window->AddRootItem("orderRoot", m_root);
        // The experiences share this type name, so the package pushed above decides which class is
        // made; the cast gives null if it is not List.
        m_list = dynamic_cast<List*>(GetPackageManager().CreateItem("OrderConfirmationList"));
        ASSERT_NE(m_list, nullptr);
        m_list->SetProperty("vertical-spacing", 10.0f);
        m_list->SetProperty("top-spacing", 30.0f);
        m_list->SetVisible(true);
        m_root->AddChild("list", m_list);
        // After the attach: the list's controller binds these events to the order control's arrows and message.
        for (const char* event : kEvents) {
            m_list->DeclareEvent(event);
            LKEventDelegate record;
            // The handler keeps the pointer itself, which is to a literal in kEvents and so stays
            // valid. Whatever the layout below fires is recorded too; a test that checks later
            // events calls TakeEvents first.
            record.method = [this, event](CLKBaseItem*, const LKEventArgument&) { m_events.push_back(event); };
            m_list->SetEventHandler(event, record);
        }
        m_list->SetFrame(LKRect(0, 0, 1320, height));
        m_list->LayoutTree();
    }

    // Another list beside the first, as a phase with two order controls has; the root owns it.
    List* AddOtherList(const char* id)
    {
        // No events are declared on this list, so m_events tells of the first list only.
        auto* other = dynamic_cast<List*>(GetPackageManager().CreateItem("OrderConfirmationList"));
        if (!other) {
            return nullptr;
        }
        // The same spacings as in SetUpList, and below the same frame, so that both lists lay out
        // alike.
        other->SetProperty("vertical-spacing", 10.0f);
        other->SetProperty("top-spacing", 30.0f);
        other->SetVisible(true);
        m_root->AddChild(id, other);
        other->SetFrame(m_list->GetFrame());
        other->LayoutTree();
        return other;
    }

    void TearDown() override
    {
        // Null when an assert in SetUpList failed early: GoogleTest then skips the test body but
        // still runs TearDown.
        if (m_root) {
            m_window->RemoveRootItem("orderRoot");
        }
        // m_manager is a member and dies with the fixture, so the global must not go on pointing
        // at it.
        g_pUIManager = nullptr;
        m_manager.Shutdown();
        // Animations left over would run on into the next test and spoil checks that count them.
        CLKAnimationManager::Get().RemoveAll();
        DeleteConfiguration();
    }

    static CRetailUIMode::ContentTables Campaign()
    {
        CRetailUIMode::ContentTables tables;
        tables.plu["100"].Languages = { { "en", { Literal("Burger") } }, { "es", { Literal("Hamburguesa") } } };
        tables.plu["200"].Languages = { { "en", { Literal("Fries") } }, { "es", { Literal("Papas") } } };
        tables.plu["300"].Languages = { { "en", { Literal("Shake") } }, { "es", { Literal("Batido") } } };
        tables.plu["900"].Languages = { { "en", { Literal("Ketchup") } }, { "es", { Literal("Catsup") } } };
        tables.plu["901"].Languages = { { "en", { Literal("Onion") } }, { "es", { Literal("Cebolla") } } };
        tables.copy["OrderConfirmationSubticketTitle"] =
            Copy({ { "en", { Literal("Order "), Variable("SubticketNumber") } } });
        // The spaces are part of the literals: tax "0.07" and total "5.00" read "Tax 0.07 Total
        // 5.00".
        tables.copy["OrderConfirmationSubticketTotal"] =
            Copy({ { "en",
                     { Literal("Tax "), Variable("SubticketTax"), Literal(" Total "), Variable("SubticketTotal") } } });
        tables.copy["SuggestShake"] =
            Copy({ { "en", { Literal("Add a shake?") } }, { "es", { Literal("Un batido?") } } });
        tables.copy["SuggestPie"] = Copy({ { "en", { Literal("Add a pie?") } } });
        // A campaign's media are named by their path as the campaign lies on disk.
        tables.media["ShakeThumb"].Files["en"] = kThumbnailPath;
        tables.copy["OrderConfirmationMessage"] = Copy(
            { { "en", { Literal("Your order will show here") } }, { "es", { Literal("Su orden aparecerá aquí") } } });
        return tables;
    }

    // Runs the animations to their ends, a frame at a time.
    void Settle(float seconds = 3)
    {
        // The default makes about 60 ticks, and Settle(0.2f) about four, which stops a longer
        // animation midway. Small steps also give frames of its own to an animation that starts
        // when another ends.
        for (float t = 0; t < seconds; t += 0.05f) {
            CLKAnimationManager::Get().Tick(0.05f);
        }
    }

    // Leaves m_events empty, so the next call returns only what was fired since this one.
    std::vector<std::string> TakeEvents() { return std::exchange(m_events, {}); }

    CLKBaseItem* ScrollArea() const { return m_list->GetScrollArea(); }

    // A picture that lies on disk wherever the tests run.
    inline static const std::string kThumbnailPath =
        testing_support::BuildFolder() + "/stall/LKResources/Experiences/5.6/Images/TippingCard1.png";

    static constexpr const char* kEvents[] = { "onShowOCMessage", "onHideOCMessage",  "onShowUpArrow",
                                               "onShowDownArrow", "onDisableUpArrow", "onDisableDownArrow",
                                               "onHideUpArrow",   "onHideDownArrow" };

    // Members are destroyed in reverse order, so the log, declared first, still captures while the
    // others go.
    testing_support::LogCapture m_log { 3 };
    // The window keeps a pointer to the measurer and the manager to both queues, so these three
    // must stay declared before them.
    FigureMeasurer m_figures;
    CAppBusQueue m_toUI;
    CAppBusQueue m_fromUI;
    std::unique_ptr<CLKWnd> m_window;
    CUIManager m_manager;
    // These three are borrowed: the manager owns the mode, and the list belongs to the root once
    // it is added there.
    CRetailUIMode* m_mode = nullptr;
    CLKBaseItem* m_root = nullptr;
    List* m_list = nullptr;
    std::vector<std::string> m_events;
};

}  // namespace order_list_test
