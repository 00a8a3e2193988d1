// Preloaded ahead of libfaketime (support/FakeWallClock): serves the monotonic clocks itself and hands every
// other clock on. The address sanitizer's allocator reads the monotonic clock while it holds its lock, and
// libfaketime's first call resolves symbols, which allocates: a sanitized program would wait on itself.

#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);

bool IsMonotonic(clockid_t clock)
{
    return clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_RAW || clock == CLOCK_MONOTONIC_COARSE ||
           clock == CLOCK_BOOTTIME;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t clock, timespec* time)
{
    if (IsMonotonic(clock)) {
        return static_cast<int>(syscall(SYS_clock_gettime, clock, time));
    }
    static ClockGettime next = nullptr;
    ClockGettime found = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (!found) {
        found = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
        __atomic_store_n(&next, found, __ATOMIC_RELEASE);
    }
    return found(clock, time);
}
