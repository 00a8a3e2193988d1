#pragma once

#include "support/TempDir.h"
#include "utilities/log_manager/Log_Manager.h"

#include <string>

namespace video_test {

// A real log manager (not started) made the process-wide one for the test's lifetime; Text() runs one
// pass and returns every line that reached the listener.
class LogCapture : public CLogListener {
public:
    LogCapture()
    {
        m_log.SetLogFolder(m_dir.Str() + "logs/");
        m_log.SetDailyFiles(1);
        m_log.SetListener(this);
        m_log.Open();
        g_pLogManager = &m_log;
    }
    ~LogCapture() override { g_pLogManager = nullptr; }

    void Write(LogLevel, const std::string& text) override { m_text += text; }
    const std::string& Text()
    {
        m_log.Flush();
        return m_text;
    }

private:
    testing_support::TempDir m_dir;
    CLogManager m_log;
    std::string m_text;
};

}  // namespace video_test
