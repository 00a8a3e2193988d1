#pragma once

#include "support/PseudoTerminal.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testing_support {

// A sonar on a pseudo-terminal that sends its current frame every 20 ms, as the real one streams. Destroying
// it unplugs it: the port hangs up for whoever still holds it open.
class StreamingSonar {
public:
    StreamingSonar()
        : m_thread([this] {
            while (!m_stop) {
                if (!m_silent) {
                    std::string frame = m_proximity ? "R020 P1\r\n" : "R300 P0\r\n";
                    if (m_undecided) {
                        frame[6] = '2';
                    }
                    m_port.Send(frame);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    {}
    ~StreamingSonar()
    {
        m_stop = true;
        m_thread.join();
    }
    StreamingSonar(const StreamingSonar&) = delete;
    StreamingSonar& operator=(const StreamingSonar&) = delete;

    const std::string& Path() const { return m_port.SlavePath(); }
    void SetCar(bool car) { m_proximity = car; }
    // A silent sonar stays plugged in but sends nothing.
    void SetSilent(bool silent) { m_silent = silent; }
    // An undecided sonar answers "P2": it cannot tell whether a car is there.
    void SetUndecided(bool undecided) { m_undecided = undecided; }

private:
    PseudoTerminal m_port;
    std::atomic<bool> m_proximity { false };
    std::atomic<bool> m_silent { false };
    std::atomic<bool> m_undecided { false };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

}  // namespace testing_support
