// The payment processor program: creates the application object and runs it from start-up to shutdown.

#include "platform/message_window/MessageWindow.h"
#include "tillward/AppManager.h"

#include <memory>

int main(int argc, char** argv)
{
    // First of all, so that a SIGTERM during start-up still ends the program the orderly way.
    InstallQuitSignalHandlers();

    auto app = std::make_unique<CAppManager>();
    app->Init(argc, argv);
    app->Run();
    app->Shutdown();
    if (app->HasWorkerLeftRunning()) {
        // Deliberately leaked: a worker that would not stop still uses the components and the queues.
        (void)app.release();
    }
    return 0;
}
