#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Runs the benchmarks a program registered and keeps each one's time, so that its main can print the ratio of a
// measured case to its anchor from the same run.
class BenchTimes : public benchmark::ConsoleReporter {
public:
    enum class Clock { Real, Cpu };

    explicit BenchTimes(Clock clock)
        : m_clock(clock)
    {}

    // False when the arguments were not understood (the benchmark library has said so).
    bool RunAll(int* argc, char** argv)
    {
        benchmark::Initialize(argc, argv);
        if (benchmark::ReportUnrecognizedArguments(*argc, argv)) {
            return false;
        }
        benchmark::RunSpecifiedBenchmarks(this);
        benchmark::Shutdown();
        return true;
    }

    // The time per iteration of the benchmark of that function, in its own unit, when it ran and took any.
    std::optional<double> Time(const std::string& function) const
    {
        const auto found = m_times.find(function);
        if (found == m_times.end() || found->second <= 0) {
            return std::nullopt;
        }
        return found->second;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_times[run.run_name.function_name] =
                    m_clock == Clock::Real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            }
        }
    }

private:
    Clock m_clock;
    std::map<std::string, double> m_times;
};
