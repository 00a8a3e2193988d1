#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// Polls the condition until it holds: true then, false when the time ran out. Tests wait on what they
// expect rather than sleeping a fixed time, so a slow machine only makes them slower.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testing_support
