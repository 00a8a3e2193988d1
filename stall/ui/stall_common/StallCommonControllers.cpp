/*
 * Steps the busy pop-up's picture and keeps the boot screen's message list. Both hold their state
 * in the controller and write it to an item only if there is one.
 */
#include "stall/ui/stall_common/StallCommonControllers.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"

namespace StallCommon {

namespace {

constexpr const char* kBusyFrames[CBusyBurgerController::kFrameCount] = {
    "/Images/Loading-Nibbo-1.png",
    "/Images/Loading-Nibbo-2.png",
    "/Images/Loading-Nibbo-3.png",
    "/Images/Loading-Nibbo-4.png",
};

}  // namespace

void CBusyBurgerController::NextFrame()
{
    // Advances before showing, so a new controller's first call shows index 1, the second picture;
    // index 3 wraps to 0.
    m_frameIndex = (m_frameIndex + 1) % kFrameCount;
    if (Core::CLKItem* item = GetItem()) {
        item->SetProperty("image-source", CTString(kBusyFrames[m_frameIndex]));
    }
}

void CStallBootScreenController::AddMessage(const CTString& text)
{
    m_messages.push_back(text);
    while (m_messages.size() > kMaxMessages) {
        m_messages.pop_front();
    }
    CLKBaseItem* area = FindItem("bootbase.TextArea");
    // The message is already stored, so the next call that finds the area shows it as well.
    if (!area) {
        return;
    }
    // Every line ends in CR LF, the last one too.
    CTString lines;
    for (const CTString& message : m_messages) {
        lines += message;
        lines += "\r\n";
    }
    area->SetProperty("text", lines);
}

}  // namespace StallCommon
