// The payment driver's state report through the report facade while the report worker hangs in its write of the
// streams' file, against the same report with the worker idle, in the same run. A ratio near 1 means the payment
// side does not wait for the worker's disk (were the write made under the manager lock, the hanging run would
// never end).
// Run: build/bench/bench_PaymentReportsBench   (the ratio is printed after the table)

#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/reporting/ReportManager.h"
#include "stall/core/reporting/SQLiteReportDatabase.h"
#include "support/TempDir.h"

#include "BenchTimes.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A report manager booted in a folder of its own, its first run pass done (the next file written is B).
class BootedManager {
public:
    BootedManager()
    {
        RegisterConfigDefaults();
        g_pConfiguration->SetString("App", "RootFolder", m_root.Str(), "Bench");
        m_manager.Reset();
        m_manager.SetDeviceInQueue(&m_fromDevice);
        m_manager.SetDeviceOutQueue(&m_toDevice);
        PostPacket(&m_fromDevice, MakePacket("POST", "/boot", "CMD"), "Bench");
        m_manager.Step();
        m_manager.Step();
        m_manager.Step();
        g_pReportManager = &m_manager;
    }
    ~BootedManager()
    {
        g_pReportManager = nullptr;
        DeleteConfiguration();
    }

    CReportManager& Manager() { return m_manager; }
    std::string NextStreamsFile() const { return ReportsFolderPath(m_root.Str()) + "state_streams_b.json"; }

private:
    testing_support::TempDir m_root;
    CAppBusQueue m_fromDevice;
    CAppBusQueue m_toDevice;
    CReportManager m_manager;
};

void ReportDriverStates(benchmark::State& state)
{
    int code = 0;
    for (auto _ : state) {
        code = code == 5 ? 0 : 5;
        ReportPaymentDriverState("Retail", code);
    }
}

void BM_WorkerIdle(benchmark::State& state)
{
    BootedManager booted;
    ReportDriverStates(state);
}

void BM_WorkerWriteHangs(benchmark::State& state)
{
    BootedManager booted;
    const std::string pipe = booted.NextStreamsFile();
    if (mkfifo(pipe.c_str(), 0600) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    ReportPaymentDriverState("Retail", 3);
    std::thread worker([&] { booted.Manager().Step(); });
    ReportDriverStates(state);
    // Reading lets the write end; the worker's first opening only makes sure the file exists and may meet a read.
    std::string text;
    while (text.empty()) {
        std::ifstream file(pipe);
        std::ostringstream contents;
        contents << file.rdbuf();
        text = contents.str();
    }
    worker.join();
}

BENCHMARK(BM_WorkerIdle)->Name("WorkerIdle")->UseRealTime();
BENCHMARK(BM_WorkerWriteHangs)->Name("WorkerWriteHangs")->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    BenchTimes times(BenchTimes::Clock::Real);
    if (!times.RunAll(&argc, argv)) {
        return 1;
    }
    const std::optional<double> idle = times.Time("WorkerIdle");
    const std::optional<double> hangs = times.Time("WorkerWriteHangs");
    if (idle && hangs) {
        std::printf("payment report while the worker's write hangs %.3g ns, worker idle %.3g ns, ratio %.2f\n",
                    *hangs, *idle, *hangs / *idle);
    }
    return 0;
}
