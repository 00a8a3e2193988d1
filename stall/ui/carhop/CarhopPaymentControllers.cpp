/*
 * Draws the carhop payment screen and its prompt dialog, both from the state of the carhop assist
 * UI mode. A redraw is Reset followed by Refresh: Reset hides or empties what an earlier state
 * left, and Refresh then fills in only what the current state shows. The screen passes both steps
 * on to the prompt controller, which looks the prompt's type up in a constant table of titles,
 * rows and side content. Button handlers either send a request through the mode or flip the logout
 * confirmation flag and redraw. That flag is backed by a timer, which must be stopped before the
 * controller goes away.
 */
#include "data/volm4/PaymentPrompt.h"
#include "lumenkraft/core/LKBaseItem.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/carhop/CarhopControllers.h"
#include "stall/ui/carhop/CarhopUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <iterator>

namespace Carhop {

namespace {

// StartTimer and KillTimer both take this name, the latter along with the id, so the two calls
// must keep using the same constant.
constexpr const char* kLogoutTimer = "CarhopLogoutConfirmationControllerTimerID";
constexpr float kLogoutSeconds = 3.0f;
// Added to the padding while a button in the customer corner is held down, and taken away again on
// release.
constexpr int kPressOffset = 5;
constexpr const char* kCustomerArea = "CustomerBase.CustomerInfoArea";
constexpr const char* kCustomerImage = "CustomerBase.CustomerInfoArea.CustomerImage";
constexpr const char* kDefaultImage = "CustomerBase.CustomerInfoArea.DefaultCustomerImage";
constexpr const char* kStallArea = "CustomerBase.StallNumberArea";
constexpr const char* kLogoutArea = "CustomerBase.LogoutArea";
constexpr const char* kLogoutHalf = "CustomerBase.LogoutArea.LogoutArea";
constexpr const char* kCancelHalf = "CustomerBase.LogoutArea.CancelArea";
// The customer's name is followed by a line break and the words Log out, in the customer experiences' markup.
constexpr const char* kCustomerSuffix = "[style size = 40]\n[/ style][style color = \"white\" font = \"VALKO Sans "
                                        "Round Semi\" weight = \"medium\" color = \"white\" size = 28]Log out[/ style]";

// The prompt dialog.
constexpr const char* kTitle = "Dialog.TitleBar.TitleTextArea.TitleText";
constexpr const char* kSubTitle = "Dialog.TitleBar.TitleTextArea.SubTitleText";
constexpr const char* kCardImages = "Dialog.Content.TableArea.CardImages";
constexpr const char* kLogo = "Dialog.Content.SideMessageArea.ValkoLogo";
constexpr const char* kSideArea = "Dialog.Content.SideMessageArea.TextInformationArea";
constexpr const char* kSideText = "Dialog.Content.SideMessageArea.TextInformationArea.Text";
constexpr int kTitleSize = 32;
constexpr int kSubTitleSize = 28;
// Reset applies this negative top padding as the starting look, and SetPrompt replaces it with 0
// when the prompt has no subtitle.
constexpr int kTitlePaddingWithSubTitle = -34;
// Reset gives the table texts this size, and SetPrompt raises the rows it fills to
// kShownTableSize.
constexpr int kResetTableSize = 20;
constexpr int kShownTableSize = 28;

// The amount tables by their number of rows, 1 to 3, and each row's label and value items.
struct Table {
    const char* path;
    // Prefixes of the item names, one per row. The one-row table has an empty prefix, and entries
    // past the table's row count are null.
    const char* rows[3];
};
constexpr Table kTables[] = {
    { "Dialog.Content.TableArea.PaymentTable1By2", { "" } },
    { "Dialog.Content.TableArea.PaymentTable2By2", { "Top", "Bottom" } },
    { "Dialog.Content.TableArea.PaymentTable3By2", { "Top", "Middle", "Bottom" } },
};

// Row must be below RowCount(table), because the unused prefixes are null and can't be appended to
// a string. Row 1 of the two-row table gives
// "Dialog.Content.TableArea.PaymentTable2By2.BottomLabel.Text", while the one-row table's only
// label ends in ".Label.Text".
std::string LabelPath(const Table& table, int row)
{
    return std::string(table.path) + "." + table.rows[row] + "Label.Text";
}

std::string ValuePath(const Table& table, int row)
{
    return std::string(table.path) + "." + table.rows[row] + "Value.Text";
}

// The count comes from the table's position in kTables, so the first has 1 row and the third has
// 3. The argument must therefore be a reference to an element of kTables itself, not a copy, and
// the array must stay ordered by row count.
int RowCount(const Table& table) { return static_cast<int>(&table - kTables) + 1; }

enum class Amount { None, Zero, Subtotal, Tax, Due, Balance, Charged, Refund };

// A null label marks the end of a prompt's rows. Rows left out of an initializer are zeroed, which
// gives them a null label and Amount::None.
struct Row {
    const char* label;
    Amount amount;
    bool bold;
};

enum class Side { None, Logo, Text };

// What one kind of prompt shows; the types are the prompt types drawn so.
struct Kind {
    // Both slots are always filled: a kind that serves a single type repeats it, as in { 1, 1 },
    // and { 12, 13 } serves two.
    int types[2];
    const char* title;
    // Null when the prompt has no subtitle, which also changes the padding of the title.
    const char* subTitle;
    Row rows[3];
    bool cardImages;
    Side side;
    // Read only when side is Side::Text, so each entry with that side has to supply a text.
    const char* sideText;
};

constexpr const char* kProcessing = "Processing your payment...";
constexpr const char* kAlmost = "Almost there...";
constexpr const char* kCardProblem = "Oops... There was a problem with that card.";
constexpr const char* kPayAnyWay = "Pay by card, with The VALKO App, or give cash to your Carhop.";
constexpr const char* kSwipeOrCash = "Swipe your card or\npay Carhop with cash.";
constexpr const char* kSwipeAnother = "Please swipe another\ncard or finish paying your\nCarhop with cash.";
constexpr Row kDueRow = { "Amount Due:", Amount::Due, true };
// A prompt whose first row is the Subtotal is treated as a breakdown by SetPrompt, which may cut
// it down to the amount due alone.
constexpr Row kTotals[3] = { { "Subtotal", Amount::Subtotal, false },
                             { "Tax", Amount::Tax, false },
                             { "Total", Amount::Due, true } };
// The empty third row ends the list, so these prompts use the two-row table.
constexpr Row kIncreased[3] = { kDueRow, { "Previously Charged:", Amount::Charged, false }, {} };
constexpr Row kBalance[3] = { { "Amount Charged:", Amount::Charged, false },
                              { "Your Balance Is:", Amount::Balance, false },
                              kDueRow };
constexpr Row kNoBalance[3] = { { "Amount Charged:", Amount::Charged, false }, kDueRow, {} };

// Each type number should appear in one entry only, since the search stops at the first match.
// Filled rows must come first and without gaps, because counting stops at the first null label.
constexpr Kind kKinds[] = {
    { { 1, 1 }, "And we're off!", nullptr, { { "Amount Due:", Amount::Zero, true } }, false, Side::Logo, nullptr },
    { { 2, 2 },
      "Pay with card or cash.",
      "Carhop: Press Done to Exit after ticket is paid",
      { kTotals[0], kTotals[1], kTotals[2] },
      true,
      Side::Text,
      kSwipeOrCash },
    { { 3, 3 },
      "Message Received! We're making your food now.",
      kPayAnyWay,
      { kTotals[0], kTotals[1], kTotals[2] },
      true,
      Side::None,
      nullptr },
    { { 6, 6 }, kProcessing, nullptr, { kTotals[0], kTotals[1], kTotals[2] }, true, Side::Logo, nullptr },
    { { 8, 8 }, kProcessing, nullptr, { kDueRow }, true, Side::Logo, nullptr },
    { { 9, 9 }, kProcessing, nullptr, { kIncreased[0], kIncreased[1] }, true, Side::Logo, nullptr },
    { { 10, 10 }, kProcessing, nullptr, { kBalance[0], kBalance[1], kBalance[2] }, true, Side::Logo, nullptr },
    { { 11, 11 }, kProcessing, nullptr, { kNoBalance[0], kNoBalance[1] }, true, Side::Logo, nullptr },
    { { 12, 13 },
      kCardProblem,
      nullptr,
      { kDueRow },
      true,
      Side::Text,
      "Swipe another card\nor pay Carhop with cash." },
    { { 14, 15 },
      kCardProblem,
      nullptr,
      { kDueRow },
      true,
      Side::Text,
      "Please try again.\nInsert card fully then\nquickly remove." },
    { { 16, 16 }, kAlmost, nullptr, { kIncreased[0], kIncreased[1] }, true, Side::Text, kSwipeOrCash },
    { { 17, 17 }, kAlmost, kPayAnyWay, { kIncreased[0], kIncreased[1] }, true, Side::None, nullptr },
    { { 18, 18 }, "And we're off!", nullptr, { { "Refund Due:", Amount::Refund, true } }, false, Side::Logo, nullptr },
    { { 20, 20 },
      "Thanks!",
      nullptr,
      { { "Amount Charged:", Amount::Charged, false }, { "Your Balance Is:", Amount::Balance, false } },
      false,
      Side::Logo,
      nullptr },
    { { 21, 21 }, "Thanks!", nullptr, { { "Amount Charged:", Amount::Charged, false } }, false, Side::Logo, nullptr },
    { { 22, 22 }, kAlmost, nullptr, { kBalance[0], kBalance[1], kBalance[2] }, true, Side::Text, kSwipeAnother },
    { { 23, 23 }, kAlmost, kPayAnyWay, { kBalance[0], kBalance[1], kBalance[2] }, false, Side::None, nullptr },
    { { 24, 24 }, kAlmost, nullptr, { kNoBalance[0], kNoBalance[1] }, true, Side::Text, kSwipeAnother },
    { { 25, 25 }, kAlmost, kPayAnyWay, { kNoBalance[0], kNoBalance[1] }, true, Side::None, nullptr },
    { { 27, 27 },
      "Oops... We are having technical difficulties.",
      nullptr,
      { kDueRow },
      true,
      Side::Text,
      "Have payment ready\nfor your Carhop." },
    { { 28, 28 },
      kAlmost,
      nullptr,
      { kNoBalance[0], kNoBalance[1] },
      true,
      Side::Text,
      "We are having\ntechnical difficulties.\nFinish paying your\nCarhop with credit card\nor cash." },
};

// Returns a pointer into the constant table, so the caller never frees it. Type 13 finds the { 12,
// 13 } entry, while a number in no entry, such as 4 or 19, gives null.
const Kind* KindOf(int type)
{
    const auto found = std::find_if(std::begin(kKinds), std::end(kKinds), [type](const Kind& kind) {
        return kind.types[0] == type || kind.types[1] == type;
    });
    return found == std::end(kKinds) ? nullptr : found;
}

// Gives the prompt's own text for the amount without a currency sign. The result can be empty,
// which SetPrompt draws as dashes; only Amount::Zero has a fixed text.
std::string AmountText(const CPaymentPrompt& prompt, Amount amount)
{
    switch (amount) {
    case Amount::Zero:
        return "0.00";
    case Amount::Subtotal:
        return prompt.GetSubtotal();
    case Amount::Tax:
        return prompt.GetTax();
    case Amount::Due:
        return prompt.GetAmountDue();
    case Amount::Balance:
        return prompt.GetCardBalance();
    case Amount::Charged:
        return prompt.GetAmountPaid();
    case Amount::Refund:
        return prompt.GetSeventhText();
    case Amount::None:
        break;
    }
    return std::string();
}

}  // namespace

// The payment screen.

CCarhopPaymentScreenController::~CCarhopPaymentScreenController() { StopLogoutTimer(); }

void CCarhopPaymentScreenController::CreateChildren()
{
    // The pointer is null when the prompt item is absent or has another controller, so each use
    // below checks it first. The screen doesn't delete it.
    m_prompt = RequireController<CCarhopPaymentPromptController>("CarhopPaymentPrompt", "CarhopPaymentPrompt");
}

void CCarhopPaymentScreenController::Connect(bool connect)
{
    using Self = CCarhopPaymentScreenController;
    Bind(connect, "ExitButton", "onClicked", this, &Self::OnExitClicked);
    // Next shares Exit's handler: both leave the payment, so a change to OnExitClicked affects the
    // two buttons.
    Bind(connect, "NextButton", "onClicked", this, &Self::OnExitClicked);
    Bind(connect, "PreviousButton", "onClicked", this, &Self::OnPreviousClicked);
    const CTString customer = "CustomerBase.CustomerInfoArea.CustomerLogoutButton";
    Bind(connect, customer, "onPrimaryClick", this, &Self::OnCustomerClicked);
    Bind(connect, customer, "onPrimaryDown", this, &Self::OnCustomerDown);
    Bind(connect, customer, "onPrimaryUp", this, &Self::OnCustomerUp);
    const CTString logout = "CustomerBase.LogoutArea.LogoutArea.LogoutButton";
    Bind(connect, logout, "onPrimaryClick", this, &Self::OnLogoutClicked);
    Bind(connect, logout, "onPrimaryDown", this, &Self::OnLogoutDown);
    Bind(connect, logout, "onPrimaryUp", this, &Self::OnLogoutUp);
    const CTString cancel = "CustomerBase.LogoutArea.CancelArea.CancelButton";
    Bind(connect, cancel, "onPrimaryClick", this, &Self::OnCancelClicked);
    Bind(connect, cancel, "onPrimaryDown", this, &Self::OnCancelDown);
    Bind(connect, cancel, "onPrimaryUp", this, &Self::OnCancelUp);
}

// Hides the base class's SetUIMode, which isn't virtual, so calling it through a
// CCarhopScreenController pointer would leave the prompt without the mode. It must also run after
// CreateChildren, since the prompt is only known from then on.
void CCarhopPaymentScreenController::SetUIMode(CCarhopAssistUIMode* mode)
{
    CCarhopScreenController::SetUIMode(mode);
    if (m_prompt) {
        m_prompt->SetUIMode(mode);
    }
}

void CCarhopPaymentScreenController::ClearCustomerImage() { SetItemString(kCustomerImage, "image-src", ""); }

void CCarhopPaymentScreenController::OnExitClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CCarhopAssistUIMode* mode = GetUIMode()) {
        // Activity is reported before the request to leave, in the same order as for the Previous
        // button.
        mode->SendActivity();
        mode->LeavePayment();
    }
}

