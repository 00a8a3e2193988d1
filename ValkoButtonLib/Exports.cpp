/*
 * Forwards the C exports to one static app object, so callers in the process share its window,
 * message and polling thread.
 */
#include "ValkoButtonLib/ValkoButtonLib.h"
#include "ValkoButtonLib/ValkoButtonLibApp.h"
#include "platform/message_window/MessageWindow.h"

namespace {

// Constructed and initialised when the library is loaded; its destruction at unload stops everything.
struct AppInstance {
    // InitializeLib returns false until InitInstance has run, so it runs here, before an export
    // can be called through dlopen.
    AppInstance() { app.InitInstance(); }
    CValkoButtonLibApp app;
};

AppInstance theApp;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool InitializeLib(uintptr_t window, int32_t message, bool continuous)
{
    return theApp.app.InitializeLib(window, message, continuous);
}

__attribute__((visibility("default"))) void ContinuousUpdate(bool continuous)
{
    theApp.app.ContinuousUpdate(continuous);
}

// Only sets a flag; calls made before a pass reads it merge into one report.
__attribute__((visibility("default"))) void CheckPressmon() { theApp.app.CheckPressmon(); }

__attribute__((visibility("default"))) int32_t ExportedFunc1()
{
    ShowMessageBox("xxx", "This is the ExportedFun1()");
    return 0;
}

__attribute__((visibility("default"))) int32_t ExportedFunc(char* text)
{
    ShowMessageBox(text ? text : "", "This is the ExportedFun() text");
    return 0;
}
}
