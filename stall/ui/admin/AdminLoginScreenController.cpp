/*
 * Runs the login screen's on-screen keyboard and sends the typed password to the admin UI mode.
 * Key clicks append to a password held here, while the field shows only asterisks. The shift state
 * decides which labels the keys carry, and a click types the label it finds on the key. Reset
 * brings in the mode's login error, Cancel setting and image version; ClearEntry empties the entry
 * and shows Cancel again.
 */
#include "stall/ui/admin/AdminControllers.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "stall/ui/admin/AdminUIMode.h"

#include <algorithm>

namespace Admin {

namespace {

constexpr const char* kField = "PasswordEntryArea.PasswordTextField.btn";
constexpr const char* kError = "PasswordEntryArea.PasswordError";
constexpr const char* kShiftKey = "Keyboard.KeyboardArea.row4.key_shift";
constexpr const char* kBackspaceKey = "Keyboard.KeyboardArea.row1.key_backspace";

// A character key: its path and its labels in the lower and upper layout.
struct Key {
    const char* path;
    const char* lower;
    const char* upper;
};

// The labels double as the characters typed: key_1 gives "1" in the lower layout and "!" in the
// upper one. A new key needs only a row here, since Connect and ShowKeys both walk this table.
constexpr Key kKeys[] = {
    { "Keyboard.KeyboardArea.row1.key_1", "1", "!" }, { "Keyboard.KeyboardArea.row1.key_2", "2", "@" },
    { "Keyboard.KeyboardArea.row1.key_3", "3", "#" }, { "Keyboard.KeyboardArea.row1.key_4", "4", "$" },
    { "Keyboard.KeyboardArea.row1.key_5", "5", "%" }, { "Keyboard.KeyboardArea.row1.key_6", "6", "^" },
    { "Keyboard.KeyboardArea.row1.key_7", "7", "&" }, { "Keyboard.KeyboardArea.row1.key_8", "8", "*" },
    { "Keyboard.KeyboardArea.row1.key_9", "9", "(" }, { "Keyboard.KeyboardArea.row1.key_0", "0", ")" },
    { "Keyboard.KeyboardArea.row2.key_q", "q", "Q" }, { "Keyboard.KeyboardArea.row2.key_w", "w", "W" },
    { "Keyboard.KeyboardArea.row2.key_e", "e", "E" }, { "Keyboard.KeyboardArea.row2.key_r", "r", "R" },
    { "Keyboard.KeyboardArea.row2.key_t", "t", "T" }, { "Keyboard.KeyboardArea.row2.key_y", "y", "Y" },
    { "Keyboard.KeyboardArea.row2.key_u", "u", "U" }, { "Keyboard.KeyboardArea.row2.key_i", "i", "I" },
    { "Keyboard.KeyboardArea.row2.key_o", "o", "O" }, { "Keyboard.KeyboardArea.row2.key_p", "p", "P" },
    { "Keyboard.KeyboardArea.row3.key_a", "a", "A" }, { "Keyboard.KeyboardArea.row3.key_s", "s", "S" },
    { "Keyboard.KeyboardArea.row3.key_d", "d", "D" }, { "Keyboard.KeyboardArea.row3.key_f", "f", "F" },
    { "Keyboard.KeyboardArea.row3.key_g", "g", "G" }, { "Keyboard.KeyboardArea.row3.key_h", "h", "H" },
    { "Keyboard.KeyboardArea.row3.key_j", "j", "J" }, { "Keyboard.KeyboardArea.row3.key_k", "k", "K" },
    { "Keyboard.KeyboardArea.row3.key_l", "l", "L" }, { "Keyboard.KeyboardArea.row4.key_z", "z", "Z" },
    { "Keyboard.KeyboardArea.row4.key_x", "x", "X" }, { "Keyboard.KeyboardArea.row4.key_c", "c", "C" },
    { "Keyboard.KeyboardArea.row4.key_v", "v", "V" }, { "Keyboard.KeyboardArea.row4.key_b", "b", "B" },
    { "Keyboard.KeyboardArea.row4.key_n", "n", "N" }, { "Keyboard.KeyboardArea.row4.key_m", "m", "M" },
};

}  // namespace

// The flag is handed on to each Bind, so one list serves both connecting and disconnecting. All
// character keys share one handler, which tells them apart by the sender's text.
void CAdminLoginScreenController::Connect(bool connect)
{
    using Self = CAdminLoginScreenController;
    Bind(connect, "LoginButton", "onClicked", this, &Self::OnLoginClicked);
    Bind(connect, "CancelButton", "onClicked", this, &Self::OnCancelClicked);
    for (const Key& key : kKeys) {
        Bind(connect, key.path, "onClicked", this, &Self::OnKeyClicked);
    }
    Bind(connect, kBackspaceKey, "onClicked", this, &Self::OnBackspaceClicked);
    Bind(connect, kShiftKey, "onToggle", this, &Self::OnShiftToggled);
}

void CAdminLoginScreenController::OnKeyClicked(CLKBaseItem* sender, const LKEventArgument&)
{
    std::string label;
    // A key without a label types nothing.
    if (!sender || !sender->GetProperty<std::string>("text", label) || label.empty()) {
        return;
    }
    // Only the label's first char is typed, which keeps one asterisk and one backspace per key
    // click.
    m_password += label.front();
    ShowMaskedPassword();
    HidePasswordError();
    // The mode's error goes as well as the displayed one, because Reset empties the password while
    // the mode reports an error.
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->ClearLoginError();
    }
    // Shift holds for one character: shift, "a", "b" types "Ab". The character is taken before the
    // labels change back.
    if (m_shift) {
        ShowLowerCaseKeys();
    }
}

