#include "ValkoButtonLib/ValkoButtonSerialCtrl.h"

#include "platform/serial/SerialPortList.h"
#include "utilities/Timer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::atomic<CValkoButtonSerialCtrl*> g_currentController { nullptr };

// The board's serial port: port 0 of the serial library, the first port the system lists.
constexpr int kBoardPort = 0;
constexpr int kMaxBytesPerReceive = 1024;
constexpr size_t kStatusReplyLength = 18;

}  // namespace

int SerialEventCallback(int, int event)
{
    if (event == 2 || event == 7) {
        if (CValkoButtonSerialCtrl* controller = g_currentController.load()) {
            controller->OnReceive();
        }
    }
    return 0;
}

CValkoButtonSerialCtrl::CValkoButtonSerialCtrl() { g_currentController.store(this); }

CValkoButtonSerialCtrl::~CValkoButtonSerialCtrl()
{
    m_serial.Close();
    g_currentController.store(nullptr);
}

std::string CValkoButtonSerialCtrl::MakeFrame(const std::string& payload)
{
    std::string frame(1, kStx);
    frame += static_cast<char>(payload.size() + 1);
    frame += payload;
    frame += kEtx;
    return frame;
}

bool CValkoButtonSerialCtrl::OpenPort()
{
    // Open and initialise port 0 (the driver keeps its own buffers).
    const std::string path = SerialPortPathByNumber(kBoardPort);
    if (path.empty() || !m_serial.Open(path, true)) {
        return false;
    }
    m_port = kBoardPort;
    m_lastReplyMs = MonotonicMilliseconds();
    // Line parameters: 9600 baud, 8 data bits, no parity, one stop bit, no flow control.
    CSerialPort::LineSettings settings;
    if (!m_serial.SetLineSettings(settings)) {
        return false;
    }
    // Receive callback for the received-bytes event.
    return m_serial.StartReceiving([](int event) { SerialEventCallback(0, event); });
}

void CValkoButtonSerialCtrl::WriteString(const std::string& frame, bool waitForReply)
{
    if (m_port == -1) {
        return;
    }
    m_replyReceived = 0;
    if (!frame.empty() && m_serial.SendString(frame) == -1) {
        m_serial.ResetAfterFailedSend();
        m_sendFailed = 1;
    }
    if (!waitForReply) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return;
    }
    // Bounded: a board that does not answer leaves the last status standing.
    for (int waited = 0; m_replyReceived.exchange(0) == 0; ++waited) {
        if (!KeepWaitingForReply(waited)) {
            return;
        }
    }
}

int64_t CValkoButtonSerialCtrl::MillisecondsSinceReply() const { return MonotonicMilliseconds() - m_lastReplyMs; }

bool CValkoButtonSerialCtrl::KeepWaitingForReply(int waitedMs)
{
    if (waitedMs >= kReplyWaitMs) {
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool CValkoButtonSerialCtrl::Write(const char* bytes, int length)
{
    if (m_port == -1) {
        return false;
    }
    WriteString(MakeFrame(std::string(bytes, static_cast<size_t>(length))), false);
    return true;
}

void CValkoButtonSerialCtrl::QueryVersion() { WriteString(MakeFrame("\x45\x11"), false); }

int CValkoButtonSerialCtrl::QueryStatus()
{
    WriteString(MakeFrame("\x45\x71\x12"), true);
    return m_status;
}

void CValkoButtonSerialCtrl::SetLamp(bool on)
{
    char value[8];
    std::snprintf(value, sizeof(value), "%04X", on ? 255 : 0);
    WriteString(MakeFrame(std::string("\x45\x25\x0A") + value), false);
}

void CValkoButtonSerialCtrl::OnReceive()
{
    std::string bytes;
    while (m_serial.ReceivedCount() >= 1 && static_cast<int>(bytes.size()) < kMaxBytesPerReceive) {
        const int byte = m_serial.ReadReceivedByte();
        // No yield per byte: the port's reader has already buffered the whole read, and on a loaded machine
        // each yield gave the processor away, so a status reply took longer to read than its wait.
        bytes += byte == 0 ? ' ' : static_cast<char>(byte);
    }
    m_receiveBuffer += bytes;
    m_busy = 1;
    while (ParseData(m_receiveBuffer)) {
    }
    m_busy = 0;
}

bool CValkoButtonSerialCtrl::ParseData(std::string& buffer)
{
    const size_t stx = buffer.find(kStx);
    // The ETX is looked for after the LEN byte: a LEN of 3 is the ETX's value and must not end the frame.
    const size_t etx = stx == std::string::npos ? std::string::npos : buffer.find(kEtx, stx + 2);
    if (etx == std::string::npos) {
        // Bytes that never complete a frame must not pile up.
        if (buffer.size() > kMaxBuffer) {
            buffer.clear();
        }
        return false;
    }
    const int length = static_cast<signed char>(buffer[stx + 1]);
    if (static_cast<int>(etx - (stx + 1)) == length) {
        const std::string payload = buffer.substr(stx + 2, etx - (stx + 2));
        buffer.erase(0, etx + 1);
        ApplyPayload(payload);
    } else {
        buffer.erase(0, etx + 1);
    }
    if (buffer.size() > kMaxBuffer) {
        buffer.clear();
    }
    return !buffer.empty();
}

void CValkoButtonSerialCtrl::ApplyPayload(const std::string& payload)
{
    if (payload.size() != kStatusReplyLength) {
        return;  // acknowledgements and anything else
    }
    if (payload[3] == '0') {
        m_status = 1;
    } else if (payload[3] == '1') {
        m_status = 0;
    } else {
        return;
    }
    m_lastReplyMs = MonotonicMilliseconds();
    m_replied = 1;
    m_replyReceived = 1;
}