void CCarhopPaymentScreenController::OnPreviousClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CCarhopAssistUIMode* mode = GetUIMode()) {
        mode->SendActivity();
        mode->SendPaymentBack();
    }
}

void CCarhopPaymentScreenController::OnCustomerClicked(CLKBaseItem*, const LKEventArgument&)
{
    // The flag has to be set before the redraw, because Refresh reads it to choose between the
    // customer's name box and the Log out and Cancel halves.
    m_logoutConfirmation = true;
    StartLogoutTimer();
    Reset();
    Refresh();
}

// The change is relative and adds the same amount at the top that it takes from the bottom, so the
// total padding stays the same. With paddings of 10 and 10, a press gives 15 and 5, and a release
// brings back 10 and 10.
void CCarhopPaymentScreenController::NudgeCustomerBox(int delta)
{
    CLKBaseItem* area = RequireItem(kCustomerArea);
    if (!area || !area->IsVisible()) {
        return;
    }
    float top = 0;
    float bottom = 0;
    area->GetProperty<float>("padding-top", top);
    area->GetProperty<float>("padding-bottom", bottom);
    area->SetProperty<float>("padding-top", top + static_cast<float>(delta));
    area->SetProperty<float>("padding-bottom", bottom - static_cast<float>(delta));
    area->LayoutTree();
}

