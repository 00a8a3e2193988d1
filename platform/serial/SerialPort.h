#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct termios;

// One serial port, named by its device path, opened exclusively in raw mode and given back as it was found
// when closed. Two ways to read: direct reads bounded by the read time-out, or a reader thread that collects
// bytes and calls a receive callback, after which the bytes are counted and taken one by one. Use one way per
// open port.
class CSerialPort {
public:
    enum class Parity { None, Odd, Even };
    struct LineSettings {
        int baudRate = 9600;
        int dataBits = 8;
        Parity parity = Parity::None;
        int stopBits = 1;
        // Flow control is off unless asked for; the limits are kept for the caller only (the driver sizes
        // its own buffers).
        bool softwareFlowControl = false;
        bool hardwareFlowControl = false;
        uint16_t xonLimit = 0;
        uint16_t xoffLimit = 0;
    };

    // The event the receive callback gets when bytes have arrived.
    static constexpr int kEventReceived = 2;
    using ReceiveCallback = std::function<void(int event)>;

    CSerialPort();
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the device for reading (and writing when asked), raw, no controlling terminal; no other opener
    // may share it. False when it is missing, busy or no terminal.
    bool Open(const std::string& path, bool forWriting);
    // Stops the reader thread (never call from the receive callback), puts back the settings the port had
    // when it was opened, lets others open it again and closes the device.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    bool GetLineSettings(LineSettings& settings) const;
    // False for a baud rate, byte size or stop-bit count the driver has no setting for.
    bool SetLineSettings(const LineSettings& settings);

    // The most a direct read waits for its first byte.
    void SetReadTimeoutMs(int milliseconds) { m_readTimeoutMs = milliseconds; }
    int GetReadTimeoutMs() const { return m_readTimeoutMs; }
    // Direct read of what is waiting, at most size bytes: the count (0 when nothing came within the
    // time-out), -1 on failure or when the device has hung up.
    int Read(char* buffer, int size);

    // Sends every byte of the text: the count, or -1 on failure.
    int SendString(const std::string& text);
    // After a failed send: drops what is still queued for sending.
    void ResetAfterFailedSend();

    // Starts the reader thread; the callback runs on it each time bytes have arrived.
    bool StartReceiving(ReceiveCallback callback);
    // Bytes received and not yet taken.
    int ReceivedCount() const;
    // The oldest received byte, -1 when none.
    int ReadReceivedByte();

private:
    void ReaderLoop();
    void GiveBackAndCloseDevice();

    int m_fd = -1;
    std::unique_ptr<termios> m_found;  // the settings the port had when it was opened
    bool m_releaseExclusive = false;
    int m_stopFd = -1;
    std::string m_path;
    int m_readTimeoutMs = 0;
    LineSettings m_settings;
    ReceiveCallback m_callback;
    std::thread m_reader;
    mutable std::mutex m_receivedMutex;
    std::deque<uint8_t> m_received;  // guarded by m_receivedMutex
};
