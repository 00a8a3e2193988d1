// The contract between the payment and tip controls and the 5.6 package's item trees: every path, property and
// event the controls use exists in the package's own "PaymentMenu", "PaymentMode", "TipMenu" and
// "TipConfirmation", and every picture they name loads by its name.

#include "Exp56Fixture.h"

#include "lumenkraft/package/LKPackageManager.h"
#include "support/BuildPaths.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace exp56_test;

// Tells which type of variable a property is read into, and so which GetProperty overload answers
// for it.
enum class Kind { Flag, Number, Text };

struct Property {
    const char* name;
    Kind kind;
};

// What one control needs from its item tree. A path listed with an event need not be listed under
// paths as well, since the event check already fails when its item is missing; TipMenu and
// TipConfirmation therefore leave paths empty.
struct Contract {
    const char* type;
    std::vector<const char*> paths;
    // Paths with the events the controls connect to them.
    std::vector<std::pair<const char*, const char*>> events;
    std::vector<Property> properties;
};

// Flags make up a good part of the properties, so they are listed by name alone and get their kind
// here. The pointers are kept as given, which suits the string literals passed in.
std::vector<Property> Flags(std::initializer_list<const char*> names)
{
    std::vector<Property> properties;
    for (const char* name : names) {
        properties.push_back({ name, Kind::Flag });
    }
    return properties;
}

