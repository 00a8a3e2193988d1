#pragma once

#include "tillward/e2e/TillwardHarness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// A processor to bench, and one whole card sale sent straight by the payment processor client: begin, swipe, run, resolution, end.
namespace straight_card_sale {

// The processor started in dry run and booted, or the benchmark skipped with the reason.
inline bool StartProcessor(benchmark::State& state, payment_e2e::TillwardInstall& install,
                           payment_e2e::StallPaymentLink& link)
{
    setenv("VALKO_DRY_RUN", "1", 1);
    if (!install.Start() || !link.Connect(install.Port()) || link.WaitUntilBooted() != "Idle") {
        state.SkipWithError("tillward did not start");
        return false;
    }
    return true;
}

inline CPaymentInfo Record(const char* operation)
{
    CPaymentInfo record;
    record.SetOperation(operation);
    record.SetTicketNumber("77");
    record.SetAmountRequested("1300");
    return record;
}

// The sale's wall time in seconds, or nothing with the step that failed in `error`.
inline std::optional<double> Run(payment_e2e::StallPaymentLink& link, std::string* error)
{
    const auto began = std::chrono::steady_clock::now();
    const std::optional<CPaymentInfo> begun = link.Ask(Record("BEGIN_PAYMENT"));
    std::optional<CPaymentInfo> swipe = link.ReceiveOperation("PAYMENT_SWIPE");
    if (!begun || !swipe) {
        *error = "no swipe";
        return std::nullopt;
    }
    swipe->SetOperation("RUN_PAYMENT_AUTO");
    const std::optional<CPaymentInfo> result = link.Ask(*swipe);
    const std::optional<CPaymentInfo> ended = link.Ask(Record("END_PAYMENT"));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
    if (!result || result->GetTransactionState() != "FULL_AUTH" || !ended) {
        *error = "sale not resolved";
        return std::nullopt;
    }
    return elapsed.count();
}

// One sale per benchmark iteration, timed by hand; `afterEach` sees the milliseconds so far after every sale.
template <typename AfterEach>
std::vector<double> TimeSales(benchmark::State& state, payment_e2e::StallPaymentLink& link, AfterEach afterEach)
{
    std::vector<double> milliseconds;
    for (auto _ : state) {
        std::string error;
        const std::optional<double> seconds = Run(link, &error);
        if (!seconds) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(*seconds);
        milliseconds.push_back(*seconds * 1000.0);
        afterEach(milliseconds);
    }
    return milliseconds;
}

}  // namespace straight_card_sale
