/*
 * Runs the stall's UI from one Update per frame: waiting packets are handled first, then the
 * current mode ticks, then the timers run. A packet with no hop left changes the screen, the modes
 * or the window here; one that still names a mode is handed on. The screen alternates between a
 * boot layer and a main layer, both made from the loaded packages, hung under the window's root
 * item and deleted here. Init and SetOutQueue have to come before SetHost, which makes items from
 * the packages and hands the queue to the modes. Shutdown takes everything down in the reverse
 * direction, packages last.
 */
#include "stall/ui/UIManager.h"

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/BusPost.h"
#include "stall/ui/stall_common/StallCommonControllers.h"
#include "stall/ui/admin/AdminUIMode.h"
#include "stall/ui/modes/BaseUIMode.h"
#include "stall/ui/carhop/CarhopUIMode.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "stall/ui/stall_common/StallCommonPackage.h"
#include "stall/utility/EnvironmentUtil.h"
#include "utilities/FileSystem.h"
#include "utilities/Path.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>

// CStallUI::Create sets it before Init, and CStallUI::Release shuts the manager down, deletes it
// and sets this back to null.
CUIManager* g_pUIManager = nullptr;

namespace {

constexpr const char* kUIManagerCategory = "UI MANAGER";
constexpr const char* kRootId = "HostId";
// A layer is removed by the id it was added under, so the show and hide methods must share these.
constexpr const char* kBootId = "BootId";
constexpr const char* kMainId = "MainId";
constexpr const char* kOverlayId = "__FPSOverlay";

// A name without its mode yet gets one that only does what the base does.
std::unique_ptr<CBaseUIMode> MakePlaceholderMode(const std::string& name)
{
    if (name == "Admin") {
        return std::make_unique<CAdminUIMode>();
    }
    if (name == "Carhop") {
        return std::make_unique<CCarhopAssistUIMode>();
    }
    if (name == "Retail") {
        return std::make_unique<CRetailUIMode>();
    }
    return std::make_unique<CBaseUIMode>();
}

}  // namespace

// SetHost calls the factory, so a replacement has to be set before that.
CUIManager::CUIManager()
    : m_modeFactory(&MakePlaceholderMode)
{}

// Defined here because the header only declares CBaseUIMode and the map's unique_ptrs need the
// full type to delete. The layers are plain pointers that this does not free; Shutdown does, and
// runs first.
CUIManager::~CUIManager() = default;

bool CUIManager::IsCurrentMode(const std::string& name) const
{
    // The same lock as in SetCurrentMode, so another thread sees the pointer and the name change
    // together. The null check makes an empty name answer false while no mode is current.
    std::lock_guard<std::mutex> lock(m_currentNameLock);
    return m_currentMode != nullptr && m_currentModeName == name;
}

// The one place that writes the current mode and its name. The main thread is the only writer, so
// its own reads of m_currentMode elsewhere go without the lock.
void CUIManager::SetCurrentMode(CBaseUIMode* mode)
{
    std::lock_guard<std::mutex> lock(m_currentNameLock);
    m_currentMode = mode;
    m_currentModeName = mode ? mode->GetName() : std::string();
}

void CUIManager::Init(const std::string& programFolder) { LoadPackages(programFolder); }

void CUIManager::LoadPackages(const std::string& programFolder)
{
    CLKPackageManager& packages = GetPackageManager();
    packages.LoadPackage("Core", new CLKCorePackage());
    packages.PushPackage("Core");
    auto* common = new CStallCommonPackage();
    // The root folder is set before the package is handed to LoadPackage, so it is known by the
    // time of loading.
    common->SetRootFolder((CPath(programFolder) + "LKResources" + "StallCommon").ToString());
    packages.LoadPackage("StallCommon", common);
    packages.PushPackage("StallCommon");
}

void CUIManager::SetHost(CLKWnd* window)
{
    // The window is used at once and must not be null. The modes are registered after the root
    // item and the boot screen exist; the first "/ui/mode" packet makes one current.
    m_window = window;
    m_window->CreateRootItem(kRootId, "Item");
    m_rootItem = m_window->GetItemGraph().FindChild(kRootId);
    ShowBootScreen();
    for (const char* name : { "Retail", "Carhop", "Admin" }) {
        AddMode(name, m_modeFactory(name));
    }
}

