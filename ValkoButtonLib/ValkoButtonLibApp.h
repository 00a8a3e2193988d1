#pragma once

#include "ValkoButtonLib/ValkoButtonSerialCtrl.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>

// The library's state for the process: where to report, the board controller and the polling thread. One
// instance lives from the library's load to its unload; the unload stops the thread and closes the board.
class CValkoButtonLibApp {
public:
    CValkoButtonLibApp();
    ~CValkoButtonLibApp();
    CValkoButtonLibApp(const CValkoButtonLibApp&) = delete;
    CValkoButtonLibApp& operator=(const CValkoButtonLibApp&) = delete;

    bool InitInstance();
    // Stops and joins the polling thread, then deletes the controller (which closes the port).
    void ExitInstance();

    bool InitializeLib(uintptr_t window, int32_t message, bool continuous);
    void ContinuousUpdate(bool continuous) { m_continuous = continuous; }
    void CheckPressmon() { m_checkRequested = true; }

private:
    bool OpenButtonBoard();
    void ButtonBoardPollThread();
    // False when no board is open after it: the pass did not talk to one.
    bool PollPass(bool firstPass);
    // Opens the board when none is open and the next attempt is due.
    void ReopenIfDue();
    // Reports to the window: a report its thread does not take within the time-out is sent again on the next
    // pass, until it is taken.
    void SendToWindow(intptr_t lParam);
    // Sends the reports not yet taken, oldest first, until one is not taken; true when it tried one.
    bool SendUnsent();

    std::atomic<uintptr_t> m_window { 0 };
    std::atomic<int32_t> m_message { 0 };
    std::atomic<bool> m_continuous { false };
    std::atomic<bool> m_checkRequested { false };
    std::atomic<bool> m_running { false };
    int m_lastStatus = 0;  // polling thread only
    std::deque<intptr_t> m_unsent;  // polling thread only: lParams the window has not taken, oldest first
    enum class Board { Unknown, Answering, Lost };
    Board m_board = Board::Unknown;  // polling thread only
    int64_t m_nextOpenMs = 0;        // polling thread only
    bool m_reopened = false;         // polling thread only: opened again, not yet answered
    bool m_initialised = false;
    std::unique_ptr<CValkoButtonSerialCtrl> m_pEcu;
    std::thread m_pollThread;
};