void CCarhopPaymentScreenController::OnCustomerDown(CLKBaseItem*, const LKEventArgument&)
{
    NudgeCustomerBox(kPressOffset);
}

void CCarhopPaymentScreenController::OnCustomerUp(CLKBaseItem*, const LKEventArgument&)
{
    NudgeCustomerBox(-kPressOffset);
}

void CCarhopPaymentScreenController::PressHalf(const CTString& path, bool down)
{
    // The halves are only on show during the confirmation, so presses at other times change
    // nothing.
    if (!m_logoutConfirmation) {
        return;
    }
    if (CLKBaseItem* half = RequireItem(path)) {
        // The padding is set to 5 or 0 outright rather than added to, so repeated downs or ups
        // don't accumulate.
        half->SetProperty<float>("padding-bottom", down ? static_cast<float>(kPressOffset) : 0.0f);
        half->LayoutTree();
    }
}

void CCarhopPaymentScreenController::OnLogoutClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CCarhopAssistUIMode* mode = GetUIMode()) {
        // The checkout is sent before the redraw, so Refresh reads the customer's presence after
        // the request. If the mode still reports a customer, the name box comes back, as the
        // confirmation flag is cleared either way.
        mode->SendCustomerCheckout();
    }
    m_logoutConfirmation = false;
    StopLogoutTimer();
    Reset();
    Refresh();
}

