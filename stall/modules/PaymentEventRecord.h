#pragma once

#include <cstdint>

// What a payment event tells the customer experience.
enum class PaymentEventCode : int32_t {
    AmountChanged = 0,
    CardSwipe = 1,
    MobileSwipe = 2,
    BadSwipe = 3,
    PaymentError = 4,
    TipOffered = 5,
};

// The amounts of one payment event ("/payment/event", "/event/tip"), in cents; owned by the packet.
struct PaymentEventRecord {
    int32_t code = static_cast<int32_t>(PaymentEventCode::AmountChanged);
    // The total of what is being paid: the selected subticket's, else the ticket's.
    int32_t total = 0;
    int32_t amountDue = 0;
    // -1: the card reports no balance, or the last payment is not for this ticket.
    int32_t cardBalance = -1;
    int32_t amountPaid = 0;
    int32_t voidAmount = 0;
    int32_t reserved = 0;
    // Left false by the payment driver; the experience puts its own settings in.
    bool mobileEnabled = false;
    bool valkoPayEnabled = false;
};

static_assert(sizeof(PaymentEventRecord) == 8 * sizeof(int32_t), "eight 32-bit fields");
