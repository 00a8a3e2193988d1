#pragma once

#include "utilities/FileSystem.h"
#include "utilities/TString.h"
#include "utilities/app_bus/AppBusNode.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBaseUIMode;
class CLKBaseItem;
class CLKWnd;

// The one UI object of the stall: owns the UI modes and keeps one of them current, takes the bus packets for the
// UI off the modules-to-UI queue (its own ones handled here, the others handed to the mode they name), shows the
// boot screen or the main layer under the host window's root item, and runs the UI timers. Main thread only.
class CUIManager {
public:
    // Called on the timer's target with no arguments; the callable holds the target.
    using TimerCallback = std::function<void()>;

    struct Timer {
        std::string name;
        int id = 0;
        float interval = 0;
        float elapsed = 0;
        TimerCallback callback;
    };

    // Builds the three modes that SetHost registers; tests and later screens replace it.
    using ModeFactory = std::function<std::unique_ptr<CBaseUIMode>(const std::string& name)>;

    CUIManager();
    virtual ~CUIManager();
    CUIManager(const CUIManager&) = delete;
    CUIManager& operator=(const CUIManager&) = delete;

    // Safe from any thread: the payment drivers ask it from the module manager's.
    virtual bool IsCurrentMode(const std::string& name) const;

    // The framework's and the stall's common packages, from "LKResources" in the program's folder.
    void Init(const std::string& programFolder = GetModuleDirectory());
    void LoadPackages(const std::string& programFolder = GetModuleDirectory());
    void SetInQueue(CAppBusQueue* queue) { m_inQueue = queue; }
    void SetOutQueue(CAppBusQueue* queue) { m_outQueue = queue; }
    // The root item, the boot screen and the three modes; no mode is current afterwards.
    void SetHost(CLKWnd* window);
    void SetModeFactory(ModeFactory factory) { m_modeFactory = std::move(factory); }

    void AddMode(const std::string& name, std::unique_ptr<CBaseUIMode> mode);
    CBaseUIMode* FindMode(const std::string& name) const;
    CBaseUIMode* GetMode(const std::string& name) const { return FindMode(name); }
    CBaseUIMode* GetCurrentMode() const { return m_currentMode; }
    void ActivateMode(const std::string& name);
    void DeactivateMode();

    // Once per frame: bus packets, the current mode's tick, the timers.
    void Update(float dt);
    void ProcessPackets();
    void TickMode();
    void SendPacket(std::unique_ptr<CAppBusPacket> packet);

    // A dotted path below the root item.
    CLKBaseItem* FindItem(const CTString& path) const;
    CLKBaseItem* GetRootItem() const { return m_rootItem; }
    CLKBaseItem* GetBootLayer() const { return m_bootLayer; }
    CLKBaseItem* GetMainLayer() const { return m_mainLayer; }
    CLKWnd* GetHost() const { return m_window; }

    void ShowBootScreen();
    void HideBootScreen();
    void ShowMainLayer();
    void HideMainLayer();
    bool IsMainShown() const { return m_mainShown; }
    void SetMainShown(bool shown) { m_mainShown = shown; }

    void CreateFrameRateOverlay(bool show);
    void SetFrameRateText(const CTString& text);
    CLKBaseItem* GetFrameRateOverlay() const { return m_frameRateOverlay; }
    void SetOrientation(int orientation);
    void SetWindowTitle(const std::string& text);

    // Ids count from 1 for the life of the manager and are never reused.
    int StartTimer(const std::string& name, float intervalSeconds, TimerCallback callback);
    void KillTimer(const std::string& name, int id);
    void TickTimers(float dt);
    // Held timers do not advance (the test hook's; a test looks at what they would end).
    void HoldTimers(bool held) { m_timersHeld = held; }
    // While held, no screen's time runs out: the experience keeps a timed screen past its time (the test hook's).
    void HoldScreenTimes(bool held) { m_screenTimesHeld = held; }
    bool ScreenTimesHeld() const { return m_screenTimesHeld; }
    void ClearTimers();
    int GetTimerCount() const { return static_cast<int>(m_timers.size()); }

    void ShutdownModes();
    void DestroyModes();
    // UI teardown: modes, timers, layers, packages.
    void Shutdown();

private:
    void DispatchPacket(std::unique_ptr<CAppBusPacket> packet);
    void RouteToMode(std::unique_ptr<CAppBusPacket> packet);
    void HandleSystemPacket(std::unique_ptr<CAppBusPacket> packet);
    void AddBootMessage(const CAppBusPacket& packet);
    void ShowBootAgain(bool shutdownModes);
    void ReturnShutdownToAdmin(std::unique_ptr<CAppBusPacket> packet);
    void SwitchMode(const CAppBusPacket& packet);
    void ReloadConfig();
    CLKBaseItem* CreateFilledItem(const CTString& type);

    CLKWnd* m_window = nullptr;
    CAppBusQueue* m_outQueue = nullptr;
    CAppBusQueue* m_inQueue = nullptr;
    // Iterated in name order: "Admin", "Carhop", "Retail".
    std::map<std::string, std::unique_ptr<CBaseUIMode>> m_modes;
    void SetCurrentMode(CBaseUIMode* mode);

    CBaseUIMode* m_currentMode = nullptr;
    // The current mode's name, for questions from other threads.
    mutable std::mutex m_currentNameLock;
    std::string m_currentModeName;
    bool m_mainShown = false;
    CLKBaseItem* m_frameRateOverlay = nullptr;
    CLKBaseItem* m_frameRateText = nullptr;
    CLKBaseItem* m_rootItem = nullptr;
    CLKBaseItem* m_bootLayer = nullptr;
    CLKBaseItem* m_mainLayer = nullptr;
    std::vector<std::unique_ptr<Timer>> m_timers;
    int m_nextTimerId = 1;
    bool m_timersHeld = false;
    bool m_screenTimesHeld = false;
    ModeFactory m_modeFactory;
};

// The process-wide UI manager; null while the stall runs without a UI.
extern CUIManager* g_pUIManager;

// `Experience`.`TippingEnabled` while the retail mode is current.
bool IsTippingEnabled();
