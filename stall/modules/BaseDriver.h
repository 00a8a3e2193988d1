#pragma once

#include "utilities/app_bus/ComponentMode.h"

#include <cstdint>
#include <memory>

class CAppBusPacket;
class CPaymentModule;

// A unit of business logic that a module owns and steps on the module manager's thread: the four component
// modes, boot and shutdown requests set by the owner, and the questions and news the owner passes on.
class CBaseDriver {
public:
    CBaseDriver() = default;
    virtual ~CBaseDriver() = default;
    CBaseDriver(const CBaseDriver&) = delete;
    CBaseDriver& operator=(const CBaseDriver&) = delete;

    virtual bool CanUpgrade() { return true; }
    // Whether the driver lets its module become inactive now.
    virtual bool CanSetInactive() { return true; }
    virtual void OnSetInactive() {}
    virtual void OnSetActive() {}
    virtual void OnInitialize() = 0;
    virtual void OnShutdown() = 0;
    virtual void TickIdle();
    virtual void TickBoot();
    virtual void TickRun();
    virtual void TickShutdown();

    // No module, Idle, no requests, then the driver's own initialisation.
    void Initialize();
    void SetModule(CPaymentModule* module) { m_module = module; }
    CPaymentModule* GetModule() const { return m_module; }
    void Tick();
    void RequestBoot();
    void RequestShutdown();
    bool IsIdle() const { return m_mode == ComponentMode::Idle; }
    bool IsRunning() const { return m_mode == ComponentMode::Run; }
    ComponentMode GetMode() const { return m_mode; }
    void SetMode(ComponentMode mode) { m_mode = mode; }
    // Changes whenever a tick moves the driver on: the mode and the requests, and a driver's own boot states.
    virtual uint64_t ProgressMark() const
    {
        return static_cast<uint64_t>(m_mode) | (m_bootRequested ? 4u : 0u) | (m_shutdownRequested ? 8u : 0u);
    }
    // Through the owning module's queue to the UI, which then owns the packet; dropped without a module.
    void SendUIPacket(std::unique_ptr<CAppBusPacket> packet);

protected:
    bool IsBootRequested() const { return m_bootRequested; }
    bool IsShutdownRequested() const { return m_shutdownRequested; }
    void ClearBootRequest() { m_bootRequested = false; }
    void ClearShutdownRequest() { m_shutdownRequested = false; }

private:
    CPaymentModule* m_module = nullptr;
    ComponentMode m_mode = ComponentMode::Idle;
    bool m_bootRequested = false;
    bool m_shutdownRequested = false;
};
