// The round trip of a payment record: the stall's payment processor client sends RUN_PAYMENT_AUTO to the real
// `tillward` (started on a folder of its own beside this build's "QEV_POS.so" and simulated engine, which
// answers at once) and waits for the resolution record. Each iteration runs a whole sale (begin, swipe, run,
// end); only the run and its resolution are timed. Reports the median and the 99th percentile.
//
// In the same run, whole card sales through the real programs: the store simulator sends a ticket ready for
// payment to the real stall, whose payment driver runs the sale through the `tillward` it started; timed from
// the ticket to the store's booking of the result. The same sale sent straight by the client (begin to end,
// all timed) is the yardstick: both medians and their ratio are printed at the end. Aim: the stall adds at most
// one module tick (30 ms) per operation.
//
//   bench_PaymentRoundTripBench [--benchmark_min_time=...]

#include "stall/StoreSimulator.h"
#include "support/LoopbackPort.h"
#include "tillward/e2e/TillwardHarness.h"
#include "utilities/FileSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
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

// The processor beside this program (in <build>/bench/), started and linked to until it is idle.
bool StartProcessor(benchmark::State& state, TillwardInstall& install, StallPaymentLink& link)
{
    setenv("VALKO_DRY_RUN", "1", 1);
    if (!install.Start() || !link.Connect(install.Port()) || link.WaitUntilBooted() != "Idle") {
        state.SkipWithError("tillward did not start");
        return false;
    }
    return true;
}

void BM_PaymentRecordRoundTrip(benchmark::State& state)
{
    TillwardInstall install(GetModuleDirectory() + "..");
    StallPaymentLink link;
    if (!StartProcessor(state, install, link)) {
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

// Medians of whole sales, for the ratio printed at the end.
double g_directMedian = 0.0;
double g_stallMedian = 0.0;

// A whole sale sent straight by the payment processor client: begin, swipe, run, resolution, end.
void BM_CardSaleStraight(benchmark::State& state)
{
    TillwardInstall install(GetModuleDirectory() + "..");
    StallPaymentLink link;
    if (!StartProcessor(state, install, link)) {
        return;
    }
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        const std::optional<CPaymentInfo> begun = link.Ask(Record("BEGIN_PAYMENT"));
        std::optional<CPaymentInfo> swipe = link.ReceiveOperation("PAYMENT_SWIPE");
        if (!begun || !swipe) {
            state.SkipWithError("no swipe");
            break;
        }
        swipe->SetOperation("RUN_PAYMENT_AUTO");
        const std::optional<CPaymentInfo> result = link.Ask(*swipe);
        const std::optional<CPaymentInfo> ended = link.Ask(Record("END_PAYMENT"));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
        if (!result || result->GetTransactionState() != "FULL_AUTH" || !ended) {
            state.SkipWithError("sale not resolved");
            break;
        }
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000.0);
    }
    if (!milliseconds.empty()) {
        g_directMedian = Percentile(milliseconds, 0.5);
        state.counters["median_ms"] = g_directMedian;
    }
    install.Stop();
}
BENCHMARK(BM_CardSaleStraight)->UseManualTime()->Iterations(kSales)->Unit(benchmark::kMillisecond);

// The real stall beside its own copy of the payment processor, logged in to the store simulator.
class StallInstall {
public:
    StallInstall()
    {
        const std::filesystem::path build = GetModuleDirectory() + "..";
        const std::filesystem::path prog = m_dir.Path() / "prog";
        std::filesystem::create_directories(prog);
        std::filesystem::create_symlink(build / "stall" / "stall", prog / "stall");
        // A copy: the stall kills every processor of that exact file.
        std::filesystem::copy_file(build / "tillward" / "tillward", prog / "tillward");
        std::filesystem::copy_file(build / "tillward" / "QEV_POS.so", prog / "QEV_POS.so");
        std::filesystem::copy(build / "tillward" / "Quindel", prog / "Quindel",
                              std::filesystem::copy_options::recursive);
    }

