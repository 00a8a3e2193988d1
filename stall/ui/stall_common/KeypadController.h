#pragma once

#include "lumenkraft/core/LKItemController.h"
#include "utilities/TString.h"

class CLKBaseItem;
struct LKEventArgument;

namespace StallCommon {

// Holds up to ten digits and shows them on its item's "normal-text" as a telephone number.
class CKeypadTextBoxController : public Core::CLKItemController {
public:
    static constexpr size_t kMaxDigits = 10;

    // Each edit first clears an error look a screen may have set.
    void AppendDigit(const CTString& text);
    void Backspace();
    void ResetStyle();
    const CTString& GetEntry() const { return m_entry; }

    // "(abc) def-ghij" as the digits come: "ab", "(abc) d", "(abc) def-".
    static CTString FormatPhoneNumber(const CTString& digits);

private:
    void ShowEntry();

    CTString m_entry;
};

// Twelve keys ("0" to "9", "Backspace", "Enter") turned into the keypad's own events "onNumber" (the key's
// id), "onBackspace" and "onSubmit" (a box holding the text-box link), and passed to a linked text box.
class CKeypadController : public Core::CLKItemController {
public:
    // What "onSubmit" carries; the text box is null while the keypad is unlinked.
    struct SubmitData {
        CKeypadTextBoxController* textBox = nullptr;
    };

    void DeclareEvents(bool declare) override;
    void Connect(bool connect) override;

    // The text box the keys also edit; not owned, null to unlink.
    void SetTextBox(CKeypadTextBoxController* textBox) { m_textBox = textBox; }
    CKeypadTextBoxController* GetTextBox() const { return m_textBox; }

    void OnDigitClicked(CLKBaseItem* key, const LKEventArgument& argument);
    void OnBackspaceClicked(CLKBaseItem* key, const LKEventArgument& argument);
    void OnEnterClicked(CLKBaseItem* key, const LKEventArgument& argument);

private:
    CKeypadTextBoxController* m_textBox = nullptr;
};

}  // namespace StallCommon
