// Many whole card sales through the real `tillward` and its simulated engine: the time per sale and the
// processor's resident size must stay flat however many sales came before. The anchor is the first five hundred
// sales of the same run; the last five hundred are printed against them, with the resident size at both points.
//
//   bench_PaymentSoakBench [--benchmark_min_time=...]

#include "tillward/comm/PaymentLinkFrame.h"
#include "tillward/e2e/TillwardHarness.h"
#include "StraightCardSale.h"
#include "utilities/FileSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using payment_e2e::StallPaymentLink;
using payment_e2e::TillwardInstall;

constexpr int kSales = 5000;
constexpr int kWindow = 500;

long ResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

double g_firstMs = 0.0;
double g_lastMs = 0.0;
long g_firstKb = 0;
long g_lastKb = 0;

void BM_CardSalesOneAfterAnother(benchmark::State& state)
{
    TillwardInstall install(GetModuleDirectory() + "..");
    StallPaymentLink link;
    if (!straight_card_sale::StartProcessor(state, install, link)) {
        return;
    }
    const std::vector<double> milliseconds =
        straight_card_sale::TimeSales(state, link, [&](const std::vector<double>& sofar) {
            if (sofar.size() == kWindow)
                g_firstKb = ResidentKb(install.Pid());
        });
    if (milliseconds.size() >= 2 * kWindow) {
        g_firstMs = Median(std::vector<double>(milliseconds.begin(), milliseconds.begin() + kWindow));
        g_lastMs = Median(std::vector<double>(milliseconds.end() - kWindow, milliseconds.end()));
        g_lastKb = ResidentKb(install.Pid());
        state.counters["first_ms"] = g_firstMs;
        state.counters["last_ms"] = g_lastMs;
        state.counters["first_rss_kb"] = static_cast<double>(g_firstKb);
        state.counters["last_rss_kb"] = static_cast<double>(g_lastKb);
    }
    install.Stop();
}
BENCHMARK(BM_CardSalesOneAfterAnother)->UseManualTime()->Iterations(kSales)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_firstMs > 0.0) {
        std::printf("median sale: first %d %.3f ms, last %d %.3f ms, ratio %.2f; tillward resident: %ld kB after "
                    "%d sales, %ld kB after %d\n",
                    kWindow, g_firstMs, kWindow, g_lastMs, g_lastMs / g_firstMs, g_firstKb, kWindow, g_lastKb,
                    kSales);
    }
    return 0;
}
