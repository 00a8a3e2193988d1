#pragma once

// The process-wide application object as the components see it: the stop event that ends the main loop.
class IApplication {
public:
    virtual ~IApplication() = default;
    // Sets the application's stop event with the value; any thread.
    virtual void SetStopEvent(int value) = 0;
};

// Set while the application object exists, null before and after.
extern IApplication* g_pApplication;
