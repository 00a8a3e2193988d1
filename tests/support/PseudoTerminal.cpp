/*
 * Plays a serial device over a pseudo-terminal pair: bytes written to the master arrive as input
 * on the slave, and what is written to the slave is read back from the master. Send and Receive
 * work on the master; the settings, the input count and the exclusive flag are asked of the slave
 * descriptor, which shares them with every other opener of that terminal. A failed openpty leaves
 * both descriptors at -1, so IsOpen comes first.
 */
#include "support/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace testing_support {

PseudoTerminal::PseudoTerminal()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    // Programs the test starts must not inherit either end, or they would keep the terminal open
    // after the test closed it.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    termios tty {};
    tcgetattr(m_slave, &tty);
    cfmakeraw(&tty);
    tcsetattr(m_slave, TCSANOW, &tty);
    m_slavePath = name;
}

PseudoTerminal::~PseudoTerminal()
{
    if (m_master >= 0) {
        close(m_master);
    }
    if (m_slave >= 0) {
        close(m_slave);
    }
}

bool PseudoTerminal::Send(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        const ssize_t count = write(m_master, bytes.data() + sent, bytes.size() - sent);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        sent += static_cast<size_t>(count);
    }
    return true;
}

size_t PseudoTerminal::WaitingForSlave() const
{
    int count = 0;
    return ioctl(m_slave, TIOCINQ, &count) == 0 && count > 0 ? static_cast<size_t>(count) : 0;
}

// Does a single read of at most 512 bytes, so a longer answer, or one written in pieces, takes
// several calls. A time-out of zero only looks.
std::string PseudoTerminal::Receive(std::chrono::milliseconds timeout)
{
    pollfd entry { m_master, POLLIN, 0 };
    if (poll(&entry, 1, static_cast<int>(timeout.count())) <= 0 || !(entry.revents & POLLIN)) {
        return {};
    }
    char buffer[512];
    const ssize_t count = read(m_master, buffer, sizeof(buffer));
    return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : std::string();
}

bool PseudoTerminal::SetConsoleSettings()
{
    termios tty {};
    if (tcgetattr(m_slave, &tty) != 0) {
        return false;
    }
    // The flags are added to the current ones, so settings not named here stay as they were.
    tty.c_iflag |= ICRNL | IXON | BRKINT;
    tty.c_oflag |= OPOST | ONLCR;
    tty.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
    tty.c_cc[VMIN] = 1;
    cfsetispeed(&tty, B115200);
    cfsetospeed(&tty, B115200);
    return tcsetattr(m_slave, TCSANOW, &tty) == 0;
}

std::string PseudoTerminal::SettingsText() const
{
    termios tty {};
    if (tcgetattr(m_slave, &tty) != 0) {
        return "unreadable";
    }
    const auto flag = [](const char* name, tcflag_t flags, tcflag_t bit) {
        return std::string(name) + ((flags & bit) ? "=1 " : "=0 ");
    };
    // An unlisted speed is shown as the raw speed_t value, which need not be the baud rate.
    const speed_t speed = cfgetospeed(&tty);
    std::string text = flag("icanon", tty.c_lflag, ICANON) + flag("echo", tty.c_lflag, ECHO) +
                       flag("isig", tty.c_lflag, ISIG) + flag("opost", tty.c_oflag, OPOST) +
                       flag("icrnl", tty.c_iflag, ICRNL) +
                       (speed == B115200  ? "115200"
                        : speed == B57600 ? "57600"
                        : speed == B9600  ? "9600"
                                          : "speed " + std::to_string(speed));
    char flags[96];
    std::snprintf(flags, sizeof(flags), " (iflag %o oflag %o cflag %o lflag %o ispeed %o; cc", tty.c_iflag, tty.c_oflag,
                  tty.c_cflag, tty.c_lflag, cfgetispeed(&tty));
    text += flags;
    for (const cc_t character : tty.c_cc) {
        text += " " + std::to_string(character);
    }
    return text + ")";
}

bool PseudoTerminal::IsExclusive() const
{
    int exclusive = 0;
    // A failed query also counts as not exclusive.
    return ioctl(m_slave, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

std::string SerialCommRegistryJson(const std::string& firstPath, const std::string& secondPath)
{
    // Raw strings keep the doubled backslashes, which JSON reads as single ones. The paths go in
    // unescaped, so they must hold no quotes or backslashes.
    std::string values = R"("\\Device\\Serial0": ")" + firstPath + "\"";
    if (!secondPath.empty()) {
        values += R"(, "\\Device\\Serial1": ")" + secondPath + "\"";
    }
    return R"({ "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM": { )" + values + " } }";
}

}  // namespace testing_support
