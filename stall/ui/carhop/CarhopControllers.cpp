/*
 * Runs the carhop screens: login, ticket retrieval, sub-ticket selection and payment, plus the
 * modal shown when disconnected. The root controller hands the mode to its screens, hides them all
 * and shows the one the mode's layout number names. The screens keep typed digits in members, send
 * them to the mode on Next and draw themselves in two stages: Reset blanks the items, Refresh
 * fills them from the members and the mode. The mode also holds the errors and the reset requests,
 * which is why handlers clear an old error before they redraw.
 */
#include "stall/ui/carhop/CarhopControllers.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/carhop/CarhopUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

#include <iterator>

namespace Carhop {

namespace {

// The screens of the layouts 0 to 3.
constexpr const char* kScreens[] = { "Login", "Ticket", "SubTicket", "Payment" };
// The order carries no meaning: all keys share one handler per screen, which takes the digit from
// the sender.
constexpr const char* kDigitKeys[] = { "Container.Keypad.1", "Container.Keypad.2", "Container.Keypad.3",
                                       "Container.Keypad.4", "Container.Keypad.5", "Container.Keypad.6",
                                       "Container.Keypad.7", "Container.Keypad.8", "Container.Keypad.9",
                                       "Container.Keypad.0" };
constexpr const char* kClearKey = "Container.Keypad.Clear";
// These paths are relative to the screen that uses them, so several screens share them and must
// name their items alike.
constexpr const char* kInputText = "Container.Input.Text";
constexpr const char* kError = "Container.Error";
constexpr const char* kErrorText = "Container.Error.Text";
constexpr const char* kCarhopName = "Container.CarhopName.Text";
constexpr size_t kMaxCodeDigits = 24;
// The largest entry, 999999999, lies below 2147483647 and so fits a signed 32-bit integer.
constexpr size_t kMaxNumberDigits = 9;

// The digit a key types: the first character of its id; none for a key without one.
bool KeyDigit(const CLKBaseItem* sender, char& digit)
{
    // Calling front() on an empty id would be undefined. The character itself is not checked, so
    // an item bound to a digit handler needs an id that starts with its digit.
    if (!sender || sender->GetId().empty()) {
        return false;
    }
    digit = sender->GetId().front();
    return true;
}

// A full entry ignores further keys: with a limit of 9, "123456789" stays the same when 0 is
// pressed.
void AppendDigit(std::string& entry, const CLKBaseItem* sender, size_t limit)
{
    char digit = 0;
    if (KeyDigit(sender, digit) && entry.size() < limit) {
        entry += digit;
    }
}

}  // namespace

CTString CCarhopItemController::DescribeMissingItem(const CTString& path) const
{
    return StringFormat("the item \"%s\"", path.c_str());
}

void CCarhopItemController::LogMissing(const CTString& what, const CTString& owner) const
{
    LOG_ERROR(LogCategory(), "The carhop package lacks %s below \"%s\"; it is skipped", what.c_str(), owner.c_str());
}

void CCarhopScreenController::ReportActivity()
{
    if (m_mode) {
        m_mode->SendActivity();
    }
}

// The layout's root.

void CCarhopController::CreateChildren()
{
    // The first names are those in kScreens. The pointers are checked wherever they are used, so
    // the remaining screens work if one is absent.
    m_login = RequireController<CCarhopLoginScreenController>("Login", "CarhopLoginScreen");
    m_ticket = RequireController<CCarhopTicketRetrievalScreenController>("Ticket", "CarhopTicketRetrievalScreen");
    m_subTicket =
        RequireController<CCarhopSubTicketSelectionScreenController>("SubTicket", "CarhopSubTicketSelectionScreen");
    m_payment = RequireController<CCarhopPaymentScreenController>("Payment", "CarhopPaymentScreen");
}

void CCarhopController::Connect(bool connect)
{
    Bind(connect, "Background.MouseArea", "onPrimaryClick", this, &CCarhopController::OnBackgroundClicked);
}

// Reaches only the screens that exist at this moment, so it has to come after CreateChildren.
void CCarhopController::SetUIMode(CCarhopAssistUIMode* mode)
{
    m_mode = mode;
    if (m_login) {
        m_login->SetUIMode(mode);
    }
    if (m_ticket) {
        m_ticket->SetUIMode(mode);
    }
    if (m_subTicket) {
        m_subTicket->SetUIMode(mode);
    }
    if (m_payment) {
        m_payment->SetUIMode(mode);
    }
}

// The numbers follow kScreens. Null stands both for an unknown layout and for a screen without a
// controller.
CCarhopScreenController* CCarhopController::ScreenOf(int layout) const
{
    switch (layout) {
    case 0:
        return m_login;
    case 1:
        return m_ticket;
    case 2:
        return m_subTicket;
    case 3:
        return m_payment;
    default:
        return nullptr;
    }
}

// Blanks the items of each screen but leaves typed entries to the controllers. ShowCurrentLayout
// hides nothing, so this has to run first when the layout changes.
void CCarhopController::HideScreens()
{
    for (int layout = 0; layout < static_cast<int>(std::size(kScreens)); ++layout) {
        SetItemVisible(kScreens[layout], false);
        if (CCarhopScreenController* screen = ScreenOf(layout)) {
            screen->Reset();
        }
    }
}

void CCarhopController::ShowCurrentLayout()
{
    if (!m_mode) {
        return;
    }
    // A raised reset empties its screen's entry even while that screen stays hidden.
    if (m_mode->IsLoginResetRequested() && m_login) {
        m_login->Refresh();
    }
    if (m_mode->IsTicketResetRequested() && m_ticket) {
        m_ticket->Refresh();
    }
    if (m_mode->IsSubticketResetRequested() && m_subTicket) {
        m_subTicket->Refresh();
    }
    const int layout = m_mode->GetCurrentLayout();
    // Guards the index into kScreens; a layout such as -1 or 4 shows nothing further.
    if (layout < 0 || layout >= static_cast<int>(std::size(kScreens))) {
        return;
    }
    SetItemVisible(kScreens[layout], true);
    if (CCarhopScreenController* screen = ScreenOf(layout)) {
        // If the reset request of this screen is still raised, Refresh returns early again, and
        // the items keep what Reset gave them.
        screen->Refresh();
    }
}

void CCarhopController::ClearCustomerImage()
{
    if (m_payment) {
        m_payment->ClearCustomerImage();
    }
}

void CCarhopController::OnBackgroundClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (m_mode) {
        m_mode->SendActivity();
    }
}

