#include "stall/ui/stall_common/KeypadController.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "utilities/TString.h"

namespace StallCommon {

namespace {

constexpr const char* kDigitKeys[] = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9" };

}  // namespace

void CKeypadTextBoxController::AppendDigit(const CTString& text)
{
    ResetStyle();
    if (m_entry.size() < kMaxDigits) {
        m_entry += text;
    }
    ShowEntry();
}

void CKeypadTextBoxController::Backspace()
{
    ResetStyle();
    if (!m_entry.empty()) {
        m_entry.pop_back();
    }
    ShowEntry();
}

void CKeypadTextBoxController::ResetStyle()
{
    if (Core::CLKItem* item = GetItem()) {
        item->SetProperty("is-error-text", false);
        item->SetProperty("is-normal-text", true);
        item->SetProperty("is-error-background", false);
        item->SetProperty("is-normal-background", true);
    }
}

CTString CKeypadTextBoxController::FormatPhoneNumber(const CTString& digits)
{
    if (digits.size() >= 6) {
        return StringFormat("(%s) %s-%s", digits.substr(0, 3).c_str(), digits.substr(3, 3).c_str(),
                            digits.substr(6, 4).c_str());
    }
    if (digits.size() >= 3) {
        return StringFormat("(%s) %s", digits.substr(0, 3).c_str(), digits.substr(3).c_str());
    }
    return digits;
}

void CKeypadTextBoxController::ShowEntry()
{
    if (Core::CLKItem* item = GetItem()) {
        item->SetProperty("normal-text", FormatPhoneNumber(m_entry));
    }
}

void CKeypadController::DeclareEvents(bool declare)
{
    for (const char* name : { "onNumber", "onBackspace", "onSubmit" }) {
        if (declare) {
            DeclareEvent(name);
        } else {
            DisconnectOwnEvent(name);
        }
    }
}

void CKeypadController::Connect(bool connect)
{
    for (const char* key : kDigitKeys) {
        if (connect) {
            ConnectEvent(key, "onClicked", this, &CKeypadController::OnDigitClicked);
        } else {
            DisconnectEvent(key, "onClicked");
        }
    }
    if (connect) {
        ConnectEvent("Backspace", "onClicked", this, &CKeypadController::OnBackspaceClicked);
        ConnectEvent("Enter", "onClicked", this, &CKeypadController::OnEnterClicked);
    } else {
        DisconnectEvent("Backspace", "onClicked");
        DisconnectEvent("Enter", "onClicked");
    }
}

void CKeypadController::OnDigitClicked(CLKBaseItem* key, const LKEventArgument&)
{
    const CTString digit = key ? key->GetId() : CTString();
    InvokeEventWith("onNumber", digit);
    if (m_textBox) {
        m_textBox->AppendDigit(digit);
    }
}

void CKeypadController::OnBackspaceClicked(CLKBaseItem*, const LKEventArgument&)
{
    InvokeEvent("onBackspace", nullptr);
    if (m_textBox) {
        m_textBox->Backspace();
    }
}

void CKeypadController::OnEnterClicked(CLKBaseItem*, const LKEventArgument&)
{
    InvokeEventWith("onSubmit", SubmitData { m_textBox });
}

}  // namespace StallCommon