void CUIManager::AddMode(const std::string& name, std::unique_ptr<CBaseUIMode> mode)
{
    // Taken before the move, which leaves the parameter empty.
    CBaseUIMode* added = mode.get();
    m_modes[name] = std::move(mode);
    added->SetOutQueue(m_outQueue);
    added->Register(this, m_window, name);
}

CBaseUIMode* CUIManager::FindMode(const std::string& name) const
{
    const auto found = m_modes.find(name);
    return found == m_modes.end() ? nullptr : found->second.get();
}

void CUIManager::ActivateMode(const std::string& name)
{
    // Set before Activate, so IsCurrentMode already answers true for the mode while it activates.
    // An unknown name leaves no mode current. The former mode is not deactivated here; SwitchMode
    // does that first.
    SetCurrentMode(FindMode(name));
    if (m_currentMode) {
        m_currentMode->Activate();
    }
}

void CUIManager::DeactivateMode()
{
    if (m_currentMode) {
        // The mode is still the current one while it deactivates. With no current mode the call
        // does nothing.
        m_currentMode->Deactivate();
        SetCurrentMode(nullptr);
    }
}

void CUIManager::Update(float dt)
{
    // Packets go first so that a mode switched to in this frame also gets its tick in this frame.
    ProcessPackets();
    TickMode();
    TickTimers(dt);
}

void CUIManager::ProcessPackets()
{
    if (!m_inQueue) {
        return;
    }
    // Runs until the queue gives null, so a packet queued while another is being handled is still
    // taken in this pass.
    while (std::unique_ptr<CAppBusPacket> packet = m_inQueue->Pop()) {
        DispatchPacket(std::move(packet));
    }
}

void CUIManager::TickMode()
{
    if (m_currentMode) {
        m_currentMode->Tick();
    }
}

void CUIManager::SendPacket(std::unique_ptr<CAppBusPacket> packet)
{
    PostPacket(m_outQueue, std::move(packet), kUIManagerCategory);
}

CLKBaseItem* CUIManager::FindItem(const CTString& path) const
{
    return m_rootItem ? m_rootItem->FindItem(path) : nullptr;
}

void CUIManager::DispatchPacket(std::unique_ptr<CAppBusPacket> packet)
{
    // Drops the hop that led here. If nothing is left the packet is for the manager itself; if
    // "Retail" is left it goes to that mode.
    packet->PopDestination();
    if (packet->GetTo().empty()) {
        HandleSystemPacket(std::move(packet));
    } else {
        RouteToMode(std::move(packet));
    }
}

void CUIManager::RouteToMode(std::unique_ptr<CAppBusPacket> packet)
{
    // The mode's own hop stays in place for the mode; it gets the packet whether it is current or not.
    const std::string name = packet->GetDestination();
    CBaseUIMode* mode = FindMode(name);
    if (!mode) {
        // The packet is destroyed on return, and its sender gets no answer.
        LOG_WARNING(kUIManagerCategory, "Ignoring module pkt for unregistered UI mode: \"%s\"", name.c_str());
        return;
    }
    mode->HandlePacket(std::move(packet));
}

// A packet that matches none of the branches is dropped without a log line.
void CUIManager::HandleSystemPacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/boot/message") || packet->Matches("POST", "/shutdown/message")) {
        AddBootMessage(*packet);
    } else if (packet->Matches("SHOW", "/boot")) {
        ShowBootAgain(false);
    } else if (packet->Matches("SHOW", "/shutdown")) {
        // The modes are shut down and the boot screen is back before the packet is returned. It is
        // returned even when the boot screen was already up and ShowBootAgain had nothing to do.
        ShowBootAgain(true);
        ReturnShutdownToAdmin(std::move(packet));
    } else if (packet->Matches("PUT", "/ui/mode")) {
        // The first mode request after a boot screen swaps the layers; later ones find the main
        // layer shown and just switch modes. The layer is made first so that it is there when the
        // mode activates.
        if (!m_mainShown) {
            HideBootScreen();
            ShowMainLayer();
            m_mainShown = true;
        }
        SwitchMode(*packet);
    } else if (packet->Matches("POST", "/reload/config")) {
        ReloadConfig();
    } else if (packet->Matches("POST", "/set/orientation")) {
        const int* orientation = packet->GetPayload<int>(CAppBusPacket::PayloadIndex::First);
        if (orientation) {
            SetOrientation(*orientation);
        }
    } else if (packet->Matches("SHAKE", "/ui")) {
        if (m_window) {
            m_window->Shake();
        }
    }
}

