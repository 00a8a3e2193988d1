/*
 * Steps the three modules on one worker thread and passes packets between them and the stall
 * device, the UI and the software manager. The packet handlers mostly set request flags, which
 * Tick and TickModules consume, so the order of draining and ticking inside a mode decides whether
 * a request takes effect in the step that read it. The active module is known by name, and later
 * changes of it go through SwitchModule. The queue pointers have to be set before Start, because
 * Start copies them into the modules.
 */
#include "stall/modules/ModuleManager.h"

#include "stall/BusPost.h"
#include "stall/StallComponent.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kCategory = "MODULE MGR";
constexpr const char* kRetailModule = "RetailModule";
constexpr const char* kCarhopAssistModule = "CarhopAssistModule";
constexpr const char* kAdminModule = "AdminModule";

const char* ModeName(ComponentMode mode)
{
    switch (mode) {
    case ComponentMode::Idle:
        return "Idle";
    case ComponentMode::Boot:
        return "Boot";
    case ComponentMode::Run:
        return "Run";
    case ComponentMode::Shutdown:
        return "Shutdown";
    }
    return "Unknown";
}

}  // namespace

ModuleManager::ModuleManager()
{
    m_worker.SetName("ModuleMgr");
    // Before the queue wiring: the queues' pushers may run before this worker starts.
    for (CBaseModule* module : { static_cast<CBaseModule*>(&m_retail), static_cast<CBaseModule*>(&m_carhopAssist),
                                 static_cast<CBaseModule*>(&m_admin) }) {
        module->SetManagerWake(m_worker.GetWake());
    }
}

ModuleManager::~ModuleManager() = default;

void ModuleManager::Initialize()
{
    m_upgradeProposed = false;
    m_bootRequested = false;
    m_shutdownRequested = false;
}

bool ModuleManager::Start()
{
    // Connecting also initialises each module, and that happens on the caller's thread before the
    // worker exists to step them.
    LOG_INFO(kCategory, "Starting Module Manager...");
    ConnectModules();
    // Cleared on each start, so the first step boots and activates the admin module again after a
    // Stop.
    m_adminActivated = false;
    m_worker.SetWakeStep([this] { WakePass(); });
    return m_worker.Start(m_periodMs, [this] { Pass(); });
}

bool ModuleManager::Stop()
{
    LOG_INFO(kCategory, "Stopping Module Manager...");
    // A worker that has not ended may still be inside a module's tick, so the modules may be shut
    // down only once it is known to have stopped.
    m_leftRunning = !StopComponentWorker(m_worker, kCategory, "ModuleMgr");
    if (m_leftRunning) {
        return false;
    }
    m_retail.Shutdown();
    LOG_TRACE(kCategory, "Shutdown Retail Module.");
    m_carhopAssist.Shutdown();
    LOG_TRACE(kCategory, "Shutdown CHA Module.");
    m_admin.Shutdown();
    LOG_TRACE(kCategory, "Shutdown Admin Module.");
    return true;
}

void ModuleManager::SetUIQueues(CAppBusQueue* toUI, CAppBusQueue* fromUI)
{
    m_toUI = toUI;
    m_fromUI = fromUI;
}

void ModuleManager::SetStallDeviceQueues(CAppBusQueue* toStallDevice, CAppBusQueue* fromStallDevice)
{
    m_toStallDevice = toStallDevice;
    m_fromStallDevice = fromStallDevice;
    if (m_fromStallDevice) {
        // A push by the stall device wakes the worker. The UI and software queues get no wake from
        // this class's setters.
        m_fromStallDevice->SetTakerWake(m_worker.GetWake());
    }
}

void ModuleManager::SetSoftwareManagerQueues(CAppBusQueue* toSoftware, CAppBusQueue* fromSoftware)
{
    m_toSoftware = toSoftware;
    m_fromSoftware = fromSoftware;
}

void ModuleManager::ConnectModules()
{
    for (CBaseModule* module : { static_cast<CBaseModule*>(&m_retail), static_cast<CBaseModule*>(&m_carhopAssist),
                                 static_cast<CBaseModule*>(&m_admin) }) {
        module->SetUIQueue(m_toUI);
        module->SetStallDeviceQueue(m_toStallDevice);
        module->StartModule();
    }
}

void ModuleManager::ThreadStep()
{
    if (!m_adminActivated) {
        // The admin module owns the screen before the stall device has booted anything (boot and set-up screens).
        m_adminActivated = true;
        // Requested before the Tick below, so the admin module can see the request in this same
        // step.
        m_admin.RequestBoot();
        // Activated directly, since SwitchModule refuses a module that is not running yet.
        m_admin.Activate();
        m_activeModule = kAdminModule;
    }
    Tick();
    ++m_stepCount;
}

void ModuleManager::WakePass()
{
    if (m_mode != ComponentMode::Run || !m_adminActivated) {
        Pass();
        return;
    }
    // In the run mode a packet on a queue that wakes the manager (a card sale's among them, see CPaymentModule)
    // is passed on at once, the periodic step keeping its period.
    ThreadStep();
}