// The login screen.

void CCarhopLoginScreenController::Connect(bool connect)
{
    using Self = CCarhopLoginScreenController;
    Bind(connect, "Container.ExitButton", "onClicked", this, &Self::OnExitClicked);
    Bind(connect, "Container.PreviousButton", "onClicked", this, &Self::OnExitClicked);
    Bind(connect, "Container.NextButton", "onClicked", this, &Self::OnNextClicked);
    Bind(connect, "Container.Input.MouseArea", "onPrimaryClick", this, &Self::OnInputClicked);
    for (const char* key : kDigitKeys) {
        Bind(connect, key, "onClicked", this, &Self::OnDigitClicked);
    }
    Bind(connect, kClearKey, "onClicked", this, &Self::OnClearClicked);
    Bind(connect, "AdminLeft", "onTriggered", this, &Self::OnAdminTriggered);
    Bind(connect, "AdminRight", "onTriggered", this, &Self::OnAdminTriggered);
}

// Clears the error held by the mode; the error item itself is hidden by Reset.
void CCarhopLoginScreenController::ClearError()
{
    CCarhopAssistUIMode* mode = GetUIMode();
    if (mode && mode->HasLoginError()) {
        mode->ClearLoginError();
    }
}

void CCarhopLoginScreenController::OnExitClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CCarhopAssistUIMode* mode = GetUIMode()) {
        mode->SendActivity();
        ClearError();
        mode->RequestRetailMode();
    }
}

void CCarhopLoginScreenController::OnInputClicked(CLKBaseItem*, const LKEventArgument&)
{
    ReportActivity();
    ClearError();
}

void CCarhopLoginScreenController::OnDigitClicked(CLKBaseItem* sender, const LKEventArgument&)
{
    ReportActivity();
    ClearError();
    AppendDigit(m_code, sender, kMaxCodeDigits);
    // Refresh can show the error but does not hide it, so Reset has to come first. The error was
    // cleared above for the same reason: otherwise Refresh would bring it straight back.
    Reset();
    Refresh();
}

