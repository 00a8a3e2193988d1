/*
 * Stops, kills or delays the program at a named point, steered by environment variables read at
 * each call. Without an exact match of the point's name the functions return at once. Files carry
 * the signals: a new one tells a test that the point was reached, and a removed one lets a paused
 * thread go on.
 */
#include "utilities/TestHold.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

void HoldAtTestPoint(const char* atVariable, const char* signVariable, const char* point)
{
    const char* at = std::getenv(atVariable);
    if (!at || std::strcmp(at, point) != 0) {
        return;
    }
    if (const char* sign = std::getenv(signVariable)) {
        const int file = ::open(sign, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0) {
            ::close(file);
        }
    }
    // pause returns after a handled signal, so the loop keeps the thread here.
    for (;;) {
        ::pause();
    }
}

void HoldOnceAtTestPoint(const char* atVariable, const char* signVariable, const char* point)
{
    const char* at = std::getenv(atVariable);
    const char* sign = std::getenv(signVariable);
    if (!at || !sign || std::strcmp(at, point) != 0) {
        return;
    }
    // O_EXCL makes creation an atomic claim: of several threads arriving together, one creates the
    // file and stops.
    const int file = ::open(sign, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) {
        return;
    }
    ::close(file);
    for (;;) {
        ::pause();
    }
}

void KillAtTestPoint(const char* atVariable, const char* point)
{
    const char* at = std::getenv(atVariable);
    if (at && std::strcmp(at, point) == 0) {
        std::raise(SIGKILL);
    }
}

void PauseWhileTestFileExists(const char* atVariable, const char* fileVariable, const char* point)
{
    const char* at = std::getenv(atVariable);
    const char* file = std::getenv(fileVariable);
    if (!at || !file || std::strcmp(at, point) != 0) {
        return;
    }
    while (::access(file, F_OK) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
