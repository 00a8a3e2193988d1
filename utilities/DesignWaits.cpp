#include "utilities/DesignWaits.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

namespace {

struct WaitEntry {
    DesignWait wait;
    int64_t milliseconds;
};

constexpr WaitEntry kWaits[] = {
    { DesignWait::SoftwareScan, 15000 },
    { DesignWait::SoftwareCheckAnswer, 60000 },
    { DesignWait::MarketingInboxPoll, 15000 },
    { DesignWait::MarketingMediaAnswer, 120000 },
    { DesignWait::MarketingMediaAskAgain, 120000 },
    { DesignWait::MarketingMediaAskAgainEnd, 3600000 },
    { DesignWait::MarketingPackageRetry, 60000 },
    { DesignWait::TransferBlockAnswer, 10000 },
    { DesignWait::DownloadNoRoom, 15000 },
    { DesignWait::StoreHandshake, 10000 },
    { DesignWait::StoreKeepAliveIdle, 15000 },
    { DesignWait::StoreKeepAliveInterval, 5000 },
    // Data sent at the end of an idle link's silence counts it again: a dead link goes within a minute.
    { DesignWait::StoreLinkSilence, 30000 },
    { DesignWait::PaymentProcessorStartWait, 5000 },
    { DesignWait::PaymentStatusRecheck, 5000 },
    { DesignWait::PaymentResultNotice, 90000 },
};

constexpr int kDesigned = 100;

int PercentFromEnvironment()
{
    const char* text = std::getenv("VALKO_WAIT_PERCENT");
    if (!text || !*text) {
        return kDesigned;
    }
    char* end = nullptr;
    const long percent = std::strtol(text, &end, 10);
    return *end == '\0' && percent >= 0 && percent <= kDesigned ? static_cast<int>(percent) : kDesigned;
}

std::atomic<int>& Percent()
{
    static std::atomic<int> percent { PercentFromEnvironment() };
    return percent;
}

int64_t Designed(DesignWait wait)
{
    for (const WaitEntry& entry : kWaits) {
        if (entry.wait == wait) {
            return entry.milliseconds;
        }
    }
    return 0;
}

// A shortened wait keeps this much (never more than designed): a loaded machine still starts a program and
// answers a handshake within it, and a whole-second timer, which may fire up to a second early, still waits.
constexpr int64_t kShortenedFloorMs = 2000;

// The wait in units of `unit` milliseconds, rounded down.
int64_t Scaled(DesignWait wait, int64_t unit)
{
    const int64_t designed = Designed(wait);
    const int64_t percent = Percent().load();
    const int64_t scaled = percent < kDesigned
                               ? std::max(designed * percent / kDesigned, std::min(designed, kShortenedFloorMs))
                               : designed;
    return scaled / unit;
}

}  // namespace

std::chrono::milliseconds DesignWaitTime(DesignWait wait) { return std::chrono::milliseconds(Scaled(wait, 1)); }

int64_t DesignWaitSeconds(DesignWait wait) { return Scaled(wait, 1000); }

void SetDesignWaitPercent(int percent) { Percent() = std::clamp(percent, 0, kDesigned); }
