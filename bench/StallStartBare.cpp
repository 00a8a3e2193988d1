// The yardstick of the start-up benchmark: a C++ program that links nothing of its own and, like the stall,
// writes one byte to the descriptor VALKO_MAIN_MARK_FD names as soon as main begins.

#include <unistd.h>

#include <cstdlib>
#include <string>

int main()
{
    if (const char* mark = std::getenv("VALKO_MAIN_MARK_FD")) {
        const int fd = std::stoi(mark);
        [[maybe_unused]] const ssize_t written = write(fd, "m", 1);
        close(fd);
    }
    return 0;
}
