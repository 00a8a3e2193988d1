// How fast the real stall program starts and comes back.
//
// Exec to main: the time from starting the program to the first line of its main, which writes one byte to the
// descriptor VALKO_MAIN_MARK_FD names; the same for a bare C++ program that links nothing of its own
// (bench_StallStartBare), in the same run. The stall is killed once it has said so. Aim: under 50 ms on an
// idle machine.
//
// Restart: the headless stall logged in to the store simulator is killed with SIGKILL and started again at
// once, as the stall PC's supervisor would; timed from the kill to the moment the store simulator records the
// new program's stall login, which is what logged in means from the outside (the stall's own log is written
// only once a second). Aim: under 1 s.
//
//   bench_StallStartBench [--benchmark_min_time=...]

#include "stall/StoreSimulator.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "utilities/FileSystem.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStarts = 30;
constexpr int kRestarts = 10;
constexpr const char* kLoginRecord = "\"event\": \"login\"";

double g_bareMedian = 0.0;
double g_stallMedian = 0.0;
double g_restartMedian = 0.0;

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

// The program's folder in a temporary folder of its own: a link to the built program and the configuration a
// headless stall reads beside it, its root folder in the same temporary folder.
class StallFolder {
public:
    StallFolder() { testing_support::LinkStallProgram(m_dir.Str() + "prog", GetModuleDirectory() + "../stall/stall"); }

    void WriteConfig(int storePort)
    {
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() + R"(", "RunHeadless": true,
            "AbleToChangeComputerSettings": false, "StallReconnectTimeoutSeconds": 1 } })");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(storePort) + " } }");
    }

    std::string Program() const { return m_dir.Str() + "prog/stall"; }
    std::string Root() const { return m_dir.Str() + "root"; }
    const testing_support::TempDir& Dir() const { return m_dir; }

private:
    testing_support::TempDir m_dir;
};

// Seconds from the start of the program to the byte its main writes; negative when it never came. The
// program is killed and reaped after.
double ExecToMain(const std::string& program, const std::string& folder)
{
    int mark[2];
    if (pipe2(mark, O_CLOEXEC) != 0) {
        return -1.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate loses close-on-exec: the program inherits it as descriptor 3.
    posix_spawn_file_actions_adddup2(&actions, mark[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    std::vector<std::string> texts { program };
    std::vector<char*> argv { texts[0].data(), nullptr };
    pid_t pid = 0;
    const Clock::time_point began = Clock::now();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(mark[1]);
    double seconds = -1.0;
    if (spawned == 0) {
        pollfd ready { mark[0], POLLIN, 0 };
        char byte = 0;
        if (poll(&ready, 1, 10000) == 1 && read(mark[0], &byte, 1) == 1) {
            seconds = std::chrono::duration<double>(Clock::now() - began).count();
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(mark[0]);
    return seconds;
}

void RunExecToMain(benchmark::State& state, const std::string& program, const std::string& folder, double& median)
{
    setenv("VALKO_DRY_RUN", "1", 1);
    setenv("VALKO_MAIN_MARK_FD", "3", 1);
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const double seconds = ExecToMain(program, folder);
        if (seconds < 0) {
            state.SkipWithError("the program did not reach main");
            break;
        }
        state.SetIterationTime(seconds);
        milliseconds.push_back(seconds * 1000.0);
    }
    unsetenv("VALKO_MAIN_MARK_FD");
    median = Median(milliseconds);
    state.counters["median_ms"] = median;
}

void BM_ExecToMainBare(benchmark::State& state)
{
    RunExecToMain(state, GetModuleDirectory() + "bench_StallStartBare", "", g_bareMedian);
}
BENCHMARK(BM_ExecToMainBare)->UseManualTime()->Iterations(kStarts)->Unit(benchmark::kMillisecond);

void BM_ExecToMainStall(benchmark::State& state)
{
    StallFolder folder;
    // No store listens: the program is killed long before it would look for one.
    folder.WriteConfig(1);
    RunExecToMain(state, folder.Program(), folder.Dir().Str(), g_stallMedian);
}
BENCHMARK(BM_ExecToMainStall)->UseManualTime()->Iterations(kStarts)->Unit(benchmark::kMillisecond);

// The store simulator's logins, read from its record as it grows: only the lines added since the last look
// are read, so a look costs little however long the record has grown.
class LoginWatch {
public:
    explicit LoginWatch(std::string recordPath)
        : m_path(std::move(recordPath))
    {}

    int Count()
    {
        std::ifstream file(m_path, std::ios::binary);
        if (!file) {
            return m_logins;
        }
        file.seekg(m_offset);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A line still being written is read whole next time.
        const size_t end = text.rfind('\n');
        if (end == std::string::npos) {
            return m_logins;
        }
        for (size_t at = text.find(kLoginRecord); at != std::string::npos && at < end;
             at = text.find(kLoginRecord, at + 1)) {
            ++m_logins;
        }
        m_offset += static_cast<std::streamoff>(end + 1);
        return m_logins;
    }

private:
    std::string m_path;
    std::streamoff m_offset = 0;
    int m_logins = 0;
};

// Polls often: the figure is meant to show well below a second.
bool WaitForLogins(testing_support::ProgramRun& run, LoginWatch& watch, int count)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (watch.Count() < count) {
        if (run.HasEnded() || Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_KillRestartToLoggedIn(benchmark::State& state)
{
    setenv("VALKO_DRY_RUN", "1", 1);
    StallFolder folder;
    store_sim_test::StoreSimulator store(folder.Dir().Str());
    folder.WriteConfig(store.Port());
    LoginWatch watch(folder.Dir().Str() + "store-record.jsonl");
    testing_support::ProgramRun run;
    const std::string output = folder.Dir().Str() + "out.txt";
    int logins = 1;
    if (!run.Start(folder.Program(), {}, output, folder.Dir().Str()) || !WaitForLogins(run, watch, logins)) {
        state.SkipWithError("the stall did not log in");
        return;
    }
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const Clock::time_point began = Clock::now();
        run.Close(SIGKILL);
        ++logins;
        if (!run.Start(folder.Program(), {}, output, folder.Dir().Str()) || !WaitForLogins(run, watch, logins)) {
            state.SkipWithError("the restarted stall did not log in");
            break;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - began;
        state.SetIterationTime(elapsed.count());
        milliseconds.push_back(elapsed.count() * 1000.0);
    }
    run.Close(SIGKILL);
    g_restartMedian = Median(milliseconds);
    state.counters["median_ms"] = g_restartMedian;
}
BENCHMARK(BM_KillRestartToLoggedIn)->UseManualTime()->Iterations(kRestarts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_bareMedian > 0.0 && g_stallMedian > 0.0) {
        std::printf("exec to main median: bare program %.2f ms, stall %.2f ms (aim < 50 ms), ratio %.2f\n",
                    g_bareMedian, g_stallMedian, g_stallMedian / g_bareMedian);
    }
    if (g_restartMedian > 0.0) {
        std::printf("kill -9 restart to logged in median: %.0f ms (aim < 1000 ms), ratio to the aim %.2f\n",
                    g_restartMedian, g_restartMedian / 1000.0);
    }
    return 0;
}
