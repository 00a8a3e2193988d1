#pragma once

#include "utilities/app_bus/ComponentMode.h"
#include "stall/modules/admin/AdminModule.h"
#include "stall/modules/carhop_assist/CarhopAssistModule.h"
#include "stall/modules/retail/RetailModule.h"
#include "utilities/WorkerThread.h"
#include "utilities/app_bus/AppBusNode.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Owns the retail, carhop assist and admin modules and runs them on one worker thread, keeping exactly one of
// them active. It boots and shuts them down for the stall device, switches the active module on request,
// passes the link and configuration news on, routes the UI's packets to the module they name, and tells the
// software manager when an upgrade may start. Its hop name for the UI is "Module Mgr".
//
// Outside its run mode it does not wait for its period to notice work: a packet from the stall device, or an
// answer to what the modules' boots asked for, runs a step at once, and a step that moved the manager or a
// module on is followed at once by the next. In its run mode every step is a periodic one, as designed.
class ModuleManager {
public:
    static constexpr uint32_t kPeriodMs = 30;

    ModuleManager();
    ~ModuleManager();
    ModuleManager(const ModuleManager&) = delete;
    ModuleManager& operator=(const ModuleManager&) = delete;

    void Initialize();
    // Connects the modules, then starts the worker, which boots and activates the admin module first.
    bool Start();
    // Stops the worker (up to 3000 ms), then shuts the modules down. False when the worker was left running;
    // the modules are then left alone.
    bool Stop();
    bool IsLeftRunning() const { return m_leftRunning; }

    void SetUIQueues(CAppBusQueue* toUI, CAppBusQueue* fromUI);
    void SetStallDeviceQueues(CAppBusQueue* toStallDevice, CAppBusQueue* fromStallDevice);
    void SetSoftwareManagerQueues(CAppBusQueue* toSoftware, CAppBusQueue* fromSoftware);

    // The container hands each module its own queue ends through these, before Start.
    CRetailModule& GetRetailModule() { return m_retail; }
    CCarhopAssistModule& GetCarhopAssistModule() { return m_carhopAssist; }
    CAdminModule& GetAdminModule() { return m_admin; }

    // Only while the worker is stopped.
    ComponentMode GetMode() const { return m_mode; }
    const std::string& GetActiveModuleName() const { return m_activeModule; }
    // Tests, before Start: the period of the periodic step (kPeriodMs unless set).
    void SetPeriodForTest(uint32_t periodMs) { m_periodMs = periodMs; }
    // Any thread: steps completed so far, for tests that must see the worker run before they check that
    // nothing happened.
    uint64_t GetStepCount() const { return m_stepCount; }
    // What the queues the manager and its modules take from signal, so that it steps as soon as a packet comes.
    const std::shared_ptr<CWorkerWake>& GetWake() const { return m_worker.GetWake(); }

private:
    // The worker's step; the first one boots and activates the admin module before anything else.
    void ThreadStep();
    // ThreadStep, then another at once when it moved the manager or a module on outside the run mode.
    void Pass();
    void WakePass();
    uint64_t ProgressMark() const;
    void Tick();
    void TickModules();
    void SetMode(ComponentMode mode);
    void ConnectModules();
    CBaseModule* FindModule(const std::string& name);
    void SwitchModule(const std::string& name);

    using PacketHandler = void (ModuleManager::*)(std::unique_ptr<CAppBusPacket> packet);
    void DrainQueue(CAppBusQueue* queue, const char* sender, PacketHandler handle);
    void DrainStallDevice();
    void DrainUI();
    void DrainSoftwareManager();
    void HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleUIPacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleSoftwareManagerPacket(std::unique_ptr<CAppBusPacket> packet);
    void SendToStallDevice(const char* resource);

    ComponentMode m_mode = ComponentMode::Idle;
    CWorkerThread m_worker;
    uint32_t m_periodMs = kPeriodMs;
    std::atomic<uint64_t> m_stepCount { 0 };
    bool m_adminActivated = false;
    bool m_leftRunning = false;
    bool m_upgradeProposed = false;
    bool m_bootRequested = false;
    bool m_shutdownRequested = false;
    CAppBusQueue* m_toUI = nullptr;
    CAppBusQueue* m_fromUI = nullptr;
    CAppBusQueue* m_toStallDevice = nullptr;
    CAppBusQueue* m_fromStallDevice = nullptr;
    CAppBusQueue* m_toSoftware = nullptr;
    CAppBusQueue* m_fromSoftware = nullptr;
    std::string m_activeModule;
    CRetailModule m_retail;
    CCarhopAssistModule m_carhopAssist;
    CAdminModule m_admin;
};
