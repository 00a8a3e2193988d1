#pragma once

#include <chrono>
#include <cstdint>

// The fixed waits of both programs, declared once. A test may shorten them all through the environment
// variable VALKO_WAIT_PERCENT (a whole percentage from 0 to 100, read once per process); a shortened wait keeps
// at least 2 s unless designed shorter. Without the variable, or with any other value, every wait is as designed.
enum class DesignWait {
    SoftwareScan,               // the software manager's inbox and upgrade scans
    SoftwareCheckAnswer,        // the store's answer to the software download check is asked for again
    MarketingInboxPoll,         // the marketing manager's look at its inbox
    MarketingMediaAnswer,       // a media request the store leaves unanswered fails its campaign or catalog
    MarketingMediaAskAgain,     // media the store left unanswered are first asked for again (then less often)...
    MarketingMediaAskAgainEnd,  // ...but never further apart than this, from one request to the next
    MarketingPackageRetry,      // a marketing package whose files failed is first transferred again (then less often)
    TransferBlockAnswer,        // block requests left unanswered on a quiet store link are asked again
    DownloadNoRoom,             // a download refused for want of room is first asked again (then less often)
    StoreHandshake,             // a login to the store that gets no answer ends the link
    StoreKeepAliveIdle,         // an idle store link is probed after this long...
    StoreKeepAliveInterval,     // ...and again this often
    StoreLinkSilence,           // a store link that acknowledges nothing for this long is given up
    PaymentProcessorStartWait,  // the payment processor gets this long to come up after a start
    PaymentStatusRecheck,       // the payment service asks a processor that is not running yet again
    PaymentResultNotice,        // a card payment with no result yet is told to the customer as not completed
};

// The wait as the program uses it.
std::chrono::milliseconds DesignWaitTime(DesignWait wait);
// The wait in whole seconds for the whole-second timers.
int64_t DesignWaitSeconds(DesignWait wait);

// For tests that run the code in their own process: the percentage from now on (0 to 100).
void SetDesignWaitPercent(int percent);
