#pragma once

#include "platform/serial/SerialPort.h"

#include <atomic>
#include <cstdint>
#include <string>

// Talks to the serial button board: frames STX, LEN (1 + payload length), payload, ETX. Sends the version
// query, the status query and the lamp frame; parses the board's replies on the serial reader thread. One
// controller exists at a time.
class CValkoButtonSerialCtrl {
public:
    static constexpr char kStx = 0x02;
    static constexpr char kEtx = 0x03;
    static constexpr size_t kMaxBuffer = 500;
    // How long a status query waits for the board's reply.
    static constexpr int kReplyWaitMs = 100;

    CValkoButtonSerialCtrl();
    // Closes the port, so no receive callback runs once it has returned.
    virtual ~CValkoButtonSerialCtrl();
    CValkoButtonSerialCtrl(const CValkoButtonSerialCtrl&) = delete;
    CValkoButtonSerialCtrl& operator=(const CValkoButtonSerialCtrl&) = delete;

    bool OpenPort();
    void WriteString(const std::string& frame, bool waitForReply);
    virtual bool Write(const char* bytes, int length);
    void QueryVersion();
    // 1 pressed, 0 not pressed: the board's reply, or the last status when none came in time.
    int QueryStatus();
    void SetLamp(bool on);

    // Receive path, on the serial reader thread.
    void OnReceive();
    // Takes at most one frame out of the buffer; true while bytes are left.
    bool ParseData(std::string& buffer);

    int GetStatus() const { return m_status; }
    // A send failed since the port was opened.
    bool SendFailed() const { return m_sendFailed != 0; }
    // A status reply came since the port was opened.
    bool HasReplied() const { return m_replied != 0; }
    // Milliseconds since the last status reply, or since the port was opened when none came yet.
    int64_t MillisecondsSinceReply() const;
    bool IsBusy() const { return m_busy != 0; }
    // The frame text for a payload.
    static std::string MakeFrame(const std::string& payload);

protected:
    // One step of the wait for a status reply, waitedMs into it: pauses and returns true, or false once the
    // wait is over.
    virtual bool KeepWaitingForReply(int waitedMs);

private:
    void ApplyPayload(const std::string& payload);

    CSerialPort m_serial;
    int m_port = -1;
    std::string m_receiveBuffer;  // reader thread only
    std::atomic<int> m_status { 0 };
    std::atomic<int> m_replyReceived { 0 };
    std::atomic<int> m_busy { 0 };
    std::atomic<int> m_sendFailed { 0 };
    std::atomic<int> m_replied { 0 };
    std::atomic<int64_t> m_lastReplyMs { 0 };
};

// The serial library's receive callback: events 2 and 7 go to the current controller.
int SerialEventCallback(int, int event);
