// The round trip of a payment record: the stall's payment processor client sends RUN_PAYMENT_AUTO to the real
// `tillward` (started on a folder of its own beside this build's "QEV_POS.so" and simulated engine, which
// answers at once) and waits for the resolution record. Each iteration runs a whole sale (begin, swipe, run,
// end); only the run and its resolution are timed. Reports the median and the 99th percentile.
//
//   bench_PaymentRoundTripBench [--benchmark_min_time=...]

#include "tillward/e2e/TillwardHarness.h"
#include "utilities/FileSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using payment_e2e::StallPaymentLink;
using payment_e2e::TillwardInstall;

constexpr int kSales = 40;

CPaymentInfo Record(const char* operation)
{
    CPaymentInfo record;
    record.SetOperation(operation);
    record.SetTicketNumber("77");
    record.SetAmountRequested("1300");
    return record;
}

double Percentile(std::vector<double> samples, double share)
{
    std::sort(samples.begin(), samples.end());
    const size_t at = static_cast<size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(at, samples.size() - 1)];
}

void BM_PaymentRecordRoundTrip(benchmark::State& state)
{
    setenv("VALKO_DRY_RUN", "1", 1);
    // This program lives in <build>/bench/.
    TillwardInstall install(GetModuleDirectory() + "..");
    StallPaymentLink link;
    if (!install.Start() || !link.Connect(install.Port()) || link.WaitUntilBooted() != "Idle") {
        state.SkipWithError("tillward did not start");
        return;
    }
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const std::optional<CPaymentInfo> begun = link.Ask(Record("BEGIN_PAYMENT"));
        std::optional<CPaymentInfo> swipe = link.ReceiveOperation("PAYMENT_SWIPE");
        if (!begun || !swipe) {
            state.SkipWithError("no swipe");
            break;
        }
        swipe->SetOperation("RUN_PAYMENT_AUTO");
        const auto sent = std::chrono::steady_clock::now();
        const std::optional<CPaymentInfo> result = link.Ask(*swipe);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - sent;
        if (!result || result->GetTransactionState() != "FULL_AUTH") {
            state.SkipWithError("sale not resolved");
            break;
        }
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000.0);
        link.Ask(Record("END_PAYMENT"));
    }
    if (!milliseconds.empty()) {
        state.counters["median_ms"] = Percentile(milliseconds, 0.5);
        state.counters["p99_ms"] = Percentile(milliseconds, 0.99);
    }
    install.Stop();
}
BENCHMARK(BM_PaymentRecordRoundTrip)->UseManualTime()->Iterations(kSales)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
