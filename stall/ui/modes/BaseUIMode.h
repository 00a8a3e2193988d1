#pragma once

#include "utilities/app_bus/AppBusNode.h"

#include <memory>
#include <string>

class CLKWnd;
class CUIManager;

// The screen side of one module. The UI manager creates, registers, drives and deletes every mode on the main
// thread; the base holds what each mode needs to reach the rest of the system and does nothing in its steps.
class CBaseUIMode {
public:
    CBaseUIMode() = default;
    virtual ~CBaseUIMode() = default;
    CBaseUIMode(const CBaseUIMode&) = delete;
    CBaseUIMode& operator=(const CBaseUIMode&) = delete;

    // POST "/reload/config", on every registered mode.
    virtual void ReloadConfig() {}
    // Once, from Register.
    virtual void Load() {}
    virtual void Activate() {}
    virtual void Deactivate() {}
    // At UI teardown, just before the mode is deleted.
    virtual void Unload() {}
    // SHOW "/shutdown", on every registered mode.
    virtual void Shutdown() {}
    // Once per frame, on the current mode only.
    virtual void Tick() {}
    // A bus packet routed to this mode, its own hop still first in To; the mode owns it from the call on.
    virtual void HandlePacket(std::unique_ptr<CAppBusPacket> packet);

    // Stores the owner, the host window and the name, then Load.
    void Register(CUIManager* manager, CLKWnd* window, const std::string& name);
    void SetOutQueue(CAppBusQueue* queue) { m_outQueue = queue; }
    // Onto the UI-to-modules queue; with no queue, or a full one, the packet is logged and deleted.
    void SendPacket(std::unique_ptr<CAppBusPacket> packet);
    std::string GetName() const { return m_name; }
    // Whether the owner's current mode is this one.
    bool IsActive() const;

protected:
    CUIManager* GetManager() const { return m_manager; }
    CLKWnd* GetWindow() const { return m_window; }

private:
    CUIManager* m_manager = nullptr;
    CLKWnd* m_window = nullptr;
    std::string m_name;
    CAppBusQueue* m_outQueue = nullptr;
};
