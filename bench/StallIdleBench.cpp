// The idle cost of the headless stall program: starts the real `stall` on a root folder of its own, waits until
// it has booted, and reads the CPU time the kernel charged to it (/proc/PID/stat utime + stime) over a fixed idle
// interval. Reports CPU seconds per minute of idle running and the share of one core; the aim is below 1%.
//
//   bench_StallIdleBench [--idle_seconds=10] [--stall=<path of the stall program>] [benchmark flags]

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int g_idleSeconds = 10;
std::string g_stallPath;

std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// utime + stime in clock ticks from a /proc stat line; the name field may hold spaces, so count after ')'.
long long CpuTicks(const std::string& statLine)
{
    const size_t close = statLine.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(statLine.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // Fields after the name start at 3 (state); utime is 14, stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::atoll(field.c_str());
        } else if (index == 15) {
            stime = std::atoll(field.c_str());
        }
    }
    return utime + stime;
}

// Per thread: name -> ticks (threads of one name are added up).
std::map<std::string, long long> ThreadTicks(pid_t pid)
{
    std::map<std::string, long long> ticks;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string name = ReadWholeFile(task.path() / "comm");
        while (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        ticks[name] += CpuTicks(ReadWholeFile(task.path() / "stat"));
    }
    return ticks;
}

// CPU seconds this machine spends on one timed wake of a sleeping thread (1 ms condition waits for a while):
// the unit the idle cost is made of, since every worker wakes once per period.
double TimedWakeCost()
{
    std::mutex mutex;
    std::condition_variable condition;
    const std::clock_t start = std::clock();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    long wakes = 0;
    std::unique_lock<std::mutex> lock(mutex);
    while (std::chrono::steady_clock::now() < end) {
        condition.wait_for(lock, std::chrono::milliseconds(1));
        ++wakes;
    }
    return wakes > 0 ? static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / static_cast<double>(wakes) : 0;
}

class StallProcess {
public:
    explicit StallProcess(const std::string& program)
    {
        char pattern[] = "/tmp/stall-idle-XXXXXX";
        m_folder = mkdtemp(pattern) ? pattern : "";
        const std::string root = m_folder + "/root";
        std::filesystem::create_directories(m_folder + "/prog");
        std::filesystem::create_directories(root + "/conf/stall");
        // Through a link, so that the program takes the app-config.json beside the link.
        std::filesystem::create_symlink(std::filesystem::absolute(program), m_folder + "/prog/stall");
        std::ofstream(m_folder + "/prog/app-config.json")
            << R"({ "App": { "RootFolder": ")" << root
            << R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false } })";
        std::ofstream(root + "/conf/stall/setup-config.json")
            << R"({ "Setup": { "StallNumber": 1, "StoreNumber": 1, "StoreIP": "127.0.0.1", "StorePort": 8005 } })";

        setenv("VALKO_DRY_RUN", "1", 1);
        const std::string link = m_folder + "/prog/stall";
        char* argv[] = { const_cast<char*>(link.c_str()), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, link.c_str(), &actions, nullptr, argv, environ) != 0) {
            m_pid = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    ~StallProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (waitpid(m_pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    pid_t Pid() const { return m_pid; }

    // Waits until the stall device has reached its run mode.
    bool WaitUntilBooted() const
    {
        const std::filesystem::path logs = m_folder + "/root/logs/stall";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(logs, error)) {
                if (ReadWholeFile(entry.path()).find("**** Run: Local.") != std::string::npos) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    std::string m_folder;
    pid_t m_pid = 0;
};

void BM_StallIdle(benchmark::State& state)
{
    StallProcess stall(g_stallPath);
    if (stall.Pid() <= 0 || !stall.WaitUntilBooted()) {
        state.SkipWithError(("stall did not start or boot: " + g_stallPath).c_str());
        return;
    }
    // The boot's own work is over once the run mode is logged; settle a moment more.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    const std::string statPath = "/proc/" + std::to_string(stall.Pid()) + "/stat";
    double cpuSeconds = 0;
    double wallSeconds = 0;
    std::map<std::string, long long> threadTicks;
    for (auto _ : state) {
        const std::map<std::string, long long> threadsBefore = ThreadTicks(stall.Pid());
        const long long before = CpuTicks(ReadWholeFile(statPath));
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(g_idleSeconds));
        const long long after = CpuTicks(ReadWholeFile(statPath));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        threadTicks = ThreadTicks(stall.Pid());
        for (const auto& [name, ticks] : threadsBefore) {
            threadTicks[name] -= ticks;
        }
        cpuSeconds += static_cast<double>(after - before) / ticksPerSecond;
        wallSeconds += wall;
        state.SetIterationTime(wall);
    }

    const double share = wallSeconds > 0 ? cpuSeconds / wallSeconds : 0;
    const double wakeCost = TimedWakeCost();
    state.counters["cpu_s_per_idle_min"] = share * 60.0;
    state.counters["core_pct"] = share * 100.0;
    state.counters["wake_us"] = wakeCost * 1e6;
    std::printf("stall idle: %.3f CPU s per minute of idle running, %.3f%% of one core (%.1f s measured)\n",
                share * 60.0, share * 100.0, wallSeconds);
    if (wakeCost > 0) {
        std::printf("  one timed wake costs %.1f us here: about %.0f wakes a second\n", wakeCost * 1e6,
                    share / wakeCost);
    }
    for (const auto& [name, ticks] : threadTicks) {
        if (ticks > 0) {
            std::printf("  %-16s %.2f CPU s\n", name.c_str(), static_cast<double>(ticks) / ticksPerSecond);
        }
    }
}

// Takes this program's own arguments out of argv before the benchmark library sees them.
void TakeOwnArguments(int& argc, char** argv)
{
    int kept = 1;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument.rfind("--idle_seconds=", 0) == 0) {
            g_idleSeconds = std::max(1, std::atoi(argument.c_str() + std::strlen("--idle_seconds=")));
        } else if (argument.rfind("--stall=", 0) == 0) {
            g_stallPath = argument.substr(std::strlen("--stall="));
        } else {
            argv[kept++] = argv[index];
        }
    }
    argc = kept;
}

}  // namespace

int main(int argc, char** argv)
{
    TakeOwnArguments(argc, argv);
    if (g_stallPath.empty()) {
        // The benchmark lives in <build>/bench, the program in <build>/stall.
        g_stallPath = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../stall/stall").string();
    }
    benchmark::RegisterBenchmark("StallIdle", BM_StallIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
