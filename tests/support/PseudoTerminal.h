#pragma once

#include <termios.h>

#include <chrono>
#include <string>

namespace testing_support {

// A pseudo-terminal pair standing in for a serial device: the code under test opens SlavePath() as its
// port, the test plays the device on the master side. The slave starts in raw mode (no echo, no CR/LF
// translation) and stays open on the test's side, so the device end never hangs up while the test runs.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }

    // Sends bytes as the device; false when they could not all be written.
    bool Send(const std::string& bytes);
    // Bytes sent as the device that the code under test has not read yet.
    size_t WaitingForSlave() const;
    // What the code under test wrote, waiting up to the time-out for the first byte; empty when nothing came.
    std::string Receive(std::chrono::milliseconds timeout);

    // Sets the slave as a serial console or login line is set: 115200 baud, canonical lines with echo and
    // signals, output processing, a received CR read as a line feed.
    bool SetConsoleSettings();
    // The slave's settings as they are now, in words ("icanon=1 echo=1 ... 115200" and every flag and control
    // character), so that a test compares two of them and a difference reads plainly.
    std::string SettingsText() const;
    // Whether an opener holds the slave for itself alone (a root process may still open it).
    bool IsExclusive() const;

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// A port path that no device ever has. An unplugged device's path must leave the registry file before the
// device goes: the kernel soon gives its number to another test's pseudo-terminal, which the code under test
// would then open, taking that test's bytes and its port lock.
constexpr const char* kUnpluggedPortPath = "/dev/pts/nonexistent";

// A registry file for the root folder that lists these device paths under the serial-ports key.
std::string SerialCommRegistryJson(const std::string& firstPath, const std::string& secondPath = "");

}  // namespace testing_support