void CUIManager::AddBootMessage(const CAppBusPacket& packet)
{
    // With the boot screen hidden m_bootLayer is null, both casts yield null and the message is
    // dropped.
    auto* boot = dynamic_cast<Core::CLKItem*>(m_bootLayer);
    auto* controller = boot ? dynamic_cast<StallCommon::CStallBootScreenController*>(boot->GetController()) : nullptr;
    if (controller) {
        controller->AddMessage(PayloadText(packet, CAppBusPacket::PayloadIndex::First));
    }
}

void CUIManager::ShowBootAgain(bool shutdownModes)
{
    // The boot screen is already up, so it keeps its messages, and the modes are not shut down
    // either. Otherwise the current mode is deactivated before the layer under it is deleted, and
    // clearing m_mainShown at the end lets the next "/ui/mode" packet build a new main layer.
    if (!m_mainShown) {
        return;
    }
    DeactivateMode();
    if (shutdownModes) {
        ShutdownModes();
    }
    HideMainLayer();
    ShowBootScreen();
    m_mainShown = false;
}

void CUIManager::ReturnShutdownToAdmin(std::unique_ptr<CAppBusPacket> packet)
{
    // The received packet is readdressed and sent back with its contents, not answered with a new
    // one.
    packet->SetDestination("AdminModule");
    packet->PushDestination("Module Mgr");
    packet->SetSource("Admin Mode");
    SendPacket(std::move(packet));
}

void CUIManager::SwitchMode(const CAppBusPacket& packet)
{
    // Naming the mode that is already current deactivates and activates it again. An unknown name
    // ends with no current mode.
    DeactivateMode();
    ActivateMode(PayloadText(packet, CAppBusPacket::PayloadIndex::First));
}

void CUIManager::ReloadConfig()
{
    for (auto& [name, mode] : m_modes) {
        mode->ReloadConfig();
    }
}

// The caller takes over the item, and gets null when no item of the type could be made. An item
// that is not a Core::CLKItem is returned without the fill anchors.
CLKBaseItem* CUIManager::CreateFilledItem(const CTString& type)
{
    CLKBaseItem* item = GetPackageManager().CreateItem(type);
    if (!item) {
        return nullptr;
    }
    item->Initialize();
    if (auto* laidOut = dynamic_cast<Core::CLKItem*>(item)) {
        laidOut->SetAnchors(LKAnchors::Fill);
    }
    item->SetVisible(true);
    return item;
}

void CUIManager::ShowBootScreen()
{
    // Overwrites the pointer, so an earlier boot layer must be gone by now; ShowBootAgain ensures
    // this by returning early while the boot screen is up.
    m_bootLayer = CreateFilledItem("StallBootScreen");
    if (m_bootLayer && m_rootItem) {
        m_rootItem->AddChild(kBootId, m_bootLayer);
    }
}

void CUIManager::HideBootScreen()
{
    // Taken out of the root item before the delete, or the root would keep a pointer to a dead
    // child.
    if (m_rootItem) {
        m_rootItem->RemoveChildById(kBootId);
    }
    delete m_bootLayer;
    m_bootLayer = nullptr;
}

void CUIManager::ShowMainLayer()
{
    m_mainLayer = CreateFilledItem("Main");
    if (!m_mainLayer) {
        return;
    }
    if (m_rootItem) {
        m_rootItem->AddChild(kMainId, m_mainLayer);
    }
    // The overlay may be made before or after the main layer; whichever comes second joins them,
    // here or at the end of CreateFrameRateOverlay.
    if (m_frameRateOverlay) {
        m_mainLayer->AddChild(kOverlayId, m_frameRateOverlay);
    }
}

