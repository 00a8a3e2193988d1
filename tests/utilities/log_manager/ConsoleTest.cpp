/*
 * Checks what the console listener puts on standard output when that is a file, a terminal or a
 * full pipe. The helpers swap the process's standard output for a given descriptor during one
 * write, and the tests then read the other end. Because the swap affects the whole process,
 * nothing else should print meanwhile.
 */
#include "utilities/log_manager/Log_Manager.h"

#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// Runs the console listener with standard output pointed at fd, then puts standard output back.
void WriteWithStdoutOn(int fd, CConsole& console, LogLevel level, const std::string& text)
{
    // Text that stdio still holds belongs to the old output and could otherwise come out in fd.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    console.Write(level, text);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

// Uses a fresh console for the single write. The test with dropped lines passes its own, as its
// count must last over several calls.
void WriteWithStdoutOn(int fd, LogLevel level, const std::string& text)
{
    CConsole console;
    WriteWithStdoutOn(fd, console, level, text);
}

// Everything waiting in the pipe.
std::string Drain(int readEnd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = read(readEnd, buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, static_cast<size_t>(count));
    }
    return text;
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
    // Raw mode turns off output processing, which would otherwise change "\n" into "\r\n" and
    // break the comparison.
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);

    WriteWithStdoutOn(terminal, LogLevel::Error, kLine);
    // Code 91 is the bright red foreground and 39 the default one; the reset follows the line
    // break.
    const std::string expected = "\x1b[91m" + kLine + "\x1b[39m";
    std::string received;
    char buffer[256];
    // A terminal may deliver the text in pieces. It is read before the terminal end closes, since
    // reads on the master can fail after that.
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

// Standard output that nobody reads: the writer goes on at once, and once output moves again the count of
// lines that were not shown comes first.
TEST(Console, NeverWaitsForAFullOutputAndSaysHowManyLinesItDropped)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A small pipe fills quickly. The non-blocking read end lets Drain stop at an empty pipe
    // although the write end is still open.
    fcntl(ends[0], F_SETPIPE_SZ, 4096);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const char fill = 'f';
    while (write(ends[1], &fill, 1) == 1) {
    }
    // Back to a blocking pipe, as a program's standard output is.
    fcntl(ends[1], F_SETFL, 0);

    CConsole console;
    std::atomic<bool> written = false;
    std::thread writer([&] {
        for (int i = 0; i < 3; ++i) {
            WriteWithStdoutOn(ends[1], console, LogLevel::Info, kLine);
        }
        written = true;
    });
    // Taken before anything is drained, so a writer that blocked fails the test, while the loop
    // below still frees it for the join.
    const bool wentOn = testing_support::WaitFor([&] { return written.load(); }, std::chrono::seconds(5));
    while (!written) {
        Drain(ends[0]);  // lets a blocked writer end
    }
    writer.join();
    EXPECT_TRUE(wentOn);

    // Nothing but fill bytes may be there: not even a part of the three lines got in.
    const std::string before = Drain(ends[0]);
    EXPECT_EQ(before.find_first_not_of(fill), std::string::npos);
    WriteWithStdoutOn(ends[1], console, LogLevel::Info, kLine);
    EXPECT_EQ(Drain(ends[0]), "[3 log lines not shown]\n" + kLine);
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
