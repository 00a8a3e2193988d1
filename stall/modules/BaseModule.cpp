/*
 * These defaults form a module's mode machine. Each tick runs the step of the current mode: a boot
 * request takes an idle module through Boot to Run, and a shutdown request takes it through
 * Shutdown back to Idle. Outgoing packets go to the queues wired in beforehand.
 */
#include "stall/modules/BaseModule.h"

#include "stall/BusPost.h"

void CBaseModule::HandlePacket(std::unique_ptr<CAppBusPacket>)
{
}

void CBaseModule::ReleasePacket(std::unique_ptr<CAppBusPacket>)
{
}

void CBaseModule::TickIdle()
{
    if (m_bootRequested) {
        SetMode(ComponentMode::Boot);
        // Consumed here, so one request gives one boot; the base's other ticks leave a boot
        // request set until the module is idle again.
        m_bootRequested = false;
    }
}

void CBaseModule::TickBoot()
{
    SetMode(ComponentMode::Run);
}

void CBaseModule::TickRun()
{
    if (m_shutdownRequested) {
        SetMode(ComponentMode::Shutdown);
        m_shutdownRequested = false;
    }
}

void CBaseModule::TickShutdown()
{
    SetMode(ComponentMode::Idle);
}

void CBaseModule::Tick()
{
    switch (m_mode) {
    case ComponentMode::Idle:
        TickIdle();
        break;
    case ComponentMode::Boot:
        TickBoot();
        break;
    case ComponentMode::Run:
        TickRun();
        break;
    case ComponentMode::Shutdown:
        TickShutdown();
        break;
    }
}

void CBaseModule::StartModule()
{
    SetMode(ComponentMode::Idle);
    m_stallLink = kStallLocal;
    Initialize();
}

void CBaseModule::Activate()
{
    // Set before the hook, so OnSetActive already sees IsActive as true.
    m_active = true;
    OnSetActive();
}

void CBaseModule::Deactivate()
{
    m_active = false;
    OnSetInactive();
}

bool CBaseModule::PostToUI(std::unique_ptr<CAppBusPacket> packet)
{
    return PostPacket(m_toUI, std::move(packet), m_category);
}

bool CBaseModule::PostToStallDevice(std::unique_ptr<CAppBusPacket> packet)
{
    return PostPacket(m_toStallDevice, std::move(packet), m_category);
}