void CUIManager::HideMainLayer()
{
    // The overlay outlives the layer it sits on.
    if (m_frameRateOverlay && m_mainLayer) {
        m_mainLayer->RemoveChildById(kOverlayId);
    }
    if (m_rootItem) {
        m_rootItem->RemoveChildById(kMainId);
    }
    delete m_mainLayer;
    m_mainLayer = nullptr;
}

void CUIManager::CreateFrameRateOverlay(bool show)
{
    if (!show) {
        return;
    }
    CLKPackageManager& packages = GetPackageManager();
    m_frameRateOverlay = packages.CreateItem("Layer");
    if (!m_frameRateOverlay) {
        return;
    }
    m_frameRateOverlay->Initialize();
    if (auto* overlay = dynamic_cast<Core::CLKItem*>(m_frameRateOverlay)) {
        overlay->SetAnchors(static_cast<LKAnchors::Value>(LKAnchors::Left | LKAnchors::Top));
    }
    m_frameRateOverlay->SetSize(LKPoint(100, 20));
    if (CLKBaseItem* background = CreateFilledItem("Rectangle")) {
        // Colours are passed as signed integers: -65536 has the bits 0xFFFF0000, and the text's -1
        // has 0xFFFFFFFF.
        background->SetProperty("color", -65536);
        m_frameRateOverlay->AddChild("background", background);
    }
    m_frameRateText = CreateFilledItem("Text");
    if (m_frameRateText) {
        m_frameRateText->SetProperty("color", -1);
        m_frameRateText->SetProperty("text", CTString("FPS --.-"));
        m_frameRateOverlay->AddChild("fps", m_frameRateText);
    }
    if (m_mainLayer) {
        m_mainLayer->AddChild(kOverlayId, m_frameRateOverlay);
    }
}

void CUIManager::SetFrameRateText(const CTString& text)
{
    // Null when the overlay was not asked for, which makes the call do nothing.
    if (m_frameRateText) {
        m_frameRateText->SetProperty("text", text);
    }
}

void CUIManager::SetOrientation(int orientation)
{
    // Remembered before fullscreen is switched off for the turn, and put back at the end whether
    // the turn succeeded or not. For orientation 1 in a fullscreen window: fullscreen off,
    // landscape off, display turned, fullscreen on. A value outside 0 to 3 leaves the window's
    // landscape setting alone but is still passed to the display.
    const bool fullscreen = m_window && m_window->IsFullscreen();
    if (m_window) {
        m_window->SetFullscreen(false);
        if (orientation == 0 || orientation == 2) {
            m_window->SetLandscape(true);
        } else if (orientation == 1 || orientation == 3) {
            m_window->SetLandscape(false);
        }
    }
    const int result = SetDisplayOrientation(orientation);
    if (result != 0) {
        LOG_ERROR(kUIManagerCategory, "Failed to change screen orientation to %d (error %d)", orientation, result);
    } else {
        LOG_INFO(kUIManagerCategory, "Successfully changed screen orientation to %d", orientation);
    }
    if (m_window) {
        m_window->SetFullscreen(fullscreen);
    }
}

void CUIManager::SetWindowTitle(const std::string& text)
{
    if (m_window) {
        m_window->SetTitle(text);
    }
}

int CUIManager::StartTimer(const std::string& name, float intervalSeconds, TimerCallback callback)
{
    const int id = m_nextTimerId++;
    LOG_TRACE(kUIManagerCategory, "StartTimer: %s(%d) %.2fs (%d running timers)", name.c_str(), id,
              static_cast<double>(intervalSeconds), static_cast<int>(m_timers.size()));
    auto timer = std::make_unique<Timer>();
    timer->name = name;
    timer->id = id;
    timer->interval = intervalSeconds;
    timer->callback = std::move(callback);
    // Appending keeps the list sorted by id, which the search in TickTimers depends on. The timer
    // repeats until it is killed or cleared.
    m_timers.push_back(std::move(timer));
    return id;
}

