// The round trip of a payment record: the stall's payment processor client sends RUN_PAYMENT_AUTO to the real
// `tillward` (started on a folder of its own beside this build's "QEV_POS.so" and simulated engine, which
// answers at once) and waits for the resolution record. Each iteration runs a whole sale (begin, swipe, run,
// end); only the run and its resolution are timed. Reports the median and the 99th percentile, against a raw
// loopback echo of the same frames (the RUN_PAYMENT_AUTO frame out and back over a TCP connection on this
// machine) measured in the same run; the ratio is printed at the end. Aim: median under 5 ms, p99 under 20 ms.
//
// In the same run, whole card sales through the real programs: the store simulator sends a ticket ready for
// payment to the real stall, whose payment driver runs the sale through the `tillward` it started; timed from
// the ticket to the store's booking of the result. The same sale sent straight by the client (begin to end,
// all timed) is the yardstick: both medians and their ratio are printed at the end. Aim: the stall within 30 ms
// of the straight sale.
//
//   bench_PaymentRoundTripBench [--benchmark_min_time=...]

#include "stall/StoreSimulator.h"
#include "support/LoopbackPort.h"
#include "tillward/comm/PaymentLinkFrame.h"
#include "tillward/e2e/TillwardHarness.h"
#include "StraightCardSale.h"
#include "utilities/FileSystem.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using payment_e2e::StallPaymentLink;
using payment_e2e::TillwardInstall;

constexpr int kSales = 40;

double Percentile(std::vector<double> samples, double share)
{
    std::sort(samples.begin(), samples.end());
    const size_t at = static_cast<size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(at, samples.size() - 1)];
}

// The processor beside this program (in <build>/bench/), started and linked to until it is idle.
// Medians and 99th percentiles for the figures printed at the end.
struct Figures {
    double median = 0.0;
    double p99 = 0.0;
};
Figures g_roundTrip;
Figures g_rawEcho;

Figures Summarise(benchmark::State& state, const std::vector<double>& milliseconds)
{
    Figures figures;
    if (!milliseconds.empty()) {
        figures.median = Percentile(milliseconds, 0.5);
        figures.p99 = Percentile(milliseconds, 0.99);
        state.counters["median_ms"] = figures.median;
        state.counters["p99_ms"] = figures.p99;
    }
    return figures;
}

// A TCP connection on loopback whose far end sends back every byte it reads.
class LoopbackEcho {
public:
    LoopbackEcho()
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener >= 0) {
                close(listener);
            }
            return;
        }
        m_client = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(m_client, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            close(listener);
            return;
        }
        m_server = accept(listener, nullptr, nullptr);
        close(listener);
        const int one = 1;
        setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        setsockopt(m_server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        m_echo = std::thread([this] {
            char buffer[8192];
            for (ssize_t count; (count = read(m_server, buffer, sizeof(buffer))) > 0;) {
                if (write(m_server, buffer, static_cast<size_t>(count)) != count) {
                    break;
                }
            }
        });
    }

    ~LoopbackEcho()
    {
        if (m_client >= 0) {
            shutdown(m_client, SHUT_RDWR);
        }
        if (m_echo.joinable()) {
            m_echo.join();
        }
        for (const int fd : { m_client, m_server }) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    bool IsOpen() const { return m_server >= 0; }

    // Sends the bytes and reads as many back.
    bool RoundTrip(const std::string& bytes)
    {
        if (write(m_client, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            return false;
        }
        std::string back(bytes.size(), '\0');
        for (size_t got = 0; got < back.size();) {
            const ssize_t count = read(m_client, back.data() + got, back.size() - got);
            if (count <= 0) {
                return false;
            }
            got += static_cast<size_t>(count);
        }
        return back == bytes;
    }

private:
    int m_client = -1;
    int m_server = -1;
    std::thread m_echo;
};

// The yardstick of the round trip: the RUN_PAYMENT_AUTO frame out and back, nothing on the way.
void BM_RawLoopbackEcho(benchmark::State& state)
{
    LoopbackEcho echo;
    if (!echo.IsOpen()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    CPaymentInfo run = straight_card_sale::Record("RUN_PAYMENT_AUTO");
    run.SetTransactionState("FULL_AUTH");
    const std::string frame = payment_link::EncodeFrame(run);
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto sent = std::chrono::steady_clock::now();
        if (!echo.RoundTrip(frame)) {
            state.SkipWithError("echo failed");
            break;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - sent;
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000.0);
    }
    g_rawEcho = Summarise(state, milliseconds);
}
BENCHMARK(BM_RawLoopbackEcho)->UseManualTime()->Iterations(kSales)->Unit(benchmark::kMillisecond);

void BM_PaymentRecordRoundTrip(benchmark::State& state)
{
    TillwardInstall install(GetModuleDirectory() + "..");
    StallPaymentLink link;
    if (!straight_card_sale::StartProcessor(state, install, link)) {
        return;
    }
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const std::optional<CPaymentInfo> begun = link.Ask(straight_card_sale::Record("BEGIN_PAYMENT"));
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
        link.Ask(straight_card_sale::Record("END_PAYMENT"));
    }
    g_roundTrip = Summarise(state, milliseconds);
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
    if (!straight_card_sale::StartProcessor(state, install, link)) {
        return;
    }
    const std::vector<double> milliseconds =
        straight_card_sale::TimeSales(state, link, [](const std::vector<double>&) {});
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
    if (g_roundTrip.median > 0.0 && g_rawEcho.median > 0.0) {
        std::printf("payment record round trip: median %.2f ms, p99 %.2f ms (aim: under 5 and 20 ms); raw loopback "
                    "echo of the frame: median %.3f ms, p99 %.3f ms; ratio of the medians %.1f, of the p99s %.1f\n",
                    g_roundTrip.median, g_roundTrip.p99, g_rawEcho.median, g_rawEcho.p99,
                    g_roundTrip.median / g_rawEcho.median, g_roundTrip.p99 / g_rawEcho.p99);
    }
    if (g_directMedian > 0.0 && g_stallMedian > 0.0) {
        std::printf("card sale median: straight %.2f ms, through the stall %.2f ms, ratio %.2f, added %.2f ms "
                    "(aim: at most 30 ms)\n",
                    g_directMedian, g_stallMedian, g_stallMedian / g_directMedian, g_stallMedian - g_directMedian);
    }
    return 0;
}