void CCarhopLoginScreenController::OnClearClicked(CLKBaseItem*, const LKEventArgument&)
{
    ReportActivity();
    ClearError();
    m_code.clear();
    Reset();
    Refresh();
}

void CCarhopLoginScreenController::OnNextClicked(CLKBaseItem*, const LKEventArgument&)
{
    ReportActivity();
    ClearError();
    if (CCarhopAssistUIMode* mode = GetUIMode()) {
        // The code stays in m_code after sending; Refresh drops it once the mode raises its login
        // reset.
        mode->SendLoginCredentials(m_code);
    }
    Reset();
    Refresh();
}

void CCarhopLoginScreenController::OnAdminTriggered(CLKBaseItem*, const LKEventArgument&)
{
    if (CCarhopAssistUIMode* mode = GetUIMode()) {
        mode->SendActivity();
        mode->RequestAdminDiagnostics();
    }
}

// Touches the items only. m_code survives, so a following Refresh can draw it again.
void CCarhopLoginScreenController::Reset()
{
    SetItemText(kInputText, "");
    SetItemVisible(kError, false);
}

void CCarhopLoginScreenController::Refresh()
{
    CCarhopAssistUIMode* mode = GetUIMode();
    if (!mode) {
        return;
    }
    // Returns before any item is written, so blanking the field is left to Reset. The error is not
    // shown either while the request stands.
    if (mode->IsLoginResetRequested()) {
        m_code.clear();
        return;
    }
    // Only the mask reaches the item tree.
    SetItemText(kInputText, std::string(m_code.size(), '*'));
    // The mask is as long as the entry: "1234" appears as "****".
    if (mode->HasLoginError()) {
        SetItemVisible(kError, true);
        SetItemText(kErrorText, mode->GetLoginErrorText());
    }
}

// The ticket retrieval screen.

void CCarhopTicketRetrievalScreenController::Connect(bool connect)
{
    using Self = CCarhopTicketRetrievalScreenController;
    Bind(connect, "Container.ExitButton", "onClicked", this, &Self::OnExitClicked);
    Bind(connect, "Container.PreviousButton", "onClicked", this, &Self::OnExitClicked);
    Bind(connect, "Container.NextButton", "onClicked", this, &Self::OnNextClicked);
    Bind(connect, "Container.Input.MouseArea", "onPrimaryClick", this, &Self::OnNumberFieldClicked);
    Bind(connect, "Container.ConfirmInput.MouseArea", "onPrimaryClick", this, &Self::OnConfirmFieldClicked);
    for (const char* key : kDigitKeys) {
        Bind(connect, key, "onClicked", this, &Self::OnDigitClicked);
    }
    Bind(connect, kClearKey, "onClicked", this, &Self::OnClearClicked);
}

// Opens each handler of this screen: reports activity and drops an old error. A true result means
// that the mode exists, and the handlers then use GetUIMode() without testing it again.
bool CCarhopTicketRetrievalScreenController::BeginHandler()
{
    CCarhopAssistUIMode* mode = GetUIMode();
    if (!mode) {
        return false;
    }
    mode->SendActivity();
    if (mode->HasTicketError()) {
        mode->ClearTicketError();
    }
    return true;
}

void CCarhopTicketRetrievalScreenController::OnExitClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (BeginHandler()) {
        GetUIMode()->RequestRetailMode();
    }
}

void CCarhopTicketRetrievalScreenController::OnNumberFieldClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (!BeginHandler()) {
        return;
    }
    // Both entries are kept, so the operator can go back and correct the number.
    m_focus = Field::Number;
    Reset();
    Refresh();
}

void CCarhopTicketRetrievalScreenController::OnConfirmFieldClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (!BeginHandler()) {
        return;
    }
    // Leaving the number field this way selects the ticket just as Next does. A tap while the
    // confirmation already has the focus sends nothing.
    if (m_focus == Field::Number) {
        GetUIMode()->SendSelectTicket(m_number);
    }
    m_focus = Field::Confirmation;
    Reset();
    Refresh();
}