void ModuleManager::Pass()
{
    // Taken before the step, so that comparing it with the mark afterwards shows whether the step
    // moved anything on.
    const uint64_t before = ProgressMark();
    ThreadStep();
    // A boot or shutdown that has just moved on may have work for the next step already.
    m_worker.StepAgainIf(ProgressMark() != before && m_mode != ComponentMode::Run);
}

uint64_t ModuleManager::ProgressMark() const
{
    uint64_t mark = static_cast<uint64_t>(m_mode) | (m_bootRequested ? 4u : 0u) | (m_shutdownRequested ? 8u : 0u);
    for (const CBaseModule* module :
         { static_cast<const CBaseModule*>(&m_retail), static_cast<const CBaseModule*>(&m_carhopAssist),
           static_cast<const CBaseModule*>(&m_admin) }) {
        // Each turn shifts the earlier marks up by 16 bits, which leaves the manager in the top
        // 16, then retail, carhop assist and admin at the bottom. A boot request on the manager
        // alone thus adds 4 << 48. A module mark wider than 16 bits is mixed by xor into the
        // fields above it, so the result is good only for comparing with another mark.
        mark = (mark << 16) ^ module->ProgressMark();
    }
    return mark;
}

void ModuleManager::Tick()
{
    switch (m_mode) {
    case ComponentMode::Idle:
        TickModules();
        DrainStallDevice();
        DrainUI();
        // The drain above may just have set this, so a boot packet starts the boot in the step
        // that reads it. The modules see their requests at the next tick.
        if (m_bootRequested) {
            m_bootRequested = false;
            // The admin module is not asked here, as ThreadStep has already requested its boot.
            m_retail.RequestBoot();
            m_carhopAssist.RequestBoot();
            LOG_INFO(kCategory, "**** Boot started.");
            SetMode(ComponentMode::Boot);
        }
        break;
    case ComponentMode::Boot:
        // The manager drains none of its queues in this mode; packets that come during the boot
        // are left for the Run mode.
        TickModules();
        if (m_retail.IsRunning() && m_carhopAssist.IsRunning() && m_admin.IsRunning()) {
            SendToStallDevice("/boot");
            LOG_INFO(kCategory, "**** Boot complete.");
            SetMode(ComponentMode::Run);
        }
        break;
    case ComponentMode::Run:
        // Drained before the modules tick, so they act on this step's packets and link news
        // without waiting for another period.
        DrainUI();
        DrainStallDevice();
        DrainSoftwareManager();
        TickModules();
        // Checked after TickModules, so the modules finish this step as running ones and meet the
        // shutdown request at their next tick.
        if (m_shutdownRequested) {
            m_shutdownRequested = false;
            m_retail.RequestShutdown();
            m_carhopAssist.RequestShutdown();
            LOG_INFO(kCategory, "**** Shutdown started.");
            SetMode(ComponentMode::Shutdown);
        }
        break;
    case ComponentMode::Shutdown:
        TickModules();
        // The admin module got no shutdown request, so waiting for it to become idle here could
        // hold the manager in Shutdown.
        if (m_retail.IsIdle() && m_carhopAssist.IsIdle()) {
            SendToStallDevice("/shutdown");
            LOG_INFO(kCategory, "**** Shutdown complete.");
            SetMode(ComponentMode::Idle);
        }
        break;
    }
}

void ModuleManager::TickModules()
{
    m_retail.Tick();
    m_carhopAssist.Tick();
    m_admin.Tick();
    // The proposal stays pending until all three modules agree in the same step. Until then they
    // are asked again on each step, and the software manager hears nothing.
    if (!m_upgradeProposed) {
        return;
    }
    // All three are asked every time, whatever the first ones answer.
    const bool retail = m_retail.CanUpgrade();
    const bool carhop = m_carhopAssist.CanUpgrade();
    const bool admin = m_admin.CanUpgrade();
    if (retail && carhop && admin) {
        LOG_INFO(kCategory, "All clear for an upgrade");
        auto packet = MakePacket("POST", "/propose/upgrade", "RESP");
        packet->SetSucceeded();
        PostPacket(m_toSoftware, std::move(packet), kCategory);
        m_upgradeProposed = false;
    }
}

void ModuleManager::SetMode(ComponentMode mode)
{
    LOG_TRACE(kCategory, "Transitioning modes %s -> %s", ModeName(m_mode), ModeName(mode));
    m_mode = mode;
}

CBaseModule* ModuleManager::FindModule(const std::string& name)
{
    if (name == kRetailModule) {
        return &m_retail;
    }
    if (name == kCarhopAssistModule) {
        return &m_carhopAssist;
    }
    if (name == kAdminModule) {
        return &m_admin;
    }
    return nullptr;
}

