/*
 * Steps a driver through Idle, Boot, Run and Shutdown and back to Idle, with at most one change
 * per Tick. The request methods just set flags that a later Tick reads: after RequestBoot in Idle,
 * the first Tick moves to Boot and the second to Run.
 */
#include "stall/modules/BaseDriver.h"

#include "stall/modules/PaymentModule.h"

void CBaseDriver::TickIdle()
{
    if (m_bootRequested) {
        m_bootRequested = false;
        m_mode = ComponentMode::Boot;
    }
}

void CBaseDriver::TickBoot() { m_mode = ComponentMode::Run; }

void CBaseDriver::TickRun()
{
    if (m_shutdownRequested) {
        m_shutdownRequested = false;
        m_mode = ComponentMode::Shutdown;
    }
}

void CBaseDriver::TickShutdown() { m_mode = ComponentMode::Idle; }

void CBaseDriver::Initialize()
{
    m_module = nullptr;
    m_mode = ComponentMode::Idle;
    m_bootRequested = false;
    m_shutdownRequested = false;
    OnInitialize();
}

void CBaseDriver::Tick()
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

// The latest request wins: a boot request cancels a shutdown that Run has not yet acted on.
void CBaseDriver::RequestBoot()
{
    m_bootRequested = true;
    m_shutdownRequested = false;
}

void CBaseDriver::RequestShutdown()
{
    m_shutdownRequested = true;
    m_bootRequested = false;
}

void CBaseDriver::SendUIPacket(std::unique_ptr<CAppBusPacket> packet)
{
    // Initialize clears the module, so packets are dropped until one is set.
    if (m_module) {
        m_module->PostToUI(std::move(packet));
    }
}
