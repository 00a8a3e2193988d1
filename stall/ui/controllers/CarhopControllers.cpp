/*
 * Switches the visibility of the carhop root's screens and empties its customer image on behalf of
 * the UI mode.
 */
#include "stall/ui/controllers/CarhopControllers.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "stall/ui/modes/CarhopUIMode.h"

#include <iterator>

namespace Carhop {

namespace {

// The screens of the layouts 0 to 3.
constexpr const char* kScreens[] = { "Login", "Ticket", "SubTicket", "Payment" };

}  // namespace

void CCarhopController::HideScreens()
{
    for (const char* id : kScreens) {
        if (CLKBaseItem* screen = FindChild(id)) {
            screen->SetVisible(false);
        }
    }
}

// Hides nothing itself, so HideScreens has to run first.
void CCarhopController::ShowCurrentLayout()
{
    if (!m_mode) {
        return;
    }
    const int layout = m_mode->GetCurrentLayout();
    // The layout is an index into kScreens: 2 picks "SubTicket", while 4 is out of range and shows
    // nothing.
    if (layout < 0 || layout >= static_cast<int>(std::size(kScreens))) {
        return;
    }
    if (CLKBaseItem* screen = FindChild(kScreens[layout])) {
        screen->SetVisible(true);
    }
}

void CCarhopController::ClearCustomerImage()
{
    if (CLKBaseItem* image = FindItem("CustomerBase.CustomerInfoArea.CustomerImage")) {
        image->SetProperty("image-src", CTString());
    }
}

}  // namespace Carhop
