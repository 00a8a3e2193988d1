#pragma once

#include "support/TempDir.h"
#include "utilities/log_manager/Log_Manager.h"

#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// A real log manager (not started) made the process-wide one for the capture's lifetime, writing into a
// folder of its own. Each read runs one pass of the manager, so what was logged so far is there.
class LogCapture : public CLogListener {
public:
    explicit LogCapture(int level = 1)
    {
        m_manager.SetLogFolder(m_dir.Str() + "logs/");
        m_manager.SetDailyFiles(1);
        m_manager.SetGlobalLevel(level);
        m_manager.Open();
        m_manager.SetListener(this);
        g_pLogManager = &m_manager;
    }
    ~LogCapture() override { g_pLogManager = nullptr; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Write(LogLevel, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(text);
    }

    // Every whole line logged so far.
    std::string Text()
    {
        m_manager.Flush();
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string text;
        for (const std::string& line : m_lines) {
            text += line;
        }
        return text;
    }

    bool Has(const std::string& part) { return Text().find(part) != std::string::npos; }

    // "Level | message" of each line logged since the last call.
    std::vector<std::string> Messages()
    {
        m_manager.Flush();
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> messages;
        for (; m_taken < m_lines.size(); ++m_taken) {
            const std::string& line = m_lines[m_taken];
            // date | level | thread | file:line | message
            const size_t levelStart = line.find(" | ") + 3;
            const size_t levelEnd = line.find(" | ", levelStart);
            const size_t messageStart = line.find(" | ", line.find(" | ", levelEnd + 3) + 3) + 3;
            std::string message = line.substr(messageStart);
            if (!message.empty() && message.back() == '\n') {
                message.pop_back();
            }
            messages.push_back(line.substr(levelStart, levelEnd - levelStart) + " | " + message);
        }
        return messages;
    }

private:
    TempDir m_dir;
    CLogManager m_manager;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    size_t m_taken = 0;
};

}  // namespace testing_support
