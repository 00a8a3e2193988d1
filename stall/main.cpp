// The stall program: creates the application object and runs it from start-up to shutdown.

#include "platform/message_window/MessageWindow.h"
#include "stall/StallApp.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A start-up benchmark names a descriptor in VALKO_MAIN_MARK_FD to learn when the program's own code begins;
// the name goes with it so that no program started later writes to whatever then has that number.
void MarkMainReached()
{
    const char* mark = std::getenv("VALKO_MAIN_MARK_FD");
    if (!mark) {
        return;
    }
    const int fd = std::atoi(mark);
    unsetenv("VALKO_MAIN_MARK_FD");
    if (fd > 2) {
        [[maybe_unused]] const ssize_t written = write(fd, "m", 1);
        close(fd);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // First of all, so that a SIGTERM during start-up closes the program the orderly way: SIGINT and SIGTERM
    // post the quit message, which the main loop names in the log once it exists.
    InstallQuitSignalHandlers();
    MarkMainReached();

    // Only the first argument counts: one more configuration file, loaded last.
    const std::string commandLinePath = argc > 1 ? argv[1] : "";
    auto app = std::make_unique<StallApp>();
    app->Init(commandLinePath);
    app->Start();
    app->Run();
    app->Shutdown();
    app->Final();
    if (app->HasWorkerLeftRunning()) {
        // Deliberately leaked: a worker that would not stop may still set the stop event or use the container.
        (void)app.release();
    }
    return 0;
}