void CUIManager::KillTimer(const std::string& name, int id)
{
    LOG_TRACE(kUIManagerCategory, "KillTimer: %s(%d)", name.c_str(), id);
    for (auto timer = m_timers.begin(); timer != m_timers.end(); ++timer) {
        if ((*timer)->id != id) {
            continue;
        }
        // The id alone decides: a wrong name is logged and the timer is killed all the same. An
        // unknown id does nothing.
        if ((*timer)->name != name) {
            LOG_WARNING(kUIManagerCategory,
                        "KillTimer: Destroying timer %d that has instance id '%s' which does not match requested "
                        "instance '%s'",
                        id, (*timer)->name.c_str(), name.c_str());
        }
        m_timers.erase(timer);
        return;
    }
}

void CUIManager::TickTimers(float dt)
{
    // A callback may start and kill timers, its own and others included, so the pass goes by id rather than by
    // place: ids only grow and the list keeps the order they were started in, so the next timer to tick is the
    // first one past the last id ticked, wherever kills have moved it. Timers started by a callback come after
    // and tick in the same pass. The record is not touched once its callback has run.
    if (m_timersHeld) {
        return;
    }
    // Ids start at 1, so 0 comes before the first timer.
    int lastTicked = 0;
    for (;;) {
        // A binary search for the first id above the last one ticked. With timers 1, 2 and 3, if
        // the callback of 1 kills 2, the next search finds 3, although it has moved up a place.
        const auto next = std::partition_point(m_timers.begin(), m_timers.end(),
                                               [lastTicked](const auto& timer) { return timer->id <= lastTicked; });
        if (next == m_timers.end()) {
            return;
        }
        Timer& timer = **next;
        lastTicked = timer.id;
        timer.elapsed += dt;
        // A timer fires at most once in a pass, however late. With an interval of 1.0 and 1.2
        // elapsed it restarts at -0.2 and is due after another 1.2 seconds.
        if (timer.elapsed >= timer.interval) {
            // The overshoot is carried as a deficit: the next period is that much longer.
            timer.elapsed = timer.interval - timer.elapsed;
            // A copy, because a callback that kills its own timer destroys the record and the
            // function stored in it while still running.
            const TimerCallback callback = timer.callback;
            if (callback) {
                callback();
            }
        }
    }
}

void CUIManager::ClearTimers() { m_timers.clear(); }

// The modes stay registered and can be activated again; DestroyModes is what removes them.
void CUIManager::ShutdownModes()
{
    for (auto& [name, mode] : m_modes) {
        mode->Shutdown();
    }
}

void CUIManager::DestroyModes()
{
    // Cleared first, so that neither this pointer nor a question from another thread refers to a
    // mode being destroyed.
    SetCurrentMode(nullptr);
    for (auto& [name, mode] : m_modes) {
        mode->Unload();
        // Destroyed one by one in name order. While "Carhop" unloads, FindMode("Admin") already
        // gives null.
        mode.reset();
    }
    m_modes.clear();
}

void CUIManager::Shutdown()
{
    // Must run while the window still exists, since the root item is used below. Modes and timers
    // go first, so no callback is left to reach the layers deleted afterwards.
    DestroyModes();
    ClearTimers();
    // Deleted here only when no main layer exists to hold it.
    if (m_frameRateOverlay && !m_mainLayer) {
        delete m_frameRateOverlay;
    }
    m_frameRateOverlay = nullptr;
    m_frameRateText = nullptr;
    if (m_rootItem) {
        // The root lets go of the layers before they are deleted.
        m_rootItem->DetachAllChildren();
    }
    delete m_bootLayer;
    m_bootLayer = nullptr;
    delete m_mainLayer;
    m_mainLayer = nullptr;
    // Last, because the layers were made from these packages.
    GetPackageManager().UnloadAll();
}

bool IsTippingEnabled()
{
    // False without a configuration or a UI. The setting is read first, so the mode's lock is not
    // taken while tipping is off.
    return g_pConfiguration && g_pConfiguration->GetBool("Experience", "TippingEnabled") && g_pUIManager &&
           g_pUIManager->IsCurrentMode("Retail");
}
