// The receipt's comparison of a store ticket of 55,000 lines (about the most a 4 MB message holds) with its
// previous version, one line added in front and every item repeated, against copying the same lines (which the
// module does with every update anyway). The ratio is printed after the table; the aim is below 10.

#include "stall/modules/retail/RetailTicketLines.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kLines = 55000;

// Both sides hold a single inner list: 55,000 lines before and 55,001 after.
struct Versions {
    RetailTicketLines previous;
    RetailTicketLines current;
};

// Built once, on the first call, and handed out as const, so both benchmarks work from the same
// lines.
const Versions& TicketVersions()
{
    static const Versions versions = [] {
        Versions made;
        made.previous.resize(1);
        made.current.resize(1);
        CRetailTicketLine added;
        added.id = "9999";
        made.current[0].push_back(added);
        for (int32_t i = 0; i < kLines; ++i) {
            CRetailTicketLine line;
            line.position = i;
            line.quantity = 1 + i % 3;
            line.id = std::to_string(1000 + i % 50);
            line.description = "Item";
            line.price = "1.00";
            CRetailTicketModifierLine modifier;
            modifier.id = "M";
            modifier.description = "No onion";
            line.modifierLines.push_back(modifier);
            made.previous[0].push_back(line);
            // The old version already has its copy, so the same line can be moved down by one to
            // make room for the added line.
            line.position = i + 1;
            made.current[0].push_back(line);
        }
        return made;
    }();
    return versions;
}

// Compares its own copies, made before timing starts, so the shared versions stay unchanged for
// the copy benchmark.
void BM_Compare(benchmark::State& state)
{
    RetailTicketLines previous = TicketVersions().previous;
    RetailTicketLines current = TicketVersions().current;
    for (auto _ : state) {
        CompareTicketLines(current, previous);
        benchmark::DoNotOptimize(current[0].back().change);
    }
}

// The copy is also destroyed within each pass, so freeing it counts towards the time.
void BM_Copy(benchmark::State& state)
{
    for (auto _ : state) {
        RetailTicketLines copy = TicketVersions().previous;
        benchmark::DoNotOptimize(copy[0].back().change);
    }
}

BENCHMARK(BM_Compare)->Name("Compare")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Name("Copy")->Unit(benchmark::kMillisecond);

// Keeps the CPU time per iteration, in milliseconds as registered, and leaves out failed runs and
// aggregates.
class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto compare = reporter.times.find("Compare");
    const auto copy = reporter.times.find("Copy");
    // A filtered or failed run has no entry, and then no ratio is printed. With 30 ms against 10
    // ms it would be 3.00.
    if (compare != reporter.times.end() && copy != reporter.times.end() && copy->second > 0) {
        std::printf("%d lines: compare %.2f ms, copy %.2f ms, ratio %.2f (aim: below 10)\n", kLines, compare->second,
                    copy->second, compare->second / copy->second);
    }
    return 0;
}
