/*
 * Holds one prompt as a plain value: a type number, nine texts and three flags. A producer fills
 * it through the setters and a consumer reads it back through the getters; nothing is computed,
 * checked or formatted in between. The type's number also selects its display name in the table
 * behind GetPaymentPromptTypeName. There is no locking, so filling has to be finished before
 * another thread reads the prompt.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// What the screens show while a card payment runs; the payment driver posts one per change.
enum CPaymentPromptType : int32_t {
    // The values run from 0 to 28 without a gap because they index the name table; inserting or
    // renumbering one shifts the names of those after it unless the table changes too.
    PROMPT_NONE = 0,
    PROMPT_TOTALLED_NO_PAYMENT_DUE = 1,
    PROMPT_SWIPE_PROMPT_MOBILE_OFF = 2,
    PROMPT_SWIPE_PROMPT_MOBILE_CODE = 3,
    PROMPT_SWIPE_PROMPT_PREVIOUS_PAYMENT_VOIDED_MOBILE_OFF = 4,
    PROMPT_SWIPE_PROMPT_PREVIOUS_PAYMENT_VOIDED_MOBILE_CODE = 5,
    PROMPT_PROCESSING_SWIPE = 6,
    PROMPT_PROCESSING_PREVIOUS_PAYMENT_VOIDED = 7,
    PROMPT_PROCESSING_ERROR = 8,
    PROMPT_PROCESSING_PARTIALLY_PAID_INCREASED_AMOUNT_DUE = 9,
    PROMPT_PROCESSING_BALANCE_SUPPORTED = 10,
    PROMPT_PROCESSING_BALANCE_UNSUPPORTED = 11,
    PROMPT_PAYMENT_ERROR_MOBILE_OFF = 12,
    PROMPT_PAYMENT_ERROR_MOBILE_CODE = 13,
    PROMPT_BAD_CARD_SWIPE_MOBILE_OFF = 14,
    PROMPT_BAD_CARD_SWIPE_MOBILE_CODE = 15,
    PROMPT_PARTIALLY_PAID_INCREASED_AMOUNT_DUE_MOBILE_OFF = 16,
    PROMPT_PARTIALLY_PAID_INCREASED_AMOUNT_DUE_MOBILE_CODE = 17,
    PROMPT_REFUND_DUE = 18,
    PROMPT_SPLIT_TICKET = 19,
    PROMPT_APPROVED_BALANCE_SUPPORTED = 20,
    PROMPT_APPROVED_BALANCE_UNSUPPORTED = 21,
    PROMPT_PARTIALLY_APPROVED_BALANCE_SUPPORTED_MOBILE_OFF = 22,
    PROMPT_PARTIALLY_APPROVED_BALANCE_SUPPORTED_MOBILE_CODE = 23,
    PROMPT_PARTIALLY_APPROVED_BALANCE_UNSUPPORTED_MOBILE_OFF = 24,
    PROMPT_PARTIALLY_APPROVED_BALANCE_UNSUPPORTED_MOBILE_CODE = 25,
    PROMPT_VOIDING = 26,
    PROMPT_DISCONNECTED_PAYMENT_FAILED = 27,
    PROMPT_DISCONNECTED_PARTIALLY_PAID = 28,
};

// The display name of a prompt type; "Unsupported Prompt Type" for any other value.
const char* GetPaymentPromptTypeName(int type);

// The bus packet that carries a prompt owns it. Texts are money texts unless noted.
class CPaymentPrompt {
public:
    // Takes a plain integer, so a number outside the enum is stored as it is; it shows up later as
    // "Unsupported Prompt Type" when its name is asked for.
    void SetType(int32_t type) { m_type = type; }
    int32_t GetType() const { return m_type; }

    // The text setters take their argument by value and move it in, so a caller that passes a
    // temporary or a moved string avoids a copy.
    void SetSubtotal(std::string text) { m_subtotal = std::move(text); }
    void SetTax(std::string text) { m_tax = std::move(text); }
    void SetThirdText(std::string text) { m_thirdText = std::move(text); }
    void SetAmountDue(std::string text) { m_amountDue = std::move(text); }
    // As the payment processor reports it.
    void SetCardBalance(std::string text) { m_cardBalance = std::move(text); }
    void SetAmountPaid(std::string text) { m_amountPaid = std::move(text); }
    void SetSeventhText(std::string text) { m_seventhText = std::move(text); }
    void SetVoidAmount(std::string text) { m_voidAmount = std::move(text); }
    void SetNinthText(std::string text) { m_ninthText = std::move(text); }

    // The text getters return references into this prompt: they end with it, and a later call of
    // the matching setter changes what they show. Copy the text if it must outlive the prompt.
    const std::string& GetSubtotal() const { return m_subtotal; }
    const std::string& GetTax() const { return m_tax; }
    const std::string& GetThirdText() const { return m_thirdText; }
    const std::string& GetAmountDue() const { return m_amountDue; }
    const std::string& GetCardBalance() const { return m_cardBalance; }
    const std::string& GetAmountPaid() const { return m_amountPaid; }
    const std::string& GetSeventhText() const { return m_seventhText; }
    const std::string& GetVoidAmount() const { return m_voidAmount; }
    const std::string& GetNinthText() const { return m_ninthText; }

    // Replaces all three flags at once; to change one, pass the other two back in from GetFlag.
    void SetFlags(bool first, bool second, bool third) { m_flags[0] = first; m_flags[1] = second; m_flags[2] = third; }
    // The range test comes before the array access, so an index such as -1 or 3 gives false, the
    // same answer as a flag that is not set.
    bool GetFlag(int index) const { return index >= 0 && index < 3 && m_flags[index]; }

private:
    // A new prompt is a valid "None" prompt with empty texts and all flags off.
    int32_t m_type = PROMPT_NONE;
    std::string m_subtotal;
    std::string m_tax;
    std::string m_thirdText;
    std::string m_amountDue;
    std::string m_cardBalance;
    std::string m_amountPaid;
    std::string m_seventhText;
    std::string m_voidAmount;
    std::string m_ninthText;
    bool m_flags[3] = {false, false, false};
};
