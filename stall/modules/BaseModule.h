#pragma once

#include "utilities/app_bus/ComponentMode.h"
#include "utilities/app_bus/AppBusNode.h"

#include <cstdint>
#include <memory>

// The base of the three modules: the component modes stepped once per module-manager step, the activation
// protocol with the module manager, the stall-link word that follows the store link, and the queues to the
// UI and the stall device. Everything runs on the module manager's thread.
class CBaseModule {
public:
    virtual ~CBaseModule() = default;
    CBaseModule(const CBaseModule&) = delete;
    CBaseModule& operator=(const CBaseModule&) = delete;

    virtual void Initialize() {}
    virtual void Shutdown() {}
    virtual void OnSetActive() {}
    virtual bool CanUpgrade() { return true; }
    virtual bool ProposeInactive() { return true; }
    virtual void OnSetInactive() {}
    // A packet from the UI routed to this module; the module owns it from the call on.
    virtual void HandlePacket(std::unique_ptr<CAppBusPacket> packet);
    virtual void ReleasePacket(std::unique_ptr<CAppBusPacket> packet);
    virtual void SetMode(ComponentMode mode) { m_mode = mode; }
    virtual void TickIdle();
    virtual void TickBoot();
    virtual void TickRun();
    virtual void TickShutdown();

    // One step of the mode machine.
    void Tick();
    // Idle, stall local, then Initialize.
    void StartModule();
    void Activate();
    void Deactivate();
    bool IsActive() const { return m_active; }

    void RequestBoot() { m_bootRequested = true; }
    void RequestShutdown() { m_shutdownRequested = true; }
    bool IsBootRequested() const { return m_bootRequested; }
    bool IsShutdownRequested() const { return m_shutdownRequested; }
    void ClearBootRequest() { m_bootRequested = false; }
    void ClearShutdownRequest() { m_shutdownRequested = false; }

    void SetStallOnline() { m_stallLink = kStallOnline; }
    void SetStallLocal() { m_stallLink = kStallLocal; }
    bool IsStallOnline() const { return m_stallLink == kStallOnline; }
    bool IsStallLocal() const { return m_stallLink == kStallLocal; }

    ComponentMode GetMode() const { return m_mode; }
    // Changes whenever a tick moves the module on: the mode and the requests, and what a module's own boot and
    // shutdown wait for.
    virtual uint64_t ProgressMark() const
    {
        return static_cast<uint64_t>(m_mode) | (m_bootRequested ? 4u : 0u) | (m_shutdownRequested ? 8u : 0u);
    }
    // The module manager's worker wakes on pushes to the queues its boot waits on. Before the queues are wired.
    virtual void SetManagerWake(const std::shared_ptr<CWorkerWake>& /*wake*/) {}
    bool IsRunning() const { return m_mode == ComponentMode::Run; }
    bool IsIdle() const { return m_mode == ComponentMode::Idle; }

    // Set by the module manager when it connects its modules.
    void SetUIQueue(CAppBusQueue* toUI) { m_toUI = toUI; }
    void SetStallDeviceQueue(CAppBusQueue* toStallDevice) { m_toStallDevice = toStallDevice; }

    // Ownership passes to the queue; a packet that cannot be queued is logged and deleted.
    bool PostToUI(std::unique_ptr<CAppBusPacket> packet);
    bool PostToStallDevice(std::unique_ptr<CAppBusPacket> packet);

protected:
    explicit CBaseModule(const char* category)
        : m_category(category)
    {
    }
    const char* Category() const { return m_category; }

private:
    static constexpr int32_t kStallOnline = 0;
    static constexpr int32_t kStallLocal = 1;

    const char* m_category;
    int32_t m_stallLink = kStallLocal;
    bool m_active = false;
    bool m_bootRequested = false;
    bool m_shutdownRequested = false;
    ComponentMode m_mode = ComponentMode::Idle;
    CAppBusQueue* m_toUI = nullptr;
    CAppBusQueue* m_toStallDevice = nullptr;
};