    ~StallInstall()
    {
        m_stall.Close(SIGKILL);
        for (const pid_t pid : testing_support::ProcessesOf(m_dir.Path() / "prog" / "tillward")) {
            kill(pid, SIGKILL);
        }
    }

    const testing_support::TempDir& Dir() const { return m_dir; }

    bool Start(int storePort)
    {
        const std::string root = m_dir.Str() + "root";
        const std::string port = std::to_string(testing_support::FreeLoopbackPort());
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + root + R"(", "RunHeadless": true,
            "AbleToChangeComputerSettings": false, "StallReconnectTimeoutSeconds": 1 },
            "Payment": { "ConnectPaymentProcessorPort": )" +
                                                port + R"(, "ConnectPaymentProcessorReconnectTimeoutSeconds": 1 } })");
        m_dir.Write("prog/app-config-tillward.json",
                    R"({ "App": { "RootFolder": ")" + root + R"(" }, "Operations": { "ServePaymentPort": )" + port +
                        R"(, "SignOnTimeRange": ")" + testing_support::SignOnWindowAwayFromNow() + R"(" } })");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(storePort) + " } }");
        return m_stall.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt");
    }

    bool WaitForLog(const std::string& message)
    {
        return m_stall.WaitUntil(
            [&] {
                return testing_support::CountLogMessage(testing_support::ReadDayLog(m_dir.Str() + "root/logs/stall"),
                                                        message) >= 1;
            },
            message, std::chrono::seconds(60));
    }

    bool WaitUntil(const std::function<bool()>& condition)
    {
        return m_stall.WaitUntil(condition, "", std::chrono::seconds(20));
    }

private:
    testing_support::TempDir m_dir;
    testing_support::ProgramRun m_stall;
};

// Whole card sales through the stall: from the store's ticket to its booking of the result.
void BM_CardSaleThroughTheStall(benchmark::State& state)
{
    setenv("VALKO_DRY_RUN", "1", 1);
    StallInstall install;
    store_sim_test::StoreSimulator store(install.Dir().Str());
    const auto cacheAsked = [&] {
        for (const Json::Value& record : store.Events("received")) {
            if (record["channel"].asString().find("/retail/TicketCache") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    if (!install.Start(store.Port()) || !install.WaitUntil(cacheAsked)) {
        state.SkipWithError("the stall did not log in");
        return;
    }
    store.Command(R"(service retail {"ChannelId":"retail","Type":"RESP","Verb":"GET","Resource":"/retail/TicketCache",)"
                  R"("Payload Retail":{}})");
    if (!install.WaitForLog("(Retail) Processor is idle. Payment now active.")) {
        state.SkipWithError("payments did not become active");
        return;
    }
    std::vector<double> milliseconds;
    size_t sales = 0;
    for (auto _ : state) {
        ++sales;
        const auto began = std::chrono::steady_clock::now();
        store.Command("pos-ticket {\"Id\":\"" + std::to_string(100 + sales) +
                      "\",\"State\":\"TOTALED\",\"AmountDue\":\"13.00\",\"Total\":\"13.00\"}");
        if (!install.WaitUntil([&] { return store.Events("pos-ack").size() >= sales; })) {
            state.SkipWithError("sale not booked");
            break;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000.0);
    }
    if (!milliseconds.empty()) {
        g_stallMedian = Percentile(milliseconds, 0.5);
        state.counters["median_ms"] = g_stallMedian;
    }
}
BENCHMARK(BM_CardSaleThroughTheStall)->UseManualTime()->Iterations(kSales)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_directMedian > 0.0 && g_stallMedian > 0.0) {
        std::printf("card sale median: straight %.2f ms, through the stall %.2f ms, ratio %.2f, added %.2f ms\n",
                    g_directMedian, g_stallMedian, g_stallMedian / g_directMedian, g_stallMedian - g_directMedian);
    }
    return 0;
}
