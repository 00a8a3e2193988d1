#pragma once

#include "utilities/TString.h"
#include "utilities/app_bus/AppBusNode.h"

#include <json/json.h>

#include <memory>
#include <string>

class CLKBaseItem;
class CLKWnd;
class CUIManager;

// Test facility of the running stall, off unless the environment variable VALKO_UI_TEST_PORT names a loopback
// port. It listens there for one client at a time and answers each line with one line of JSON:
//   "packet {JSON}"  a bus packet for the UI ({"verb", "resource", "to" (default "UI Mgr"), "payloads": [...]}),
//                    handled by the UI manager as if it came from the modules;
//   "send {JSON}"    the same fields ("to" default empty): a packet the UI sends, posted on the UI-to-modules
//                    queue as a hotspot's route does;
//                    payloads are texts, integers (int32_t), booleans, {"base64": text} (a CByteBuffer) or
//                    {"prompt": type, "subtotal", "tax", "due", "balance", "charged", "refund"} (a CPaymentPrompt);
//   "tree"           the live item tree: {"id", "type", "script" (the script type it was made as, or ""),
//                    "visible", "frame": [x, y, width, height] (design units, y up, in the parent),
//                    "window": [x, y, width, height] (window pixels, y down), "text-width" (a text item's
//                    widest line, design units), "properties": {name: text},
//                    "children": [...]} for each root of the window; "tree ROOT" for the roots of that id only;
//   "frames"         {"passes", "presented"}: the frame loop's passes and the frames composed so far;
//   "idle"           {"idle": true, "passes"}, answered once no animation runs and nothing waits to be composed
//                    (lines after it wait for that answer);
//   "image {JSON}"   {"found", "width", "height"}: the image {"name"} as the package stack finds it, or as the
//                    registered package {"package"} alone does;
//   "animation NAME" {"running"}: whether an animation of that name is registered;
//   "timers hold"    the UI's timers stand still (a modal's time, say) until "timers run"; {"ok"}.
//   "screens hold"   no timed screen ends (the order confirmation, the payment's result, the eat time) until
//                    "screens run"; {"ok"}.
//   "animations hold" the animations stand still until "animations run"; "animations tick SECONDS" moves them
//                    on by that much once, so a screen can be looked at in the middle of a change; {"ok"}.
// Served from the main loop on the main thread, without threads of its own.
class CUITestHook {
public:
    static constexpr const char* kPortVariable = "VALKO_UI_TEST_PORT";

    // The hook the environment asks for, listening; null when none is asked for or the port cannot be had.
    static std::unique_ptr<CUITestHook> CreateFromEnvironment();

    explicit CUITestHook(int listenSocket);
    ~CUITestHook();
    CUITestHook(const CUITestHook&) = delete;
    CUITestHook& operator=(const CUITestHook&) = delete;

    // The queue the UI manager drains, given back to it after an injected packet.
    void SetModulesQueue(CAppBusQueue* queue) { m_modulesToUI = queue; }
    // Takes a client, reads what came and answers whole lines; true when a line changed the UI.
    bool Serve(CUIManager& manager, CLKWnd& window, int passes);
    // The frame loop leaves the animations alone while this holds.
    bool AreAnimationsHeld() const { return m_animationsHeld; }

    // The item and its subtree as JSON; window pixels come from the window when one is given.
    static Json::Value DescribeItem(const CLKBaseItem& item, const CLKWnd* window = nullptr);

private:
    bool RunLine(const std::string& line, CUIManager& manager, CLKWnd& window, int passes, std::string& answer);
    bool IsIdle(CLKWnd& window) const;
    void Answer(const std::string& answer);
    void Drop();

    CAppBusQueue* m_modulesToUI = nullptr;
    int m_listen = -1;
    int m_client = -1;
    std::string m_input;
    // An "idle" line waits for its answer; the lines after it wait too.
    bool m_waitingForIdle = false;
    bool m_animationsHeld = false;
};