// A switch needs a known, running target and the consent of the active module. If either is
// missing nothing changes and the request is not kept, so the sender has to ask again.
void ModuleManager::SwitchModule(const std::string& name)
{
    CBaseModule* current = FindModule(m_activeModule);
    CBaseModule* next = FindModule(name);
    if (!next || !next->IsRunning()) {
        return;
    }
    if (current) {
        if (current == next) {
            LOG_DEBUG(kCategory, "%s Already active", m_activeModule.c_str());
            return;
        }
        LOG_DEBUG(kCategory, "Proposing to set INACTIVE %s", m_activeModule.c_str());
        if (!current->ProposeInactive()) {
            LOG_DEBUG(kCategory, "Proposal to set INACTIVE %s DENIED", m_activeModule.c_str());
            return;
        }
        LOG_DEBUG(kCategory, "Setting %s INACTIVE", m_activeModule.c_str());
        // The old module is deactivated before the new one is activated, so the two are not active
        // at the same time.
        current->Deactivate();
    }
    LOG_DEBUG(kCategory, "Setting %s ACTIVE", name.c_str());
    next->Activate();
    m_activeModule = name;
}

void ModuleManager::DrainQueue(CAppBusQueue* queue, const char* sender, PacketHandler handle)
{
    if (!queue) {
        return;
    }
    // Ends when Pop returns no packet. Ownership moves to the handler, so the packet is logged
    // before the call.
    while (std::unique_ptr<CAppBusPacket> packet = queue->Pop()) {
        LOG_TRACE(kCategory, "Received pkt from %s for: %s %s", sender, packet->GetVerb().c_str(),
                  packet->GetResource().c_str());
        (this->*handle)(std::move(packet));
    }
}

void ModuleManager::DrainStallDevice()
{
    DrainQueue(m_fromStallDevice, "stall device", &ModuleManager::HandleStallDevicePacket);
}

void ModuleManager::DrainUI()
{
    DrainQueue(m_fromUI, "ui mgr", &ModuleManager::HandleUIPacket);
}

void ModuleManager::DrainSoftwareManager()
{
    DrainQueue(m_fromSoftware, "software mgr", &ModuleManager::HandleSoftwareManagerPacket);
}

void ModuleManager::HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    using Slot = CAppBusPacket::PayloadIndex;
    if (packet->Matches("POST", "/boot")) {
        m_bootRequested = true;
    } else if (packet->Matches("POST", "/shutdown")) {
        // Consumed only in Run. Read in Idle, the flag survives the boot and turns the first Run
        // step into the start of a shutdown.
        m_shutdownRequested = true;
    } else if (packet->Matches("POST", "/reload/config")) {
        m_retail.ReloadConfig();
        m_carhopAssist.ReloadConfig();
        m_admin.ReloadConfig();
        // The modules have reloaded by now; the same packet then goes on to the UI, which takes it
        // over.
        PostPacket(m_toUI, std::move(packet), kCategory);
    } else if (packet->Matches("POST", "/stall/online")) {
        m_retail.SetStallOnline();
        m_carhopAssist.SetStallOnline();
        m_admin.SetStallOnline();
    } else if (packet->Matches("POST", "/stall/local")) {
        m_retail.SetStallLocal();
        m_carhopAssist.SetStallLocal();
        m_admin.SetStallLocal();
    } else if (packet->Matches("POST", "/activate/retail")) {
        SwitchModule(kRetailModule);
    } else if (packet->Matches("POST", "/activate/admin")) {
        SwitchModule(kAdminModule);
    } else if (packet->Matches("ACTIVATE", "/module")) {
        // A name that matches no module changes nothing, because SwitchModule returns when it
        // finds no target.
        SwitchModule(PayloadText(*packet, Slot::First));
    } else {
        LOG_WARNING(kCategory, "Received unhandled pkt from stall device: %s %s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

void ModuleManager::HandleUIPacket(std::unique_ptr<CAppBusPacket> packet)
{
    // The UI writes the first hop as "Module Mgr" or "ModuleMgr"; whatever it is, it is ours.
    packet->PopDestination();
    // Nothing is left after the first hop, so the packet is meant for the manager itself, which
    // acts on the module switch and drops the rest.
    if (packet->IsDestination("")) {
        if (packet->Matches("ACTIVATE", "/module")) {
            SwitchModule(PayloadText(*packet, CAppBusPacket::PayloadIndex::First));
        }
        return;
    }
    const std::string target = packet->GetDestination();
    // After the pop, the next hop names the module. It is still the packet's destination when the
    // module receives it.
    if (CBaseModule* module = FindModule(target)) {
        module->HandlePacket(std::move(packet));
        return;
    }
    LOG_DEBUG(kCategory, "Dropped UI pkt %s %s for unknown module %s", packet->GetVerb().c_str(),
              packet->GetResource().c_str(), target.c_str());
}

void ModuleManager::HandleSoftwareManagerPacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/propose/upgrade")) {
        LOG_INFO(kCategory, "A new update has been proposed");
        // TickModules runs after this drain, so the modules can already be asked in the same step.
        m_upgradeProposed = true;
    } else {
        LOG_WARNING(kCategory, "Unhandled pkt from software mgr for %s %s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

void ModuleManager::SendToStallDevice(const char* resource)
{
    // The resource is the one the stall device asked with; "RESP" marks the packet as the answer.
    PostPacket(m_toStallDevice, MakePacket("POST", resource, "RESP"), kCategory);
}
