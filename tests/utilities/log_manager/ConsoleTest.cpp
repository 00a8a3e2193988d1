#include "utilities/log_manager/Log_Manager.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Runs the console listener with standard output pointed at fd, then puts standard output back.
void WriteWithStdoutOn(int fd, LogLevel level, const std::string& text)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    CConsole().Write(level, text);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

const std::string kLine = "2024-05-14 08:09:10 | Error | thread=1 | a.cpp:1 | broken\n";

TEST(Console, WritesPlainTextWhenStdoutIsNotATerminal)
{
    testing_support::TempDir dir;
    const std::string path = dir.Str() + "out.txt";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    WriteWithStdoutOn(fd, LogLevel::Error, kLine);
    close(fd);
    EXPECT_EQ(testing_support::ReadFile(path), kLine);
}

TEST(Console, ColoursTheLineOnATerminalAndRestoresTheForeground)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios mode{};
    tcgetattr(terminal, &mode);
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);

    WriteWithStdoutOn(terminal, LogLevel::Error, kLine);
    const std::string expected = "\x1b[91m" + kLine + "\x1b[39m";
    std::string received;
    char buffer[256];
    while (received.size() < expected.size()) {
        const ssize_t count = read(master, buffer, sizeof(buffer));
        if (count <= 0) {
            break;
        }
        received.append(buffer, static_cast<size_t>(count));
    }
    close(terminal);
    close(master);
    EXPECT_EQ(received, expected);
}

}  // namespace