void CAdminLoginScreenController::OnBackspaceClicked(CLKBaseItem*, const LKEventArgument&)
{
    // pop_back on an empty string is undefined, hence the check; the error is still dismissed when
    // there is nothing to delete.
    if (!m_password.empty()) {
        m_password.pop_back();
    }
    ShowMaskedPassword();
    HidePasswordError();
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->ClearLoginError();
    }
}

void CAdminLoginScreenController::OnShiftToggled(CLKBaseItem*, const LKEventArgument&)
{
    // Goes by m_shift and not by the button's own toggled state; ShowKeys then sets both to the
    // same value.
    if (m_shift) {
        ShowLowerCaseKeys();
    } else {
        ShowUpperCaseKeys();
    }
}

void CAdminLoginScreenController::OnLoginClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        // The entry is kept after sending. It is emptied by ClearEntry, or by a Reset that finds a
        // login error.
        mode->SendLogin(m_password);
    }
}

void CAdminLoginScreenController::OnCancelClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (CAdminUIMode* mode = GetUIMode()) {
        mode->RequestRetailMode();
    }
}

void CAdminLoginScreenController::Reset()
{
    // Without a mode nothing changes, not even the key layout.
    CAdminUIMode* mode = GetUIMode();
    if (!mode) {
        return;
    }
    const CAdminUIMode::DiagnosticValues values = mode->GetDiagnosticValues();
    // Also the lower layout: a reset never leaves keys that type upper-case labels with shift off.
    ShowLowerCaseKeys();
    // With no error the typed characters stay, so a Reset in the middle of typing does not lose
    // them.
    if (mode->HasLoginError()) {
        ShowPasswordError(mode->GetLoginErrorText());
        m_password.clear();
        ShowMaskedPassword();
    }
    // Reset only ever hides Cancel; once hidden, it comes back through ClearEntry.
    if (!mode->IsCancelButtonEnabled()) {
        SetItemVisible("CancelButton", false);
    }
    // The iterator points into the local values, which must outlive its use below. Without an
    // "ImageVers" entry the text is set empty, so no earlier version stays on screen.
    const auto imageVersion =
        std::find_if(values.begin(), values.end(), [](const auto& value) { return value.first == "ImageVers"; });
    SetItemText("ImageVersion.Text", imageVersion != values.end() ? imageVersion->second : std::string());
}

void CAdminLoginScreenController::ClearEntry()
{
    SetItemVisible("CancelButton", true);
    m_password.clear();
    ShowMaskedPassword();
    // ShowPasswordError also makes the line visible, so the hide has to come after it.
    ShowPasswordError("");
    HidePasswordError();
    ShowLowerCaseKeys();
}

void CAdminLoginScreenController::ShowMaskedPassword() { SetItemText(kField, std::string(m_password.size(), '*')); }

void CAdminLoginScreenController::ShowPasswordError(const CTString& text)
{
    SetItemText(kError, text);
    SetItemVisible(kError, true);
}

void CAdminLoginScreenController::HidePasswordError() { SetItemVisible(kError, false); }

void CAdminLoginScreenController::ShowLowerCaseKeys() { ShowKeys(false); }

void CAdminLoginScreenController::ShowUpperCaseKeys() { ShowKeys(true); }

// The one place that changes m_shift, so the flag, the shift button and the labels change
// together.
void CAdminLoginScreenController::ShowKeys(bool upper)
{
    m_shift = upper;
    SetItemBool(kShiftKey, "toggled", upper);
    for (const Key& key : kKeys) {
        SetItemText(key.path, upper ? key.upper : key.lower);
    }
}

}  // namespace Admin
