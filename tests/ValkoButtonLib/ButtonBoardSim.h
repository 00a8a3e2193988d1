#pragma once

#include "support/PseudoTerminal.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A serial button board on a pseudo-terminal: answers each status query with an 18-byte status reply once it
// has read the query, and keeps every frame the library sent. Destroying it unplugs it: its port hangs up.
class ButtonBoardSim {
public:
    static std::string Frame(const std::string& payload)
    {
        return std::string(1, '\x02') + static_cast<char>(payload.size() + 1) + payload + '\x03';
    }
    static std::string StatusReply(bool pressed)
    {
        std::string payload = "ABC0DEFGHIJKLMNOPQ";
        payload[3] = pressed ? '0' : '1';
        return Frame(payload);
    }
    inline static const std::string kVersionQuery = Frame("\x45\x11");
    inline static const std::string kStatusQuery = Frame("\x45\x71\x12");
    inline static const std::string kLampOn = Frame("\x45\x25\x0A"
                                                    "00FF");
    inline static const std::string kLampOff = Frame("\x45\x25\x0A"
                                                     "0000");

    ButtonBoardSim()
        : m_thread([this] { Run(); })
    {}
    ~ButtonBoardSim()
    {
        m_stop = true;
        m_thread.join();
    }

    const std::string& Path() const { return m_port.SlavePath(); }
    void SetPressed(bool pressed) { m_pressed = pressed; }
    // A silent board stays plugged in and reads the queries but answers none.
    void SetSilent(bool silent) { m_silent = silent; }
    // Frames other than the queries, oldest first.
    std::vector<std::string> LampFrames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lampFrames;
    }
    int StatusQueries() const { return m_statusQueries; }

private:
    void Run()
    {
        std::string buffer;
        while (!m_stop) {
            buffer += m_port.Receive(std::chrono::milliseconds(20));
            for (size_t end; (end = buffer.find('\x03', 2)) != std::string::npos;) {
                const std::string frame = buffer.substr(0, end + 1);
                buffer.erase(0, end + 1);
                Handle(frame);
            }
        }
    }
    void Handle(const std::string& frame)
    {
        if (frame == kStatusQuery) {
            if (m_silent) {
                return;
            }
            m_port.Send(StatusReply(m_pressed));
            ++m_statusQueries;
        } else if (frame != kVersionQuery) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lampFrames.push_back(frame);
        }
    }

    testing_support::PseudoTerminal m_port;
    std::atomic<bool> m_pressed { false };
    std::atomic<bool> m_silent { false };
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_statusQueries { 0 };
    std::mutex m_mutex;
    std::vector<std::string> m_lampFrames;
    std::thread m_thread;  // last: starts once everything above exists
};
