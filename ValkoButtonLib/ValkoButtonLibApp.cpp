#include "ValkoButtonLib/ValkoButtonLibApp.h"

#include "ValkoButtonLib/ValkoButtonLib.h"
#include "platform/message_window/MessageWindow.h"
#include "utilities/Timer.h"

#include <chrono>

namespace {

constexpr uint32_t kSendTimeoutMs = 100;
// A board that has not answered for this long, or that a send failed to reach, is gone.
constexpr int64_t kBoardSilentMs = 1000;
// How often a missing board is looked for; the pause of a pass without a board.
constexpr int64_t kReopenMs = 3000;
constexpr int kIdlePassMs = 100;
// Reports kept for a window that takes none: the latest ones.
constexpr size_t kMaxUnsentReports = 16;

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
    // A board missing now is looked for by the polling thread.
    m_nextOpenMs = MonotonicMilliseconds() + kReopenMs;
    if (!OpenButtonBoard()) {
        m_pEcu.reset();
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
        ReopenIfDue();
        if (!PollPass(firstPass)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePassMs));
        }
        firstPass = false;
    }
}

void CValkoButtonLibApp::ReopenIfDue()
{
    if (m_pEcu || MonotonicMilliseconds() < m_nextOpenMs) {
        return;
    }
    m_nextOpenMs = MonotonicMilliseconds() + kReopenMs;
    m_reopened = OpenButtonBoard();
}

void CValkoButtonLibApp::SendToWindow(intptr_t lParam)
{
    if (m_message == 0) {
        return;
    }
    // Reports still waiting were tried on this pass already: the new one goes behind them. A repeat of the last
    // of them tells the window nothing new.
    const bool waiting = !m_unsent.empty();
    if (!waiting || m_unsent.back() != lParam) {
        m_unsent.push_back(lParam);
    }
    if (m_unsent.size() > kMaxUnsentReports) {
        m_unsent.pop_front();
    }
    if (!waiting) {
        SendUnsent();
    }
}

bool CValkoButtonLibApp::SendUnsent()
{
    bool sent = false;
    while (!m_unsent.empty()) {
        const int32_t message = m_message;
        if (message == 0) {
            m_unsent.clear();
            break;
        }
        sent = true;
        if (!DeliverWindowMessage(m_window, static_cast<uint32_t>(message), 0, m_unsent.front(), kSendTimeoutMs)) {
            break;
        }
        m_unsent.pop_front();
    }
    return sent;
}

bool CValkoButtonLibApp::PollPass(bool firstPass)
{
    while (m_pEcu && m_pEcu->IsBusy() && m_running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int status = 0;
    bool lost = !m_pEcu;
    if (m_pEcu) {
        m_pEcu->QueryVersion();
        status = m_pEcu->QueryStatus();
        if (m_pEcu->SendFailed() || m_pEcu->MillisecondsSinceReply() > kBoardSilentMs) {
            // Gone: its button is up as far as anyone can tell, and its port is let go.
            lost = true;
            status = 0;
            m_pEcu.reset();
            m_reopened = false;
            m_nextOpenMs = MonotonicMilliseconds() + kReopenMs;
        }
    }
    const bool answering = !lost && m_pEcu->HasReplied();
    // A board that answers again has its lamp set and its button reported, as on the first pass.
    const bool answeredAgain = answering && m_reopened;
    if (answeredAgain) {
        m_reopened = false;
    }
    const bool changed = status != m_lastStatus;
    const bool checkRequested = m_checkRequested;
    const bool fresh = firstPass || answeredAgain;
    if ((changed || checkRequested || fresh) && m_pEcu) {
        m_pEcu->SetLamp(status == 1);
    }
    const bool continuous = m_continuous;
    // Reports the window's thread did not take in time, in their order, before anything new.
    const bool resent = !m_unsent.empty() && SendUnsent();
    if (changed || continuous || checkRequested || fresh) {
        SendToWindow(status == 1 ? 0 : 1);
    }
    if (resent || changed || continuous || checkRequested || fresh) {
        std::this_thread::sleep_for(std::chrono::milliseconds(continuous ? 100 : 30));
    }
    if (lost && m_board != Board::Lost) {
        m_board = Board::Lost;
        SendToWindow(kButtonBoardLost);
    } else if (answering && m_board != Board::Answering) {
        if (m_board == Board::Lost) {
            SendToWindow(kButtonBoardFound);
        }
        m_board = Board::Answering;
    }
    m_checkRequested = false;
    m_lastStatus = status;
    return m_pEcu != nullptr;
}
