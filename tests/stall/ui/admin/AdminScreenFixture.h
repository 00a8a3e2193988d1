#pragma once

#include "stall/modules/admin/SetupData.h"
#include "stall/ui/admin/AdminControllers.h"
#include "stall/ui/admin/AdminUIMode.h"
#include "support/UIModeScreenFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace admin_testing {

using Slot = CAppBusPacket::PayloadIndex;
using testing_support::ControllerOf;

inline int64_t g_now = 1000;
inline int64_t Now() { return g_now; }

// The real admin mode and the real "Admin" package, as the stall's UI shows them without a device.
class AdminScreenFixture : public testing_support::UIModeScreenFixture<CAdminUIMode> {
protected:
    AdminScreenFixture()
        : UIModeScreenFixture("Admin", &Now)
    {}

    void ToAdmin(const std::string& verb, const std::string& resource, const std::string& text = "")
    {
        ToMode(verb, resource, text.empty() ? std::vector<std::string> {} : std::vector<std::string> { text });
    }

    void ShowAdmin() { ShowMode(); }

    void ShowLayout(const std::string& path)
    {
        ToAdmin("PUT", "/ui/layout", path);
        window->GetItemGraph().LayoutTree();
    }

    // The ids of the root's screens now visible.
    std::vector<std::string> VisibleScreens()
    {
        std::vector<std::string> shown;
        for (int i = 0; i < mode->GetRoot()->GetChildCount(); ++i) {
            CLKBaseItem* screen = mode->GetRoot()->GetChildAt(i);
            if (screen->IsVisible()) {
                shown.push_back(screen->GetId());
            }
        }
        return shown;
    }

    // "verb resource ; To ; From ; [ints or text]" of every packet the UI sent since the last call.
    std::vector<std::string> TakeSent()
    {
        std::vector<std::string> sent;
        while (std::unique_ptr<CAppBusPacket> packet = fromUI.Pop()) {
            std::string line =
                packet->GetVerb() + " " + packet->GetResource() + " ; " + packet->GetTo() + " ; " + packet->GetFrom();
            if (const SetupData* data = packet->GetPayload<SetupData>(Slot::First)) {
                line += " ;";
                for (int32_t value : data->values) {
                    line += " " + std::to_string(value);
                }
            }
            sent.push_back(line);
        }
        return sent;
    }
};

}  // namespace admin_testing