void CCarhopTicketRetrievalScreenController::OnDigitClicked(CLKBaseItem* sender, const LKEventArgument&)
{
    if (!BeginHandler()) {
        return;
    }
    // The focus decides which entry grows; the other stays as it is.
    AppendDigit(m_focus == Field::Number ? m_number : m_confirmation, sender, kMaxNumberDigits);
    Reset();
    Refresh();
}

void CCarhopTicketRetrievalScreenController::OnClearClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (!BeginHandler()) {
        return;
    }
    (m_focus == Field::Number ? m_number : m_confirmation).clear();
    Reset();
    Refresh();
}

// Works in two steps. With "123" in the number field the first press sends the selection of "123"
// and moves to the confirmation; the second sends what was typed there. The two entries are not
// compared here.
void CCarhopTicketRetrievalScreenController::OnNextClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (!BeginHandler()) {
        return;
    }
    if (m_focus == Field::Confirmation) {
        // The module answers with a layout or an error; until then the screen stays as it is.
        GetUIMode()->SendConfirmTicket(m_confirmation);
        return;
    }
    GetUIMode()->SendSelectTicket(m_number);
    m_focus = Field::Confirmation;
    Reset();
    Refresh();
}

void CCarhopTicketRetrievalScreenController::ShowNumberFieldFocused()
{
    SetItemBool("Container.Input", "has-focus", true);
    SetItemBool("Container.ConfirmInput", "has-focus", false);
}

void CCarhopTicketRetrievalScreenController::ShowConfirmFieldFocused()
{
    SetItemBool("Container.Input", "has-focus", false);
    SetItemBool("Container.ConfirmInput", "has-focus", true);
}

// Draws the focus on the number field without changing m_focus; Refresh then draws the real one.
void CCarhopTicketRetrievalScreenController::Reset()
{
    SetItemText(kCarhopName, "");
    SetItemText("Container.Instructions.Text", "Enter ticket number.");
    SetItemText(kInputText, "");
    SetItemText("Container.ConfirmInput.Text", "");
    ShowNumberFieldFocused();
    SetItemVisible(kError, false);
}

void CCarhopTicketRetrievalScreenController::Refresh()
{
    CCarhopAssistUIMode* mode = GetUIMode();
    if (!mode) {
        return;
    }
    // Starts the screen over: both entries go and typing returns to the number field. The items
    // are not written, so they show the number prompt only if Reset ran before.
    if (mode->IsTicketResetRequested()) {
        m_number.clear();
        m_confirmation.clear();
        m_focus = Field::Number;
        return;
    }
    SetItemText(kCarhopName, mode->GetCarhopName());
    if (m_focus == Field::Number) {
        SetItemText("Container.Instructions.Text", "Enter ticket number.");
        ShowNumberFieldFocused();
    } else {
        SetItemText("Container.Instructions.Text", "Confirm ticket number.");
        ShowConfirmFieldFocused();
    }
    SetItemText(kInputText, m_number);
    SetItemText("Container.ConfirmInput.Text", m_confirmation);
    // Only ever turns the error on; hiding it is Reset's part.
    if (mode->HasTicketError()) {
        SetItemVisible(kError, true);
        SetItemText(kErrorText, mode->GetTicketErrorText());
    }
}

// The sub-ticket selection screen.

void CCarhopSubTicketSelectionScreenController::Connect(bool connect)
{
    using Self = CCarhopSubTicketSelectionScreenController;
    Bind(connect, "Container.ExitButton", "onClicked", this, &Self::OnExitClicked);
    Bind(connect, "Container.PreviousButton", "onClicked", this, &Self::OnPreviousClicked);
    Bind(connect, "Container.NextButton", "onClicked", this, &Self::OnNextClicked);
    Bind(connect, "Container.Input.MouseArea", "onPrimaryClick", this, &Self::OnInputClicked);
    for (const char* key : kDigitKeys) {
        Bind(connect, key, "onClicked", this, &Self::OnDigitClicked);
    }
    Bind(connect, kClearKey, "onClicked", this, &Self::OnClearClicked);
}

// Works as on the ticket screen: after a true result the handlers may use GetUIMode() unchecked.
bool CCarhopSubTicketSelectionScreenController::BeginHandler()
{
    CCarhopAssistUIMode* mode = GetUIMode();
    if (!mode) {
        return false;
    }
    mode->SendActivity();
    if (mode->HasSubticketError()) {
        mode->ClearSubticketError();
    }
    return true;
}