void CCarhopPaymentScreenController::OnLogoutDown(CLKBaseItem*, const LKEventArgument&)
{
    PressHalf(kLogoutHalf, true);
}

void CCarhopPaymentScreenController::OnLogoutUp(CLKBaseItem*, const LKEventArgument&) { PressHalf(kLogoutHalf, false); }

void CCarhopPaymentScreenController::OnCancelClicked(CLKBaseItem*, const LKEventArgument&)
{
    // Dismisses the confirmation just as Log out does, but sends nothing to the mode.
    m_logoutConfirmation = false;
    StopLogoutTimer();
    Reset();
    Refresh();
}

void CCarhopPaymentScreenController::OnCancelDown(CLKBaseItem*, const LKEventArgument&)
{
    PressHalf(kCancelHalf, true);
}

void CCarhopPaymentScreenController::OnCancelUp(CLKBaseItem*, const LKEventArgument&) { PressHalf(kCancelHalf, false); }

void CCarhopPaymentScreenController::OnLogoutTimer()
{
    // Forgets the timer id before anything else, so that a later press starts from a clear state.
    StopLogoutTimer();
    // Refresh may already have cleared the flag because the customer left while the timer ran;
    // then there is nothing to take down and no redraw is needed.
    if (m_logoutConfirmation) {
        m_logoutConfirmation = false;
        Reset();
        Refresh();
    }
}

