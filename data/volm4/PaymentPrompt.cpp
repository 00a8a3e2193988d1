/*
 * Maps a prompt type number to its fixed display text through a table indexed by the number
 * itself. The table's order therefore has to match the enum values in the header, and a new type
 * needs its text at the same position. The returned pointers refer to string literals, so callers
 * can keep them and must not free them.
 */
#include "data/volm4/PaymentPrompt.h"

#include <array>

namespace {

// The names mix display words and upper-case names, and 16 ends in a lower-case "off": the
// screens and logs know them exactly so.
constexpr std::array<const char*, 29> kPromptTypeNames = {
    "None",
    "Totalled No Payment Due",
    "Swipe Prompt Mobile Off",
    "Swipe Prompt Mobile Code",
    "Swipe Prompt (Previous Payment Voided) Mobile Off",
    "SWIPE_PROMPT_PREVIOUS_PAYMENT_VOIDED_MOBILE_CODE",
    "Processing (Swipe)",
    "Processing (Previous Payment Voided)",
    "Processing (Error)",
    "Processing (Partially Paid Increased Amount Due)",
    "Processing (Balance Supported)",
    "Processing (Balance Unsupported)",
    "Payment Error Mobile Off",
    "PAYMENT_ERROR_MOBILE_CODE",
    "Bad Card Swipe Mobile Off",
    "BAD_CARD_SWIPE_MOBILE_CODE",
    "Partially Paid Increased Amount Due Mobile off",
    "PARTIALLY_PAID_INCREASED_AMOUNT_DUE_MOBILE_CODE",
    "Refund Due",
    "Split Ticket",
    "Approved (Balance Supported)",
    "Approved (Balance Unsupported)",
    "Partially Approved (Balance Supported) Mobile Off",
    "PARTIALLY_APPROVED_BALANCE_SUPPORTED_MOBILE_CODE",
    "Partially Approved (Balance Unsupported) Mobile Off",
    "PARTIALLY_APPROVED_BALANCE_UNSUPPORTED_MOBILE_CODE",
    "VOIDING",
    "DISCONNECTED_PAYMENT_FAILED",
    "DISCONNECTED_PARTIALLY_PAID",
};

} // namespace

const char* GetPaymentPromptTypeName(int type)
{
    // The sign is tested first because a negative int cast to size_t becomes a huge number. With
    // 29 entries, 28 gives "DISCONNECTED_PARTIALLY_PAID", while 29 and -1 give the fallback text.
    if (type < 0 || static_cast<size_t>(type) >= kPromptTypeNames.size())
        return "Unsupported Prompt Type";
    return kPromptTypeNames[static_cast<size_t>(type)];
}
