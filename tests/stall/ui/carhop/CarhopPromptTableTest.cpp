// Every payment prompt type drawn on the carhop payment screen: what each kind writes into the dialog, and the
// Error and title of the types without a kind.
#include "CarhopScreenFixture.h"

#include <algorithm>

namespace {

using namespace carhop_testing;

// Sends payment prompts by number and compares what the dialog then shows with expected texts.
// Read() gathers the dialog's visible state into a Drawn, and kRows holds the Drawn expected for
// each type. Other tests look at the logged errors, the money format and the choice between a full
// breakdown and the amount due alone. The payment layout has to be up before a prompt is sent, so
// each test starts with ShowCarhop() and ShowLayout("payment"). The dialog is not rebuilt between
// prompts within a test, so what one prompt leaves behind can show up under the next.
const std::string kDialog = "CarhopPaymentPrompt.Dialog.";
const std::string kTitle = kDialog + "TitleBar.TitleTextArea.TitleText";
const std::string kSubTitle = kDialog + "TitleBar.TitleTextArea.SubTitleText";
const std::string kTables = kDialog + "Content.TableArea.";
const std::string kSide = kDialog + "Content.SideMessageArea.";

// What a prompt left in the dialog: title, subtitle, padding, the one table shown as "label=value(weight)" rows,
// card images, and the side area ("logo", the text, or "").
struct Drawn {
    std::string title;
    std::string subTitle;
    int titlePadding;
    std::string table;
    bool cards;
    std::string side;
};

// The type is a plain int so that the table can also carry a number such as -1.
struct PromptRow {
    int type;
    Drawn drawn;
};

const char* kPayAnyWay = "Pay by card, with The VALKO App, or give cash to your Carhop.";
// Written exactly as Read() joins the cells: label, "=", value, weight in brackets, and a space
// between lines. The sums agree: $11.00 + $1.34 = $12.34. Line order counts, so swapped lines fail
// the comparison.
const char* kTotals = "Subtotal=$11.00(regular) Tax=$1.34(regular) Total=$12.34(bold)";
const char* kIncreased = "Amount Due:=$12.34(bold) Previously Charged:=$7.50(regular)";
// Three lines, read from the three-line table as Top, Middle and Bottom. The variant below drops
// the balance line and so has two.
const char* kBalance = "Amount Charged:=$7.50(regular) Your Balance Is:=$5.00(regular) Amount Due:=$12.34(bold)";
const char* kNoBalance = "Amount Charged:=$7.50(regular) Amount Due:=$12.34(bold)";
const char* kDue = "Amount Due:=$12.34(bold)";
const char* kCardProblem = "Oops... There was a problem with that card.";
const char* kSwipeAnother = "Please swipe another\ncard or finish paying your\nCarhop with cash.";

// Builds the title expected of a type without a kind. Such rows in kRows also expect no subtitle,
// table, cards or side text.
std::string Unknown(const char* name) { return std::string("Unknown prompt: ") + name; }

// Covers 0 to 29 without a gap, plus -1. The title's padding is -34 where a subtitle is expected
// and for the unknown types, and 0 in the remaining rows. Types 17, 23 and 25 share title and
// subtitle, but 23 expects no card images.
const PromptRow kRows[] = {
    { 0, { Unknown("None"), "", -34, "", false, "" } },
    { 1, { "And we're off!", "", 0, "Amount Due:=$0.00(bold)", false, "logo" } },
    { 2,
      { "Pay with card or cash.", "Carhop: Press Done to Exit after ticket is paid", -34, kTotals, true,
        "Swipe your card or\npay Carhop with cash." } },
    { 3, { "Message Received! We're making your food now.", kPayAnyWay, -34, kTotals, true, "" } },
    { 4, { Unknown("Swipe Prompt (Previous Payment Voided) Mobile Off"), "", -34, "", false, "" } },
    { 5, { Unknown("SWIPE_PROMPT_PREVIOUS_PAYMENT_VOIDED_MOBILE_CODE"), "", -34, "", false, "" } },
    { 6, { "Processing your payment...", "", 0, kTotals, true, "logo" } },
    { 7, { Unknown("Processing (Previous Payment Voided)"), "", -34, "", false, "" } },
    { 8, { "Processing your payment...", "", 0, kDue, true, "logo" } },
    { 9, { "Processing your payment...", "", 0, kIncreased, true, "logo" } },
    { 10, { "Processing your payment...", "", 0, kBalance, true, "logo" } },
    { 11, { "Processing your payment...", "", 0, kNoBalance, true, "logo" } },
    { 12, { kCardProblem, "", 0, kDue, true, "Swipe another card\nor pay Carhop with cash." } },
    { 13, { kCardProblem, "", 0, kDue, true, "Swipe another card\nor pay Carhop with cash." } },
    { 14, { kCardProblem, "", 0, kDue, true, "Please try again.\nInsert card fully then\nquickly remove." } },
    { 15, { kCardProblem, "", 0, kDue, true, "Please try again.\nInsert card fully then\nquickly remove." } },
    { 16, { "Almost there...", "", 0, kIncreased, true, "Swipe your card or\npay Carhop with cash." } },
    { 17, { "Almost there...", kPayAnyWay, -34, kIncreased, true, "" } },
    { 18, { "And we're off!", "", 0, "Refund Due:=$2.25(bold)", false, "logo" } },
    { 19, { Unknown("Split Ticket"), "", -34, "", false, "" } },
    { 20, { "Thanks!", "", 0, "Amount Charged:=$7.50(regular) Your Balance Is:=$5.00(regular)", false, "logo" } },
    { 21, { "Thanks!", "", 0, "Amount Charged:=$7.50(regular)", false, "logo" } },
    { 22, { "Almost there...", "", 0, kBalance, true, kSwipeAnother } },
    { 23, { "Almost there...", kPayAnyWay, -34, kBalance, false, "" } },
    { 24, { "Almost there...", "", 0, kNoBalance, true, kSwipeAnother } },
    { 25, { "Almost there...", kPayAnyWay, -34, kNoBalance, true, "" } },
    { 26, { Unknown("VOIDING"), "", -34, "", false, "" } },
    { 27,
      { "Oops... We are having technical difficulties.", "", 0, kDue, true, "Have payment ready\nfor your Carhop." } },
    { 28,
      { "Almost there...", "", 0, kNoBalance, true,
        "We are having\ntechnical difficulties.\nFinish paying your\nCarhop with credit card\nor cash." } },
    { 29, { Unknown("Unsupported Prompt Type"), "", -34, "", false, "" } },
    { -1, { Unknown("Unsupported Prompt Type"), "", -34, "", false, "" } },
};

class CarhopPromptTableTest : public CarhopScreenFixture {
protected:
    // Reads the dialog back through its item properties, so a comparison covers what the prompt
    // wrote and also what it should have cleared. It contains expectations of its own on the font
    // sizes, which therefore run in each test that calls it.
    Drawn Read()
    {
        Drawn drawn;
        drawn.title = Text("Payment", kTitle);
        drawn.subTitle = Text("Payment", kSubTitle);
        float padding = 0;
        Item("Payment", kTitle)->GetProperty<float>("padding-top", padding);
        // The property is a float and is cut to a whole number for the comparison: -34.0 becomes
        // -34.
        drawn.titlePadding = static_cast<int>(padding);
        const std::pair<const char*, std::vector<const char*>> tables[] = {
            { "PaymentTable1By2", { "" } },
            { "PaymentTable2By2", { "Top", "Bottom" } },
            { "PaymentTable3By2", { "Top", "Middle", "Bottom" } },
        };
        for (const auto& [table, rows] : tables) {
            // Text left in a hidden table does not count. If two tables were visible at once,
            // their lines would run together in one string, which is how a table that was not
            // hidden again is noticed.
            if (!Visible("Payment", kTables + table)) {
                continue;
            }
            for (const char* row : rows) {
                const std::string base = kTables + table + "." + row;
                std::string weight;
                Item("Payment", base + "Value.Text")->GetProperty<std::string>("font-weight", weight);
                // The weight reads back as its number.
                weight = weight == "#700" ? "bold" : weight == "#400" ? "regular" : weight;
                int labelSize = 0;
                int valueSize = 0;
                Item("Payment", base + "Label.Text")->GetProperty<int>("font-size", labelSize);
                Item("Payment", base + "Value.Text")->GetProperty<int>("font-size", valueSize);
                EXPECT_EQ(labelSize, 28) << base;
                EXPECT_EQ(valueSize, 28) << base;
                // The separator is left out before the first line, so a single line reads "Amount
                // Due:=$12.34(bold)" with no leading space.
                drawn.table += std::string(drawn.table.empty() ? "" : " ") + Text("Payment", base + "Label.Text") +
                               "=" + Text("Payment", base + "Value.Text") + "(" + weight + ")";
            }
        }
        drawn.cards = Visible("Payment", kTables + "CardImages");
        if (Visible("Payment", kSide + "ValkoLogo")) {
            drawn.side = "logo";
        }
        // Appends instead of assigning. With logo and text both visible the result would be "logo"
        // followed by the text, which matches no row of kRows.
        if (Visible("Payment", kSide + "TextInformationArea")) {
            drawn.side += Text("Payment", kSide + "TextInformationArea.Text");
        }
        return drawn;
    }
};

TEST_F(CarhopPromptTableTest, EachTypeDrawsItsKindOnAFreshlyResetDialog)
{
    ShowCarhop();
    ShowLayout("payment");
    // Each type follows the fullest kind, so whatever a kind leaves out must have been reset.
    for (const PromptRow& row : kRows) {
        SendPrompt(PROMPT_PROCESSING_BALANCE_SUPPORTED);
        SendPrompt(row.type);
        const Drawn drawn = Read();
        // The checks below do not stop the loop, so each failure needs the type's number to be
        // traced to its row.
        const std::string where = "type " + std::to_string(row.type);
        EXPECT_EQ(drawn.title, row.drawn.title) << where;
        EXPECT_EQ(drawn.subTitle, row.drawn.subTitle) << where;
        EXPECT_EQ(drawn.titlePadding, row.drawn.titlePadding) << where;
        EXPECT_EQ(drawn.table, row.drawn.table) << where;
        EXPECT_EQ(drawn.cards, row.drawn.cards) << where;
        EXPECT_EQ(drawn.side, row.drawn.side) << where;
    }
}

TEST_F(CarhopPromptTableTest, TypesWithoutAKindLogAnErrorWithTheirName)
{
    ShowCarhop();
    ShowLayout("payment");
    // Sends the types that have a kind as well; only the lines with the marker are collected
    // afterwards.
    for (const PromptRow& row : kRows) {
        SendPrompt(row.type);
    }
    std::vector<std::string> errors;
    const std::string marker = "Unrecognized payment prompt type: ";
    for (const std::string& line : log.Messages()) {
        if (const size_t at = line.find(marker); at != std::string::npos) {
            // rfind with position 0 can match only at the start, so this asks that the line begins
            // with "Error".
            EXPECT_EQ(line.rfind("Error", 0), 0u) << line;
            // Keeps what follows the marker: a line ending in "type: Split Ticket" yields "Split
            // Ticket".
            errors.push_back(line.substr(at + marker.size()));
        }
    }
    // Each prompt is drawn once per redraw; every type without a kind is named.
    for (const char* name : { "None", "Swipe Prompt (Previous Payment Voided) Mobile Off", "Split Ticket", "VOIDING",
                              "Unsupported Prompt Type" }) {
        // Only presence is checked, so a name logged several times passes.
        EXPECT_NE(std::find(errors.begin(), errors.end(), name), errors.end()) << name;
    }
}

TEST_F(CarhopPromptTableTest, MoneyTextsKeepTheirSignAndAnEmptyOneShowsNoBareSign)
{
    ShowCarhop();
    ShowLayout("payment");
    SendPrompt(PROMPT_PROCESSING_ERROR, "-1.05");
    // The currency sign comes before the minus.
    EXPECT_EQ(Text("Payment", kTables + "PaymentTable1By2.Value.Text"), "$-1.05");
    SendPrompt(PROMPT_PROCESSING_ERROR, "");
    // Without an amount the cell shows dashes, not a lone "$".
    EXPECT_EQ(Text("Payment", kTables + "PaymentTable1By2.Value.Text"), "---");
    // Type 1 shows nothing due whatever the record carries.
    SendPrompt(PROMPT_TOTALLED_NO_PAYMENT_DUE, "9.99");
    EXPECT_EQ(Text("Payment", kTables + "PaymentTable1By2.Value.Text"), "$0.00");
}

// A sub-ticket sent without its tax has no breakdown to show: "Subtotal $0.00" and "Tax $" beside "Total $4.00"
// would tell the customer a wrong sum, so the amount due stands alone.
TEST_F(CarhopPromptTableTest, ATicketWithoutItsTaxOrSubtotalShowsTheAmountDueAlone)
{
    ShowCarhop();
    ShowLayout("payment");
    struct Case {
        const char* tax;
        const char* subtotal;
        const char* table;
    };
    // These are the types whose row in kRows expects kTotals, the three-line breakdown.
    for (int type : { 2, 3, 6 }) {
        // The first two cases each lack one part and must fall back to the amount due. The third
        // has both, with $3.70 + $0.30 = $4.00, and shows that the breakdown still appears. It
        // also leaves the three-line table on display for the next type's first case, which must
        // hide it again.
        for (const Case& c :
             { Case { "", "0.00", "Amount Due:=$4.00(bold)" }, Case { "0.30", "", "Amount Due:=$4.00(bold)" },
               Case { "0.30", "3.70", "Subtotal=$3.70(regular) Tax=$0.30(regular) Total=$4.00(bold)" } }) {
            // The order of the arguments is amount, tax, subtotal.
            SendPrompt(type, "4.00", c.tax, c.subtotal);
            EXPECT_EQ(Read().table, c.table) << type << " tax '" << c.tax << "' subtotal '" << c.subtotal << "'";
        }
    }
}

}  // namespace