void CCarhopPaymentScreenController::StartLogoutTimer()
{
    // An earlier timer is stopped first, so a new confirmation gets its full three seconds instead
    // of being closed by the old one.
    if (m_logoutTimerId != -1) {
        StopLogoutTimer();
    }
    if (g_pUIManager) {
        // The callback captures this, which is why the destructor calls StopLogoutTimer. Without a
        // UI manager no timer starts, and the confirmation stays until a button or a refresh
        // without a customer ends it.
        m_logoutTimerId = g_pUIManager->StartTimer(kLogoutTimer, kLogoutSeconds, [this]() { OnLogoutTimer(); });
    }
}

void CCarhopPaymentScreenController::StopLogoutTimer()
{
    // An id of -1 means no timer is running, which makes repeated calls harmless, including the
    // one from the destructor.
    if (m_logoutTimerId == -1) {
        return;
    }
    if (g_pUIManager) {
        g_pUIManager->KillTimer(kLogoutTimer, m_logoutTimerId);
    }
    // Cleared even when the UI manager is already gone, so the id never outlasts this call.
    m_logoutTimerId = -1;
}

void CCarhopPaymentScreenController::SetStallNumberTexts(const std::string& label, const std::string& number)
{
    SetItemText("CustomerBase.StallNumberArea.StallNumberText", label);
    SetItemText("CustomerBase.StallNumberArea.StallNumber", number);
}

void CCarhopPaymentScreenController::SetNavigationDisabled(bool disabled)
{
    for (const char* button : { "ExitButton", "PreviousButton", "NextButton" }) {
        SetItemBool(button, "disabled", disabled);
    }
}

void CCarhopPaymentScreenController::SetCustomerInfo(const std::string& name)
{
    SetItemText("CustomerBase.CustomerInfoArea.CustomerText", name + kCustomerSuffix);
    CCarhopAssistUIMode* mode = GetUIMode();
    // Exactly one of the two pictures ends up visible. Without a mode the default one is chosen,
    // so Reset can call this before a mode has been set.
    if (!mode || mode->UsesDefaultProfileImage()) {
        SetItemVisible(kCustomerImage, false);
        SetItemVisible(kDefaultImage, true);
    } else {
        // The source is set before the picture is made visible.
        SetItemString(kCustomerImage, "image-src", mode->GetProfileImageName());
        SetItemVisible(kCustomerImage, true);
        SetItemVisible(kDefaultImage, false);
    }
}

