#include "ValkoButtonLib/ValkoButtonLibApp.h"

#include "platform/message_window/MessageWindow.h"

#include <chrono>

namespace {

constexpr uint32_t kSendTimeoutMs = 100;

}  // namespace

CValkoButtonLibApp::CValkoButtonLibApp() = default;

CValkoButtonLibApp::~CValkoButtonLibApp() { ExitInstance(); }

bool CValkoButtonLibApp::InitInstance()
{
    m_initialised = true;
    return true;
}

void CValkoButtonLibApp::ExitInstance()
{
    m_running = false;
    if (m_pollThread.joinable()) {
        m_pollThread.join();
    }
    m_pEcu.reset();
}

bool CValkoButtonLibApp::InitializeLib(uintptr_t window, int32_t message, bool continuous)
{
    m_message = message;
    m_window = window;
    m_continuous = continuous;
    if (window == 0 || !m_initialised) {
        return false;
    }
    // One polling thread per process: a second call only changes where and how it reports.
    if (m_running) {
        return true;
    }
    if (!OpenButtonBoard()) {
        return false;
    }
    m_running = true;
    m_pollThread = std::thread([this] { ButtonBoardPollThread(); });
    return true;
}

bool CValkoButtonLibApp::OpenButtonBoard()
{
    if (!m_pEcu) {
        m_pEcu = std::make_unique<CValkoButtonSerialCtrl>();
    }
    if (!m_pEcu->OpenPort()) {
        m_pEcu.reset();
        return false;
    }
    return true;
}

void CValkoButtonLibApp::ButtonBoardPollThread()
{
    bool firstPass = true;
    while (m_running) {
        PollPass(firstPass);
        firstPass = false;
    }
}

void CValkoButtonLibApp::PollPass(bool firstPass)
{
    while (m_pEcu && m_pEcu->IsBusy() && m_running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int status = 0;
    if (m_pEcu) {
        m_pEcu->QueryVersion();
        status = m_pEcu->QueryStatus();
    }
    const bool changed = status != m_lastStatus;
    const bool checkRequested = m_checkRequested;
    if ((changed || checkRequested || firstPass) && m_pEcu) {
        m_pEcu->SetLamp(status == 1);
    }
    const bool continuous = m_continuous;
    if (changed || continuous || checkRequested || firstPass) {
        const int32_t message = m_message;
        if (message != 0) {
            SendWindowMessage(m_window, static_cast<uint32_t>(message), 0, status == 1 ? 0 : 1, kSendTimeoutMs);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(continuous ? 100 : 30));
    }
    m_checkRequested = false;
    m_lastStatus = status;
}
