#pragma once

#include "support/TempDir.h"
#include "utilities/log_manager/Log_Manager.h"

#include <memory>
#include <string>
#include <vector>

namespace config_test {

// A real log manager (not started) made the process-wide one for the test's lifetime; Messages() runs one
// pass and returns what reached the listener as "Level | message".
class LogCapture : public CLogListener {
public:
    LogCapture()
    {
        m_manager->SetLogFolder(m_dir.Str() + "logs/");
        m_manager->SetDailyFiles(30);
        m_manager->SetGlobalLevel(1);
        m_manager->Open();
        m_manager->SetListener(this);
        g_pLogManager = m_manager.get();
    }
    ~LogCapture() override { g_pLogManager = nullptr; }

    void Write(LogLevel, const std::string& text) override { m_lines.push_back(text); }

    std::vector<std::string> Messages()
    {
        m_manager->Flush();
        std::vector<std::string> messages;
        for (const std::string& line : m_lines) {
            // date | level | thread | file:line | message
            size_t levelStart = line.find(" | ") + 3;
            size_t levelEnd = line.find(" | ", levelStart);
            size_t messageStart = line.find(" | ", line.find(" | ", levelEnd + 3) + 3) + 3;
            std::string message = line.substr(messageStart);
            if (!message.empty() && message.back() == '\n') {
                message.pop_back();
            }
            messages.push_back(line.substr(levelStart, levelEnd - levelStart) + " | " + message);
        }
        m_lines.clear();
        return messages;
    }

private:
    testing_support::TempDir m_dir;
    std::unique_ptr<CLogManager> m_manager = std::make_unique<CLogManager>();
    std::vector<std::string> m_lines;
};

}  // namespace config_test
