/*
 * Keeps the registered gallery screens in one list and looks them up by name. For the screen on
 * show, the controller walks the page's widgets, binds a logging handler to the listed events, and
 * turns each event served into one log line through that event's describe function. Registration
 * has to come before lookup, and the list is never shrunk.
 */
#include "gallery/GalleryScreen.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKInputEvent.h"
#include "utilities/log_manager/Log_Manager.h"

#include <cstdio>
#include <memory>

namespace gallery {

namespace {

// Being a function-local static, the list is built on first use, so static initialisers in other
// files can register in whatever order they run. The unique_ptr elements keep a screen's address
// fixed while the vector grows.
std::vector<std::unique_ptr<GalleryScreen>>& Screens()
{
    static std::vector<std::unique_ptr<GalleryScreen>> screens;
    return screens;
}

}  // namespace

std::string DescribeNothing(const void* data) { return data ? "unexpected" : "none"; }

std::string DescribePointer(const void* data)
{
    if (!data) {
        return "none";
    }
    const auto* pointer = static_cast<const LKPointerData*>(data);
    char text[96];
    std::snprintf(text, sizeof(text), "(%.1f, %.1f) flags %d", static_cast<double>(pointer->position.x),
                  static_cast<double>(pointer->position.y), pointer->flags);
    return text;
}

bool RegisterGalleryScreen(GalleryScreen screen)
{
    Screens().push_back(std::make_unique<GalleryScreen>(std::move(screen)));
    return true;
}

const GalleryScreen* FindGalleryScreen(const std::string& name)
{
    for (const auto& screen : Screens()) {
        if (screen->name == name) {
            return screen.get();
        }
    }
    return nullptr;
}

void CGalleryLogController::Connect(bool connect)
{
    CLKBaseItem* page = FindItem("page");
    if (!connect || !page) {
        return;
    }
    for (int i = 0; i < page->GetChildCount(); ++i) {
        CLKBaseItem* widget = page->GetChildAt(i);
        for (const GalleryEvent& event : m_screen.events) {
            // A handler that is already set stays in place, so such an event goes unlogged here.
            if (!widget->IsEventDeclared(event.name) || widget->HasEventHandler(event.name)) {
                continue;
            }
            LKEventDelegate handler;
            handler.receiver = this;
            // The event is captured by reference into the registered screen's vector, which must
            // therefore stay unchanged while handlers exist.
            handler.method = [this, &event](CLKBaseItem* sender, const LKEventArgument& argument) {
                Log(sender, event, argument);
            };
            widget->SetEventHandler(event.name, handler);
        }
    }
}

void CGalleryLogController::Log(CLKBaseItem* sender, const GalleryEvent& event, const LKEventArgument& argument) const
{
    std::string toggled = "none";
    bool value = false;
    if (sender && sender->GetProperty<bool>("toggled", value)) {
        toggled = value ? "true" : "false";
    }
    const std::string id = sender ? std::string(sender->GetId()) : std::string("?");
    LOG_INFO("Gallery", "Served %s.%s data %s toggled %s", id.c_str(), event.name,
             event.describe(argument.data).c_str(), toggled.c_str());
}

}  // namespace gallery
