#pragma once

#include "stall/Application.h"
#include "stall/SysGen.h"
#include "utilities/Event.h"
#include "utilities/WorkerWake.h"
#include "utilities/app_bus/AppBusNode.h"

#include <memory>
#include <string>

class CStallUI;

// The stall program's application object: it owns the stop event and the component container, runs the
// start-up, the main loop on the main thread and the shutdown. The program ends when the stall device sets
// the stop event at the end of its shutdown sequence. One instance, reached through g_pApplication.
class StallApp : public IApplication {
public:
    // The headless loop takes the UI-bound packets at most this often.
    static constexpr float kHeadlessDrainSeconds = 1.0f / 72.0f;

    StallApp();
    ~StallApp() override;
    StallApp(const StallApp&) = delete;
    StallApp& operator=(const StallApp&) = delete;

    // Configuration, logging, the container; every step runs even when an earlier one failed.
    void Init(const std::string& commandLinePath);
    void Start();
    // The main loop, until the stop event is set.
    void Run();
    // Asks the stall device to close the program (shutdown action 4); the loop runs on until it is done.
    void RequestClose();
    void Shutdown();
    void Final();

    void SetStopEvent(int value) override
    {
        m_stopEvent.Set(value);
        m_headlessWake->Signal();
    }

    // True when a worker thread would not stop: the application object must then be kept alive.
    bool HasWorkerLeftRunning() const { return m_sysGen.HasWorkerLeftRunning(); }

    // Headless, nothing shows the UI's packets: every one is deleted, but SHOW "/shutdown", which the UI
    // manager would answer by sending it back to the admin module, goes there on the UI-to-modules queue;
    // POST "/marketing/data" is answered as the retail UI mode does once it shows the new marketing.
    static void ForwardHeadlessUIPackets(CAppBusQueue& modulesToUI, CAppBusQueue& uiToModules);

private:
    void RunHeadless();
    // UI manager, fonts, orientation, the stall window and the UI modes, on the main thread.
    void CreateUI();
    // The frame loop with the UI, until the stop event is set.
    void RunUI();
    // The quit message: logged, and the close asked of the stall device, or carried out here while it boots.
    void HandleCloseRequest();
    // The quit message was taken: logged (with its signal, 0 for none) and the close asked of the stall device.
    void LogCloseRequest(int closeSignal);
    // A close asked while the stall device boots is carried out here.
    void CloseDuringBoot();
    void LogBanner(const char* title);
    // How long the headless loop may sleep before its next pass: until a wake when there is nothing to do.
    int HeadlessSleepMs(float secondsSinceDrain) const;

    CEvent m_stopEvent;
    SysGen m_sysGen;
    bool m_runHeadless = false;
    bool m_showFrameRate = false;
    bool m_closeRequested = false;
    // Null when headless.
    std::unique_ptr<CStallUI> m_ui;
    CAppBusQueue* m_modulesToUI = nullptr;
    CAppBusQueue* m_uiToModules = nullptr;
    // Headless, what ends the main thread's sleep: the stop event, a UI-bound packet, a window message.
    std::shared_ptr<CWorkerWake> m_headlessWake = std::make_shared<CWorkerWake>();
};
