#pragma once

#include "lumenkraft/core/LKItemController.h"
#include "utilities/TString.h"

#include <deque>

// The common widgets the stall's packages name. Their behaviour comes with the screens that use them.
namespace StallCommon {

// The busy pop-up's picture: cycles its item through four frames. It has no timer: the UI mode that shows the
// pop-up calls NextFrame about once a second.
class CBusyBurgerController : public Core::CLKItemController {
public:
    static constexpr int kFrameCount = 4;

    // Advances the frame, with or without an item, and shows it on the item's "image-source".
    void NextFrame();
    int GetFrameIndex() const { return m_frameIndex; }

private:
    // Never reset: a pop-up shown again goes on from the frame it showed last.
    int m_frameIndex = 0;
};

// The boot screen: lists the messages the program sends while it starts and stops.
class CStallBootScreenController : public Core::CLKItemController {
public:
    static constexpr size_t kMaxMessages = 25;

    // Appends a line, dropping the oldest beyond the limit, and shows the list in the item
    // "bootbase.TextArea".
    void AddMessage(const CTString& text);

private:
    std::deque<CTString> m_messages;
};

}  // namespace StallCommon
