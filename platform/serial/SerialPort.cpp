/*
 * Drives a terminal device through one descriptor: opening locks it, saves its settings and
 * switches it to raw mode, and closing undoes this. Line settings are translated between plain
 * numbers and termios flags. Received bytes reach the caller either through Read, on the caller's
 * own thread, or through ReaderLoop, which fills a queue on a second thread and then calls the
 * callback. That thread sleeps in poll on the port and on an eventfd, and a write to the eventfd
 * ends it. The mutex guards the queue alone, so Close joins the thread before it touches the
 * descriptors or the callback.
 */
#include "platform/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

struct BaudRate {
    int rate;
    speed_t speed;
};

// Searched both ways: by rate when settings are applied, by speed when they are read back.
constexpr BaudRate kBaudRates[] = {
    { 1200, B1200 },   { 2400, B2400 },   { 4800, B4800 },     { 9600, B9600 },     { 19200, B19200 },
    { 38400, B38400 }, { 57600, B57600 }, { 115200, B115200 }, { 230400, B230400 },
};

bool ToSpeed(int rate, speed_t& speed)
{
    for (const BaudRate& entry : kBaudRates) {
        if (entry.rate == rate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

bool ToByteSize(int bits, tcflag_t& flag)
{
    switch (bits) {
    case 5:
        flag = CS5;
        return true;
    case 6:
        flag = CS6;
        return true;
    case 7:
        flag = CS7;
        return true;
    case 8:
        flag = CS8;
        return true;
    default:
        return false;
    }
}

// Waits for the descriptor to become readable: > 0 readable, 0 time-out, -1 failure.
int WaitReadable(int fd, int timeoutMs)
{
    pollfd entry { fd, POLLIN, 0 };
    for (;;) {
        const int ready = poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready > 0 && !(entry.revents & POLLIN)) {
            return -1;  // hang-up or error without data
        }
        return ready;
    }
}

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() { Close(); }

bool CSerialPort::Open(const std::string& path, bool forWriting)
{
    Close();
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and lets later reads and writes
    // return EAGAIN instead of blocking. O_NOCTTY keeps the port from becoming the process's
    // controlling terminal.
    const int fd = open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    auto found = std::make_unique<termios>();
    // Another opener's lock means its settings, not the port's own, would be read here: change nothing.
    if (tcgetattr(fd, found.get()) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // From here on a failure must go through GiveBackAndCloseDevice, which needs both members to
    // restore the port.
    m_fd = fd;
    m_found = std::move(found);
    termios tty = *m_found;
    cfmakeraw(&tty);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver. With VMIN and VTIME
    // at 0 a read does not wait; the waiting is left to poll.
    tty.c_cflag |= CLOCAL | CREAD;
    tty.c_cc[VMIN] = 0;
    tty.c_cc[VTIME] = 0;
    // Exclusive access another opener set stays its own.
    int exclusive = 0;
    // When the query itself fails, the port counts as not exclusive, so it is claimed here and
    // released on closing.
    m_releaseExclusive = ioctl(fd, TIOCGEXCL, &exclusive) != 0 || exclusive == 0;
    if ((m_releaseExclusive && ioctl(fd, TIOCEXCL) != 0) || tcsetattr(fd, TCSANOW, &tty) != 0) {
        GiveBackAndCloseDevice();
        return false;
    }
    m_path = path;
    return true;
}

void CSerialPort::Close()
{
    if (m_reader.joinable()) {
        // Wakes the reader out of poll. The join must come before the closes below, since the
        // thread still uses both descriptors and the callback.
        const uint64_t one = 1;
        (void)!write(m_stopFd, &one, sizeof(one));
        m_reader.join();
    }
    if (m_stopFd >= 0) {
        close(m_stopFd);
        m_stopFd = -1;
    }
    GiveBackAndCloseDevice();
    m_callback = nullptr;
    std::lock_guard<std::mutex> lock(m_receivedMutex);
    m_received.clear();
}

// The port may be a login line or a serial console that someone still uses. A device that has gone refuses
// the settings; it is closed all the same.
void CSerialPort::GiveBackAndCloseDevice()
{
    if (m_fd < 0) {
        return;
    }
    if (m_found) {
        tcsetattr(m_fd, TCSANOW, m_found.get());
        m_found.reset();
    }
    if (m_releaseExclusive) {
        ioctl(m_fd, TIOCNXCL);
    }
    close(m_fd);
    m_fd = -1;
}

bool CSerialPort::GetLineSettings(LineSettings& settings) const
{
    if (m_fd < 0) {
        return false;
    }
    termios tty {};
    if (tcgetattr(m_fd, &tty) != 0) {
        return false;
    }
    // Starting from the last accepted settings supplies the XON and XOFF limits, which termios
    // does not hold, and a baud rate to fall back on when the driver's speed is not in the table.
    settings = m_settings;
    const speed_t speed = cfgetospeed(&tty);
    for (const BaudRate& entry : kBaudRates) {
        if (entry.speed == speed) {
            settings.baudRate = entry.rate;
        }
    }
    switch (tty.c_cflag & CSIZE) {
    case CS5:
        settings.dataBits = 5;
        break;
    case CS6:
        settings.dataBits = 6;
        break;
    case CS7:
        settings.dataBits = 7;
        break;
    default:
        settings.dataBits = 8;
        break;
    }
    settings.parity = !(tty.c_cflag & PARENB) ? Parity::None : (tty.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    settings.stopBits = (tty.c_cflag & CSTOPB) ? 2 : 1;
    settings.hardwareFlowControl = (tty.c_cflag & CRTSCTS) != 0;
    settings.softwareFlowControl = (tty.c_iflag & (IXON | IXOFF)) != 0;
    return true;
}

bool CSerialPort::SetLineSettings(const LineSettings& settings)
{
    speed_t speed {};
    tcflag_t byteSize {};
    termios tty {};
    // Everything is checked before anything is changed, so a rejected setting leaves the port as
    // it was.
    if (m_fd < 0 || !ToSpeed(settings.baudRate, speed) || !ToByteSize(settings.dataBits, byteSize) ||
        (settings.stopBits != 1 && settings.stopBits != 2) || tcgetattr(m_fd, &tty) != 0) {
        return false;
    }
    cfsetispeed(&tty, speed);
    cfsetospeed(&tty, speed);
    // The old frame bits are cleared first, or they would mix with the new ones. Seven data bits,
    // even parity and two stop bits end as CS7, PARENB and CSTOPB, with PARODD left clear.
    tty.c_cflag = (tty.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)) | byteSize;
    if (settings.parity != Parity::None) {
        tty.c_cflag |= PARENB | (settings.parity == Parity::Odd ? PARODD : 0);
    }
    if (settings.stopBits == 2) {
        tty.c_cflag |= CSTOPB;
    }
    if (settings.hardwareFlowControl) {
        tty.c_cflag |= CRTSCTS;
    }
    tty.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (settings.softwareFlowControl) {
        tty.c_iflag |= IXON | IXOFF;
    }
    if (tcsetattr(m_fd, TCSANOW, &tty) != 0) {
        return false;
    }
    m_settings = settings;
    return true;
}

int CSerialPort::Read(char* buffer, int size)
{
    if (m_fd < 0 || size < 0) {
        return -1;
    }
    if (size == 0) {
        return 0;
    }
    // A time-out of 0 returns at once when nothing is waiting; a negative one makes poll wait
    // without limit.
    const int ready = WaitReadable(m_fd, m_readTimeoutMs);
    if (ready <= 0) {
        return ready;
    }
    for (;;) {
        const ssize_t count = read(m_fd, buffer, static_cast<size_t>(size));
        if (count > 0) {
            return static_cast<int>(count);
        }
        if (count == 0) {
            return -1;  // readable yet nothing to read: the device hung up
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN ? 0 : -1;
    }
}

int CSerialPort::SendString(const std::string& text)
{
    if (m_fd < 0) {
        return -1;
    }
    size_t sent = 0;
    while (sent < text.size()) {
        // A write may take part of the text: if 6 of 10 bytes go out, the next round offers the
        // remaining 4.
        const ssize_t count = write(m_fd, text.data() + sent, text.size() - sent);
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno == EAGAIN) {
            pollfd entry { m_fd, POLLOUT, 0 };
            // The queue is full, so wait up to a second for room. A failure after that gives -1
            // even if some bytes have already gone out.
            if (poll(&entry, 1, 1000) > 0) {
                continue;
            }
        }
        return -1;
    }
    return static_cast<int>(sent);
}

void CSerialPort::ResetAfterFailedSend()
{
    if (m_fd >= 0) {
        tcflush(m_fd, TCOFLUSH);
    }
}

bool CSerialPort::StartReceiving(ReceiveCallback callback)
{
    // The thread stays joinable even after its loop has returned, so receiving can start again
    // only after Close.
    if (m_fd < 0 || m_reader.joinable()) {
        return false;
    }
    m_stopFd = eventfd(0, EFD_CLOEXEC);
    if (m_stopFd < 0) {
        return false;
    }
    // Set before the thread starts, because the loop reads it without a lock.
    m_callback = std::move(callback);
    m_reader = std::thread([this] { ReaderLoop(); });
    return true;
}

int CSerialPort::ReceivedCount() const
{
    std::lock_guard<std::mutex> lock(m_receivedMutex);
    return static_cast<int>(m_received.size());
}

int CSerialPort::ReadReceivedByte()
{
    std::lock_guard<std::mutex> lock(m_receivedMutex);
    if (m_received.empty()) {
        return -1;
    }
    // The queue holds unsigned bytes, so 0xFF comes out as 255 and cannot be mistaken for the -1
    // of an empty queue.
    const int byte = m_received.front();
    m_received.pop_front();
    return byte;
}

void CSerialPort::ReaderLoop()
{
    pollfd entries[2] = { { m_stopFd, POLLIN, 0 }, { m_fd, POLLIN, 0 } };
    // After a hang-up (the other end of a pseudo-terminal gone) the port is only looked at now and then.
    int portTimeoutMs = -1;
    for (;;) {
        // poll skips an entry with a negative descriptor. During the pause a hung-up port
        // therefore cannot wake the loop over and over, while the stop descriptor is still
        // watched.
        entries[1].fd = portTimeoutMs < 0 ? m_fd : -1;
        const int ready = poll(entries, 2, portTimeoutMs);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (entries[0].revents & POLLIN) {
            return;
        }
        if (ready == 0) {
            portTimeoutMs = -1;
            continue;
        }
        if (!(entries[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        char buffer[256];
        const ssize_t count = read(m_fd, buffer, sizeof(buffer));
        if (count <= 0) {
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            // Leaves the port out of the next poll for 50 ms; when that times out, the port is
            // watched again.
            portTimeoutMs = 50;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_receivedMutex);
            m_received.insert(m_received.end(), buffer, buffer + count);
        }
        // Called after the lock is released, so the callback may itself use ReceivedCount and
        // ReadReceivedByte.
        if (m_callback) {
            m_callback(kEventReceived);
        }
    }
}
