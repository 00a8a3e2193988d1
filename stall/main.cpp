// The stall program: creates the application object and runs it from start-up to shutdown.

#include "platform/message_window/MessageWindow.h"
#include "stall/StallApp.h"

#include <memory>
#include <string>

int main(int argc, char** argv)
{
    // First of all, so that a SIGTERM during start-up closes the program the orderly way: SIGINT and SIGTERM
    // post the quit message, which the main loop names in the log once it exists.
    InstallQuitSignalHandlers();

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
