#pragma once

#include "tillward/comm/PaymentProcessorServer.h"
#include "tillward/core/PaymentProcessorManager.h"
#include "tillward/device/PaymentDeviceManager.h"
#include "utilities/Event.h"
#include "utilities/app_bus/AppBusNode.h"
#include "utilities/log_manager/Log_Manager.h"

#include <memory>
#include <string>

// The payment processor program: owns the link server, the payment processor manager, the device manager,
// the four queues between them and the stop event; runs the start-up, the main loop on the main thread and
// the shutdown. The program ends when the stop event is set: by SIGINT or SIGTERM (the tray's "E&xit"), or
// by the manager when the terminal cannot be booted or signed on.
class CAppManager {
public:
    static constexpr int kQueueCapacity = 10000;
    // The main loop looks for the quit message at most this often.
    static constexpr float kPumpSeconds = 1.0f / 72.0f;

    CAppManager();
    ~CAppManager();
    CAppManager(const CAppManager&) = delete;
    CAppManager& operator=(const CAppManager&) = delete;

    // Configuration, logging, crash files, the components and their queues.
    void Init(int argc, char** argv);
    // Start, the main loop until the stop event is set, Stop.
    void Run();
    void Start();
    // Signals the three workers; Shutdown waits for them.
    void Stop();
    void Shutdown();

    // True when a worker would not stop: this object must then be kept alive, never freed.
    bool HasWorkerLeftRunning() const { return m_serverLeftRunning || m_managerLeftRunning || m_deviceLeftRunning; }

private:
    void InitLogging();
    void SetCrashPaths();
    void WireQueues();
    void LogBanner(const char* word);
    // Logs a worker whose wait ended without it: true when it is left running.
    bool LeftRunning(bool stopped, const char* name);

    CConsole m_console;
    CPaymentProcessorServer m_server;
    std::unique_ptr<IPaymentDeviceManager> m_deviceManager;
    CPaymentProcessorManager m_manager;
    CAppBusQueue m_managerToServer { kQueueCapacity };
    CAppBusQueue m_serverToManager { kQueueCapacity };
    CAppBusQueue m_managerToDevice { kQueueCapacity };
    CAppBusQueue m_deviceToManager { kQueueCapacity };
    CEvent m_stopEvent;
    std::string m_commandLinePath;
    bool m_serverLeftRunning = false;
    bool m_managerLeftRunning = false;
    bool m_deviceLeftRunning = false;
};
