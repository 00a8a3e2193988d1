// The CPU a still stall costs with its window: the real stall program, windowed, showing its boot screen while
// nothing happens, against a bare SDL window with a GL context that pumps its events and presents at 60 Hz, in
// the same run. Each side is measured for VALKO_BENCH_SECONDS seconds (default 20, shorter than a minute so the
// bench phase of CI stays quick) after a settling time; both CPU shares and the ratio (stall / bare; the aim is
// at most 2) are printed. It needs an X server: run it on one of its own,
//   cmake/run-with-xvfb.sh build/bench/bench_StallIdleCpuBench
//
// First, without a window: the headless stall, idle, against a process that only sleeps, both measured over
// the same VALKO_BENCH_IDLE_SECONDS (default 60) at the same time; both shares and the stall's excess over the
// sleeper are printed (aim: the headless stall under 1 % of a core). VALKO_BENCH_IDLE_SECONDS=0 skips it.

#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// User and system CPU seconds of a process so far, from /proc/PID/stat.
double CpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            user = std::stoull(field);
        } else if (index == 15) {
            system = std::stoull(field);
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The share of one core the process used over the period, after the settling time.
double MeasureShare(pid_t pid, double settleSeconds, double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(settleSeconds));
    const double cpuStart = CpuSeconds(pid);
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = CpuSeconds(pid) - cpuStart;
    return cpu / std::chrono::duration<double>(Clock::now() - start).count();
}

// The bare window: events pumped, the window cleared and presented 60 times a second, until killed.
[[noreturn]] void RunBareWindow()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::_Exit(1);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("Bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1366, 768,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::_Exit(1);
    }
    SDL_GL_SetSwapInterval(1);
    Clock::time_point next = Clock::now();
    while (true) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
}

double MeasureStall(double seconds)
{
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "prog");
    testing_support::LinkStallProgram(dir.Str() + "prog");
    const std::string root = dir.Str() + "root";
    dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + root +
                                          R"(", "RunHeadless": false, "KioskMode": false, )"
                                          R"("AbleToChangeComputerSettings": false } })");
    setenv("VALKO_DRY_RUN", "1", 1);
    testing_support::ProgramRun run;
    if (!run.Start(dir.Str() + "prog/stall", {}, dir.Str() + "out.txt")) {
        return -1;
    }
    const double share = MeasureShare(run.Pid(), 5.0, seconds);
    run.Close(SIGTERM);
    return share;
}

// The headless stall and a sleeping process side by side: their shares over the same period.
bool MeasureHeadless(double seconds, double& stall, double& sleeper)
{
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "prog");
    testing_support::LinkStallProgram(dir.Str() + "prog");
    dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + dir.Str() + "root" +
                                          R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false } })");
    setenv("VALKO_DRY_RUN", "1", 1);
    testing_support::ProgramRun run;
    if (!run.Start(dir.Str() + "prog/stall", {}, dir.Str() + "out.txt")) {
        return false;
    }
    const pid_t sleeping = fork();
    if (sleeping == 0) {
        while (true) {
            pause();
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double stallStart = CpuSeconds(run.Pid());
    const double sleeperStart = CpuSeconds(sleeping);
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    stall = (CpuSeconds(run.Pid()) - stallStart) / wall;
    sleeper = (CpuSeconds(sleeping) - sleeperStart) / wall;
    kill(sleeping, SIGKILL);
    waitpid(sleeping, nullptr, 0);
    run.Close(SIGTERM);
    return stall >= 0 && sleeper >= 0;
}

double MeasureBare(double seconds)
{
    const pid_t pid = fork();
    if (pid == 0) {
        RunBareWindow();
    }
    const double share = MeasureShare(pid, 2.0, seconds);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return share;
}

}  // namespace

int main()
{
    const char* text = std::getenv("VALKO_BENCH_SECONDS");
    const double seconds = text && std::atof(text) > 0 ? std::atof(text) : 20.0;
    const char* idleText = std::getenv("VALKO_BENCH_IDLE_SECONDS");
    const double idleSeconds = idleText ? std::atof(idleText) : 60.0;
    if (idleSeconds > 0) {
        double headless = 0;
        double sleeper = 0;
        if (!MeasureHeadless(idleSeconds, headless, sleeper)) {
            std::printf("headless measurement failed\n");
            return 1;
        }
        std::printf("idle headless stall: %.2f %% of a core over %.0f s (aim: under 1 %%)\n", headless * 100,
                    idleSeconds);
        std::printf("sleeping process, same period: %.2f %% of a core; the stall's excess %.2f %%\n", sleeper * 100,
                    (headless - sleeper) * 100);
    }
    const double stall = MeasureStall(seconds);
    const double bare = MeasureBare(seconds);
    if (stall < 0 || bare <= 0) {
        std::printf("measurement failed (stall %.3f, bare %.3f)\n", stall, bare);
        return 1;
    }
    std::printf("still stall with its window: %.1f %% of a core over %.0f s\n", stall * 100, seconds);
    std::printf("bare SDL window with GL at 60 Hz: %.1f %% of a core over %.0f s\n", bare * 100, seconds);
    std::printf("ratio stall / bare: %.2f (aim: at most 2)\n", stall / bare);
    return 0;
}