// The first list is taken by value and extended, so a contract can be written as its flags
// followed by its texts and numbers in one expression.
std::vector<Property> Join(std::vector<Property> a, const std::vector<Property>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The names must match the controls' spelling to the letter, and both styles occur: "banner-text"
// beside "order_amount". An item with several events has a row for each, as "base.card_left.mouse"
// has for click, down and up. A path or property that a control starts to use is checked only once
// it is added here.
const Contract kContracts[] = {
    { "PaymentMenu",
      { "base.top_banner", "base.card_left", "base.card_center", "base.card_right", "base.card_right_new",
        "base.card_right_new.content.ring" },
      { { "base.card_left.mouse", "onPrimaryClick" },
        { "base.card_left.mouse", "onPrimaryDown" },
        { "base.card_left.mouse", "onPrimaryUp" },
        { "base.card_center.mouse", "onPrimaryClick" },
        { "base.card_right.mouse", "onPrimaryClick" },
        { "base.card_right_disabled.mouse", "onPrimaryClick" } },
      Join(Flags({ "banner-text-visible", "main-text-visible", "left-card-visible", "center-card-visible",
                   "right-card-visible", "new-content-visible", "mobile-code-visible", "new-ring-visible" }),
           { { "banner-text", Kind::Text },
             { "main-text", Kind::Text },
             { "left-card-image", Kind::Text },
             { "center-card-image", Kind::Text },
             { "right-card-image", Kind::Text },
             { "new-content-offset-left", Kind::Number },
             { "new-content-offset-bottom", Kind::Number } }) },
    { "PaymentMode",
      { "base.main_box.full_content.results_approved.check", "base.main_box.full_content.balance" },
      { { "base.main_box.back", "onClicked" } },
      Join(Flags({ "bottom-mobile-code-visible", "back-button-visible", "partial-content-visible",
                   "full-content-visible", "processing-visible", "approved-results-visible", "partial-results-visible",
                   "error-results-visible", "balance-visible", "partial-cash-visible", "partial-card-visible",
                   "partial-app-visible", "partial-app-disabled-visible", "partial-app-paired-visible" }),
           { { "approved-results-height", Kind::Number },
             { "partial-results-height", Kind::Number },
             { "error-results-height", Kind::Number },
             { "banner-text", Kind::Text },
             { "side-image", Kind::Text },
             { "cash-message", Kind::Text },
             { "card-message", Kind::Text },
             { "app-message", Kind::Text },
             { "app-disabled-message", Kind::Text },
             { "app-paired-message", Kind::Text },
             { "bottom-mobile-code-message", Kind::Text },
             { "processing-message", Kind::Text },
             { "processing-dots-image", Kind::Text },
             { "approved-results-message", Kind::Text },
             { "partial-results-message", Kind::Text },
             { "error-results-message", Kind::Text },
             { "results-grid-top-left", Kind::Text },
             { "results-grid-top-right", Kind::Text },
             { "results-grid-bottom-left", Kind::Text },
             { "results-grid-bottom-right", Kind::Text },
             { "balance-text", Kind::Text } }) },
    { "TipMenu",
      {},
      { { "base.card_keep_the_change.mouse", "onPrimaryClick" },
        { "base.card_keep_the_change.mouse", "onPrimaryDown" },
        { "base.card_one_dollar_tip.mouse", "onPrimaryClick" },
        { "base.card_two_dollar_tip.mouse", "onPrimaryClick" },
        { "base.card_two_dollar_tip_disabled.mouse", "onPrimaryClick" },
        { "base.card_not_today.mouse", "onPrimaryClick" },
        { "base.card_not_today.mouse", "onPrimaryUp" },
        { "base.card_not_today_disabled.mouse", "onPrimaryClick" } },
      Join(Flags({ "banner-text-visible", "subtitle-text-1-visible", "main-text-visible", "left-card-visible",
                   "center-card-visible", "right-card-visible", "card-bottom-visible" }),
           { { "banner-text", Kind::Text },
             { "left-card-image", Kind::Text },
             { "center-card-image", Kind::Text },
             { "right-card-image", Kind::Text },
             { "bottom-card-image", Kind::Text },
             { "new-content-offset-left", Kind::Number },
             { "new-content-offset-bottom", Kind::Number } }) },
    { "TipConfirmation",
      {},
      { { "base.main_box.full_content.confirm", "onClicked" }, { "base.back_to_tip_selection.back", "onClicked" } },
      Join(Flags({ "banner-text-visible", "side-image-visible", "back-to-tip-selection-visible" }),
           { { "order_amount", Kind::Text },
             { "tip_amount", Kind::Text },
             { "total_amount", Kind::Text },
             { "side-image", Kind::Text },
             { "confirm_title", Kind::Text },
             { "back-to-tip-selection-button-text", Kind::Text },
             { "tip-selection-confirm-button-text", Kind::Text },
             { "tip_label", Kind::Text },
             { "order_label", Kind::Text },
             { "total_label", Kind::Text },
             { "banner-text", Kind::Text } }) },
};

class Exp56PaymentItemsTest : public Exp56Fixture {};

TEST_F(Exp56PaymentItemsTest, EveryPathPropertyAndEventTheControlsUseIsInThePackagesItems)
{
    for (const Contract& contract : kContracts) {
        SCOPED_TRACE(contract.type);
        // The created item belongs to the caller. Holding it here frees each tree before the next
        // contract's tree is made.
        std::unique_ptr<CLKBaseItem> item(GetPackageManager().CreateItem(contract.type));
        ASSERT_NE(item, nullptr);
        item->Initialize();
        for (const char* path : contract.paths) {
            // A missing path is only noted, so one run lists every missing one. The event loop
            // below has to stop instead, because it calls through the item it found.
            EXPECT_NE(item->FindItem(path), nullptr) << path;
        }
        for (const auto& [path, event] : contract.events) {
            CLKBaseItem* source = item->FindItem(path);
            ASSERT_NE(source, nullptr) << path;
            EXPECT_TRUE(source->IsEventDeclared(event)) << path << " " << event;
        }
        for (const Property& property : contract.properties) {
            bool flag = false;
            int number = 0;
            CTString text;
            // Only the success of the read counts. The out variable's type picks the overload, so
            // a property has to be readable as the kind listed for it, while its value is ignored.
            const bool found = property.kind == Kind::Flag     ? item->GetProperty(property.name, flag)
                               : property.kind == Kind::Number ? item->GetProperty(property.name, number)
                                                               : item->GetProperty(property.name, text);
            EXPECT_TRUE(found) << property.name;
        }
    }
}

TEST_F(Exp56PaymentItemsTest, EveryPictureTheScreensNameLoadsByItsName)
{
    for (const char* name : { "payment_menu_cash.png",
                              "payment_menu_cash_pressed.png",
                              "payment_menu_card.png",
                              "payment_menu_card_pressed.png",
                              "payment_menu_app.png",
                              "payment_menu_app_pressed.png",
                              "payment_menu_app_learn_more.png",
                              "payment_menu_app_learn_more_pressed.png",
                              "payment_menu_app_unavailable.png",
                              "payment_menu_app_unavailable_pressed.png",
                              "payment_mode_cash_side.png",
                              "payment_mode_card_side.png",
                              "payment_mode_app_side.png",
                              "payment_mode_processing_1_dots.png",
                              "payment_mode_processing_2_dots.png",
                              "payment_mode_processing_3_dots.png",
                              "TippingCardKeepChange.png",
                              "TippingCard1.png",
                              "TippingCard2.png",
                              "TippingCardNotToday.png" }) {
        LKImageSlice slice = GetPackageManager().GetImage(name);
        EXPECT_NE(slice.image, nullptr) << name;
        // An image without width would load and still show nothing, so a found name alone is not
        // enough.
        EXPECT_GT(slice.width, 0) << name;
    }
}

// The pictures alone do not tell keep the change from $1 or cash from card: each card says what it does below its
// pictogram (the "not today" bar beside its cross), in white on the card's colour.
TEST_F(Exp56PaymentItemsTest, EachTipAndPaymentCardSaysWhatItDoes)
{
    // The band is given in parts of the picture, so the check holds for any picture size. The
    // right edge is the same for all cases, 4 percent in from the side, and is set in the pixel
    // loop.
    struct Case {
        const char* name;
        double top;  // the band of the words, as parts of the picture's width and height
        double bottom;
        double left;
    };
    // The pictures are read from the build folder with cairo, not through the package manager,
    // because the test needs their pixels.
    const std::string folder = testing_support::BuildFolder() + "/stall/LKResources/Experiences/5.6/Images/";
    for (const Case& c :
         { Case { "TippingCardKeepChange.png", 0.68, 0.92, 0.04 }, Case { "TippingCard1.png", 0.68, 0.92, 0.04 },
           Case { "TippingCard2.png", 0.68, 0.92, 0.04 }, Case { "TippingCardNotToday.png", 0.1, 0.9, 0.4 },
           Case { "payment_menu_cash.png", 0.68, 0.92, 0.04 },
           Case { "payment_menu_card_pressed.png", 0.68, 0.92, 0.04 },
           Case { "payment_menu_app.png", 0.68, 0.92, 0.04 } }) {
        cairo_surface_t* picture = cairo_image_surface_create_from_png((folder + c.name).c_str());
        // Cairo reports a file it cannot read through the surface's status and never returns null,
        // so the status is the thing to check.
        ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS) << c.name;
        const int width = cairo_image_surface_get_width(picture);
        const int height = cairo_image_surface_get_height(picture);
        // A row may take more bytes than its pixels need, so rows are reached by the stride and
        // not by four times the width.
        const int stride = cairo_image_surface_get_stride(picture);
        const unsigned char* data = cairo_image_surface_get_data(picture);
        int white = 0;
        // The products are cut to whole rows and the last one is left out. With a height of 410,
        // 0.68 gives 278 and 0.92 gives 377, so rows 278 to 376 are read.
        for (int y = static_cast<int>(c.top * height); y < static_cast<int>(c.bottom * height); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            // With a width of 310 and a left of 0.04 the columns run from 12 to 297. The "not
            // today" bar starts at 0.4 instead, which keeps the white cross beside its words out
            // of the count.
            for (int x = static_cast<int>(c.left * width); x < width - static_cast<int>(0.04 * width); ++x) {
                // Only fully opaque white counts, so the blended pixels at the edges of letters
                // are left out. All four bytes are the same, so the byte order does not matter.
                white += row[x] == 0xFFFFFFFFu ? 1 : 0;
            }
        }
        // A band without words gives 0 or a few stray pixels, well under the limit. The limit is a
        // plain count and does not grow with the picture.
        EXPECT_GT(white, 500) << c.name;
        // Each surface is released in its own pass. The data pointer taken from it is invalid from
        // here on.
        cairo_surface_destroy(picture);
    }
}

}  // namespace