void CCarhopPaymentScreenController::Reset()
{
    SetItemText("CarhopName.Text", "");
    SetItemText("TicketNumber.Text", "");
    SetItemText("SubTicketNumber.Text", "");
    SetStallNumberTexts("", "");
    // An empty name still writes the Log out suffix and picks a picture, so the text isn't blank
    // afterwards; hiding the customer area below is what takes it off the screen.
    SetCustomerInfo("");
    SetItemVisible(kStallArea, false);
    SetItemVisible(kCustomerArea, false);
    SetItemVisible(kLogoutArea, false);
    // Navigation is enabled in the empty look, and Refresh disables it again if the mode says so.
    // The confirmation flag and its timer are left alone here, because OnCustomerClicked sets them
    // just before calling Reset.
    SetNavigationDisabled(false);
    if (m_prompt) {
        m_prompt->Reset();
    }
}

void CCarhopPaymentScreenController::Refresh()
{
    CCarhopAssistUIMode* mode = GetUIMode();
    if (!mode) {
        return;
    }
    SetItemText("CarhopName.Text", mode->GetCarhopName());
    SetItemText("TicketNumber.Text", StringFormat("TICKET #%d", mode->GetSelectedTicketNumber()));
    const int subticket = mode->GetSelectedSubticketNumber();
    // Subticket 0 stands for the whole ticket, so 0 shows "ENTIRE TICKET" and 2 shows "SUBTICKET
    // #2".
    SetItemText("SubTicketNumber.Text",
                subticket == 0 ? CTString("ENTIRE TICKET") : StringFormat("SUBTICKET #%d", subticket));
    SetNavigationDisabled(!mode->IsPaymentNavigationEnabled());
    // One of three boxes is shown: the stall number without a customer, the logout halves while
    // confirming, or the customer's name otherwise. Each branch also hides the other two, so a
    // Refresh without a Reset still leaves a single box.
    if (mode->IsCustomerPresent()) {
        SetItemVisible(kStallArea, false);
        if (m_logoutConfirmation) {
            SetItemVisible(kCustomerArea, false);
            SetItemVisible(kLogoutArea, true);
        } else {
            SetItemVisible(kLogoutArea, false);
            SetItemVisible(kCustomerArea, true);
            SetCustomerInfo(mode->GetCustomerFirstName());
        }
    } else {
        // Drops a pending confirmation once the customer is gone, so the next one is greeted by
        // name rather than asked to log out.
        m_logoutConfirmation = false;
        SetItemVisible(kStallArea, true);
        SetStallNumberTexts(mode->GetMobileCodeFlag() ? "MOBILE #" : "STALL #", mode->GetDisplayNumberText());
        SetItemVisible(kCustomerArea, false);
        SetItemVisible(kLogoutArea, false);
    }
    if (m_prompt) {
        m_prompt->ShowCurrentPrompt();
    }
}

// The payment prompt.

void CCarhopPaymentPromptController::Reset()
{
    // Starts from the padding used with a subtitle, because SetPrompt changes it only for prompts
    // that have none.
    SetItemInt(kTitle, "padding-top", kTitlePaddingWithSubTitle);
    if (CLKBaseItem* title = FindItem(kTitle)) {
        title->LayoutTree();
    }
    SetItemInt(kTitle, "font-size", kTitleSize);
    SetItemText(kTitle, "");
    SetItemInt(kSubTitle, "font-size", kSubTitleSize);
    SetItemString(kSubTitle, "color", "white");
    SetItemText(kSubTitle, "");
    for (const Table& table : kTables) {
        SetItemVisible(table.path, false);
    }
    SetItemVisible(kCardImages, false);
    SetItemVisible(kSideArea, false);
    SetItemText(kSideText, "");
    SetItemVisible(kLogo, false);
    for (const Table& table : kTables) {
        // RowCount keeps the loop within the prefixes the table really has; going on to 3 for each
        // table would reach null ones.
        for (int row = 0; row < RowCount(table); ++row) {
            SetItemInt(ValuePath(table, row), "font-size", kResetTableSize);
        }
    }
    for (const Table& table : kTables) {
        for (int row = 0; row < RowCount(table); ++row) {
            SetItemInt(LabelPath(table, row), "font-size", kResetTableSize);
        }
    }
    for (const Table& table : kTables) {
        for (int row = 0; row < RowCount(table); ++row) {
            SetItemString(ValuePath(table, row), "font-weight", "bold");
        }
    }
}

