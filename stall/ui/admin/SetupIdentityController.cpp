/*
 * Collects a store and a stall number from an on-screen keypad and sends them through the mode.
 * Key clicks end in EnterKey, which edits the number of the active field, redraws its text and has
 * Validate switch the error messages and the confirm button. In both numbers -1 means nothing
 * typed, and field index 0 is the store and 1 the stall throughout.
 */
#include "stall/ui/admin/AdminControllers.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "stall/ui/admin/AdminUIMode.h"

#include <string>

namespace Admin {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGrey = 0xFFA9A9A9u;

// These three arrays share the field index, so their entries must stay in the same order.
constexpr const char* kFields[] = { "EntryArea.StoreNumberTextField", "EntryArea.StallNumberTextField" };
constexpr const char* kFieldTexts[] = { "EntryArea.StoreNumberTextField.btn", "EntryArea.StallNumberTextField.btn" };
constexpr const char* kPlaceholders[] = { "enter store number", "enter stall number" };
constexpr const char* kStoreError = "ErrorMsgArea.StoreNumberError";
constexpr const char* kStallError = "ErrorMsgArea.StallNumberError";

// The digit keys and the digit each one types.
struct DigitKey {
    const char* path;
    int digit;
};

constexpr DigitKey kDigitKeys[] = {
    { "Keypad.Row1.Key1", 1 }, { "Keypad.Row1.Key2", 2 }, { "Keypad.Row1.Key3", 3 }, { "Keypad.Row2.Key4", 4 },
    { "Keypad.Row2.Key5", 5 }, { "Keypad.Row2.Key6", 6 }, { "Keypad.Row3.Key7", 7 }, { "Keypad.Row3.Key8", 8 },
    { "Keypad.Row3.Key9", 9 }, { "Keypad.Row4.Key0", 0 },
};

// White, 0xFFFFFFFF, is beyond the largest int; the cast keeps the bit pattern and gives -1.
int AsColor(uint32_t argb) { return static_cast<int>(argb); }

// The number with one more digit; -1 counts as nothing typed.
int Appended(int number, int digit) { return digit + 10 * (number == -1 ? 0 : number); }

}  // namespace

bool CSetupIdentityController::IsAcceptableStore(int store) { return store >= 1000 && store <= 9999; }

bool CSetupIdentityController::IsAcceptableStall(int stall)
{
    return (stall >= 1 && stall <= 57) || stall == 94 || stall == 95;
}

void CSetupIdentityController::Connect(bool connect)
{
    using Self = CSetupIdentityController;
    Bind(connect, kFieldTexts[0], "onClicked", this, &Self::OnStoreFieldClicked);
    Bind(connect, kFieldTexts[1], "onClicked", this, &Self::OnStallFieldClicked);
    for (const DigitKey& key : kDigitKeys) {
        Bind(connect, key.path, "onClicked", this, &Self::OnDigitClicked);
    }
    Bind(connect, "Keypad.Row4.KeyClr", "onClicked", this, &Self::OnClearClicked);
    Bind(connect, "ConfirmButton", "onClicked", this, &Self::OnConfirmClicked);
}

void CSetupIdentityController::OnAttached()
{
    CAdminScreenController::OnAttached();
    // Looked up here so that a package lacking them is reported when the layout comes up.
    for (int field = 0; field < 2; ++field) {
        RequireItem(kFields[field]);
        RequireItem(kFieldTexts[field]);
    }
    SetActiveField(0);
}

void CSetupIdentityController::OnStoreFieldClicked(CLKBaseItem*, const LKEventArgument&) { SetActiveField(0); }

void CSetupIdentityController::OnStallFieldClicked(CLKBaseItem*, const LKEventArgument&) { SetActiveField(1); }

// One handler serves the ten digit keys and finds the digit by comparing the sender with each
// key's item. The null test keeps a null sender from matching a key that was not found.
void CSetupIdentityController::OnDigitClicked(CLKBaseItem* sender, const LKEventArgument&)
{
    for (const DigitKey& key : kDigitKeys) {
        if (sender && sender == FindItem(key.path)) {
            EnterKey(key.digit);
            return;
        }
    }
}

