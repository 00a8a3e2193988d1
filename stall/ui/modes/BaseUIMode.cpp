/*
 * Stores what Register is given before it calls Load, so an override of Load can already use the
 * manager, the window and the name; an incoming packet that no override takes is freed.
 */
#include "stall/ui/modes/BaseUIMode.h"

#include "stall/BusPost.h"
#include "stall/ui/UIManager.h"

namespace {

constexpr const char* kBaseUIModeCategory = "UI MODE";

}  // namespace

void CBaseUIMode::HandlePacket(std::unique_ptr<CAppBusPacket> packet) { packet.reset(); }

void CBaseUIMode::Register(CUIManager* manager, CLKWnd* window, const std::string& name)
{
    m_manager = manager;
    m_window = window;
    m_name = name;
    Load();
}

void CBaseUIMode::SendPacket(std::unique_ptr<CAppBusPacket> packet)
{
    PostPacket(m_outQueue, std::move(packet), kBaseUIModeCategory);
}

bool CBaseUIMode::IsActive() const { return m_manager && m_manager->IsCurrentMode(m_name); }