void CCarhopPaymentPromptController::ShowCurrentPrompt()
{
    if (m_mode) {
        if (const CPaymentPrompt* prompt = m_mode->GetPaymentPrompt()) {
            SetPrompt(*prompt);
        }
    }
}

// Only turns things on: it hides no table, picture or side message of an earlier prompt. Reset
// must run before it when the prompt changes, or two amount tables could show at once.
void CCarhopPaymentPromptController::SetPrompt(const CPaymentPrompt& prompt)
{
    const Kind* kind = KindOf(prompt.GetType());
    // An unlisted type leaves a title with the type's name and an Error in the log, and the rest
    // of the dialog stays as it was.
    if (!kind) {
        const char* name = GetPaymentPromptTypeName(prompt.GetType());
        LOG_ERROR(LogCategory(), "Unrecognized payment prompt type: %s", name);
        SetItemText(kTitle, StringFormat("Unknown prompt: %s", name));
        return;
    }
    SetItemInt(kTitle, "font-size", kTitleSize);
    SetItemText(kTitle, kind->title);
    if (kind->subTitle) {
        SetItemText(kSubTitle, kind->subTitle);
        SetItemInt(kSubTitle, "font-size", kSubTitleSize);
    } else {
        // Undoes the negative padding from Reset, since no subtitle follows the title.
        SetItemInt(kTitle, "padding-top", 0);
        if (CLKBaseItem* title = FindItem(kTitle)) {
            title->LayoutTree();
        }
    }
    const Row* shown = kind->rows;
    int most = 3;
    // A ticket sent without its tax or subtotal has no breakdown: its parts would not add up to the total.
    if (shown[0].amount == Amount::Subtotal && (prompt.GetSubtotal().empty() || prompt.GetTax().empty())) {
        // From here shown points at a single row rather than an array of three, so most must drop
        // to 1 to keep the loop below from reading past it.
        shown = &kDueRow;
        most = 1;
    }
    // Counts the leading rows that have a label, and the count picks the table. Subtotal, Tax and
    // Total give 3 and kTables[2]; if the tax text is empty, only Amount Due remains, giving 1 and
    // kTables[0].
    int rows = 0;
    while (rows < most && shown[rows].label) {
        ++rows;
    }
    if (rows > 0) {
        const Table& table = kTables[rows - 1];
        SetItemVisible(table.path, true);
        for (int row = 0; row < rows; ++row) {
            const Row& line = shown[row];
            SetItemText(LabelPath(table, row), line.label);
            SetItemInt(LabelPath(table, row), "font-size", kShownTableSize);
            // Without an amount there is nothing to put after the currency sign.
            const std::string amount = AmountText(prompt, line.amount);
            SetItemText(ValuePath(table, row),
                        amount.empty() ? std::string("---") : StringFormat("$%s", amount.c_str()));
            SetItemInt(ValuePath(table, row), "font-size", kShownTableSize);
            // Written for both cases because Reset makes the values bold: in a full breakdown,
            // Subtotal and Tax turn regular and only Total stays bold.
            SetItemString(ValuePath(table, row), "font-weight", line.bold ? "bold" : "regular");
        }
    }
    if (kind->cardImages) {
        SetItemVisible(kCardImages, true);
    }
    // Side::None matches neither branch, so the logo and the side message both stay hidden as
    // Reset left them.
    if (kind->side == Side::Logo) {
        SetItemVisible(kLogo, true);
    } else if (kind->side == Side::Text) {
        SetItemVisible(kSideArea, true);
        SetItemText(kSideText, kind->sideText);
    }
}

}  // namespace Carhop