void CSetupIdentityController::OnClearClicked(CLKBaseItem*, const LKEventArgument&) { EnterKey(-1); }

void CSetupIdentityController::OnConfirmClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->SendSetupIdentity(m_storeNumber, m_stallNumber);
    }
}

// Another index would be stored without moving the highlight, and EnterKey would then change
// neither number.
void CSetupIdentityController::SetActiveField(int field)
{
    m_activeField = field;
    if (field != 0 && field != 1) {
        return;
    }
    SetItemInt(kFields[0], "border-color", AsColor(field == 0 ? kWhite : kGrey));
    SetItemInt(kFields[1], "border-color", AsColor(field == 1 ? kWhite : kGrey));
}

// Empty text brings back the grey placeholder in the smaller font, so a cleared field looks
// different from a typed one.
void CSetupIdentityController::ShowFieldText(const CTString& text, int field)
{
    if (field == 0 || field == 1) {
        const bool empty = text.empty();
        const uint32_t color = empty ? kGrey : kWhite;
        SetItemText(kFieldTexts[field], empty ? CTString(kPlaceholders[field]) : text);
        SetItemInt(kFieldTexts[field], "text-color", AsColor(color));
        SetItemInt(kFieldTexts[field], "pressed-text-color", AsColor(color));
        SetItemInt(kFieldTexts[field], "font-size", empty ? 20 : 30);
    }
    SetItemBool(kFieldTexts[0], "disabled", false);
    SetItemBool(kFieldTexts[1], "disabled", false);
}

// Ignores a digit that would take the number out of range, and treats key -1 as clear. A store of
// 1234 refuses a further 5, as 12345 exceeds 9999. With an empty field the sum is negative, so a
// first digit always passes.
void CSetupIdentityController::EnterKey(int key)
{
    if (m_activeField == 0) {
        if (key == -1) {
            m_storeNumber = -1;
            ShowFieldText("", 0);
        } else if (key + 10 * m_storeNumber <= 9999) {
            m_storeNumber = Appended(m_storeNumber, key);
            ShowFieldText(StringFormat("%i", m_storeNumber), 0);
        }
    } else if (m_activeField == 1) {
        const int candidate = key + 10 * m_stallNumber;
        if (key == -1) {
            m_stallNumber = -1;
            // Checks only what can still be typed, not what is complete: 5 then 8 is refused as
            // 58, while 9 then 4 passes as 94. A lone 0 is taken here too, and Validate then keeps
            // the confirm button hidden.
            ShowFieldText("", 1);
        } else if (candidate <= 57 || candidate == 94 || candidate == 95) {
            m_stallNumber = Appended(m_stallNumber, key);
            ShowFieldText(StringFormat("%i", m_stallNumber), 1);
        }
    }
    Validate();
}

// Judges the finished numbers: a store of 123 can be typed, but the confirm button waits until it
// has four digits.
void CSetupIdentityController::Validate()
{
    const bool storeGood = IsAcceptableStore(m_storeNumber);
    const bool stallGood = IsAcceptableStall(m_stallNumber);
    SetItemVisible(kStoreError, !storeGood);
    SetItemVisible(kStallError, !stallGood);
    SetItemVisible("ConfirmButton", storeGood && stallGood);
}

// The mode resets the screens together, so this one acts only when its own step is current.
void CSetupIdentityController::Reset()
{
    CAdminUIMode* mode = GetUIMode();
    if (!mode || mode->GetCurrentLayout() != CAdminUIMode::SetupIdentity) {
        return;
    }
    m_storeNumber = -1;
    m_stallNumber = -1;
    ShowFieldText("", 0);
    ShowFieldText("", 1);
    SetItemVisible("ConfirmButton", false);
    SetActiveField(0);
    // Both errors show from the start because -1 is acceptable in neither field, the same result
    // Validate would give.
    SetItemVisible(kStoreError, true);
    SetItemVisible(kStallError, true);
}

}  // namespace Admin
