/*
 * Keeps the boot screen's newest 25 messages and writes them, joined by line breaks, into one text
 * item; without that item they are still stored for a later call.
 */
#include "stall/ui/controllers/StallCommonControllers.h"

#include "lumenkraft/core/LKBaseItem.h"

namespace StallCommon {

void CStallBootScreenController::AddMessage(const CTString& text)
{
    m_messages.push_back(text);
    while (m_messages.size() > kMaxMessages) {
        m_messages.pop_front();
    }
    CLKBaseItem* area = FindChild("messages");
    if (!area) {
        return;
    }
    CTString lines;
    for (const CTString& message : m_messages) {
        if (!lines.empty()) {
            lines += "\n";
        }
        lines += message;
    }
    area->SetProperty("text", lines);
}

}  // namespace StallCommon