void CCarhopSubTicketSelectionScreenController::OnExitClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (BeginHandler()) {
        GetUIMode()->RequestRetailMode();
    }
}

// Asks the mode for the step back, whereas Exit leaves for retail mode.
void CCarhopSubTicketSelectionScreenController::OnPreviousClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (BeginHandler()) {
        GetUIMode()->SendSubticketBack();
    }
}

// The result is not needed: the tap counts as activity and clears an old error, and there is no
// second field to move to.
void CCarhopSubTicketSelectionScreenController::OnInputClicked(CLKBaseItem*, const LKEventArgument&) { BeginHandler(); }

void CCarhopSubTicketSelectionScreenController::OnDigitClicked(CLKBaseItem* sender, const LKEventArgument&)
{
    if (!BeginHandler()) {
        return;
    }
    AppendDigit(m_digits, sender, kMaxNumberDigits);
    Reset();
    Refresh();
}

void CCarhopSubTicketSelectionScreenController::OnClearClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (!BeginHandler()) {
        return;
    }
    m_digits.clear();
    Reset();
    Refresh();
}

// Keeps the digits and does not redraw; they go with Clear or when the mode raises its sub-ticket
// reset.
void CCarhopSubTicketSelectionScreenController::OnNextClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (BeginHandler()) {
        GetUIMode()->SendSelectSubticket(m_digits);
    }
}

void CCarhopSubTicketSelectionScreenController::Reset()
{
    SetItemText(kCarhopName, "");
    SetItemText("Container.TicketNumber.Text", "");
    SetItemText(kInputText, "");
    SetItemVisible(kError, false);
}

void CCarhopSubTicketSelectionScreenController::Refresh()
{
    CCarhopAssistUIMode* mode = GetUIMode();
    if (!mode) {
        return;
    }
    // Drops the digits and leaves the items alone, so they stay blank after a Reset.
    if (mode->IsSubticketResetRequested()) {
        m_digits.clear();
        return;
    }
    SetItemText(kCarhopName, mode->GetCarhopName());
    // The number comes from the mode, not from an entry typed here; 12 is shown as "#12".
    SetItemText("Container.TicketNumber.Text", StringFormat("#%d", mode->GetSelectedTicketNumber()));
    SetItemText(kInputText, m_digits);
    if (mode->HasSubticketError()) {
        SetItemVisible(kError, true);
        SetItemText(kErrorText, mode->GetSubticketErrorText());
    }
}

// The disconnected modal.

void CCarhopDisconnectedModalScreenController::Connect(bool connect)
{
    using Self = CCarhopDisconnectedModalScreenController;
    // Reacts to the press itself, while the root's background waits for the click.
    Bind(connect, "Background.MouseArea", "onPrimaryDown", this, &Self::OnBackgroundDown);
    Bind(connect, "AdminLeft", "onTriggered", this, &Self::OnAdminTriggered);
    Bind(connect, "AdminRight", "onTriggered", this, &Self::OnAdminTriggered);
}

// Looks the mode up on each event instead of keeping a pointer. The result is null without a UI
// manager, and also when "Carhop" names no mode or one of another type, since dynamic_cast then
// yields null; the handlers do nothing in that case.
CCarhopAssistUIMode* CCarhopDisconnectedModalScreenController::FindMode()
{
    return g_pUIManager ? dynamic_cast<CCarhopAssistUIMode*>(g_pUIManager->GetMode("Carhop")) : nullptr;
}

void CCarhopDisconnectedModalScreenController::OnBackgroundDown(CLKBaseItem*, const LKEventArgument&)
{
    if (CCarhopAssistUIMode* mode = FindMode()) {
        mode->SendActivity();
        mode->RequestRetailMode();
    }
}

// Bound to both admin items, so either one is enough to ask for the diagnostics.
void CCarhopDisconnectedModalScreenController::OnAdminTriggered(CLKBaseItem*, const LKEventArgument&)
{
    if (CCarhopAssistUIMode* mode = FindMode()) {
        mode->SendActivity();
        mode->RequestAdminDiagnostics();
    }
}

}  // namespace Carhop
