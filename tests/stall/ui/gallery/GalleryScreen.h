#pragma once

#include "lumenkraft/core/LKItemController.h"

#include <string>
#include <vector>

// The widget gallery's screens. Each screen is a script of the "Gallery" package (Gallery/Scripts/<name>.ss)
// with its widgets as direct children of its layer "page", and a file of its own here that registers the
// events to log. The gallery shows one screen, named on its command line.
namespace gallery {

// Says what an event's data holds, for the log.
using DescribeData = std::string (*)(const void* data);

std::string DescribeNothing(const void* data);
// "(x, y) flags N" of a pointer event's data.
std::string DescribePointer(const void* data);

struct GalleryEvent {
    const char* name;
    DescribeData describe;
};

struct GalleryScreen {
    // The script type of the screen and the gallery's argument.
    std::string name;
    // Logged on every widget of the page that declares them and has no handler yet.
    std::vector<GalleryEvent> events;
    // Runs on the new screen before it is shown (links widgets, sets handlers of its own); may be null.
    bool (*setUp)(CLKBaseItem& screen) = nullptr;
    // The screen needs the stall's "Retail" mode (without experiences) for its content texts.
    bool retailMode = false;
    // Runs once the screen is in the window, after the controllers of its items have bound their events; may be
    // null.
    void (*shown)(CLKBaseItem& screen) = nullptr;
};

// For a static initialiser of each screen's file; answers true.
bool RegisterGalleryScreen(GalleryScreen screen);
const GalleryScreen* FindGalleryScreen(const std::string& name);

// The screen's controller: logs each event served to a widget of the page, at Info:
//   "Served <sender id>.<event> data <data> toggled <true|false|none>"
// where "toggled" is the sender's property as the handler reads it ("none" when it has none).
class CGalleryLogController : public Core::CLKItemController {
public:
    explicit CGalleryLogController(const GalleryScreen& screen)
        : m_screen(screen)
    {}

    void Connect(bool connect) override;

private:
    void Log(CLKBaseItem* sender, const GalleryEvent& event, const LKEventArgument& argument) const;

    const GalleryScreen& m_screen;
};

}  // namespace gallery
