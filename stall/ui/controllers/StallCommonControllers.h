#pragma once

#include "lumenkraft/core/LKItemController.h"
#include "utilities/TString.h"

#include <deque>

// The common widgets the stall's packages name. Their behaviour comes with the screens that use them.
namespace StallCommon {

class CBusyBurgerController : public Core::CLKItemController {};
class CButtonController : public Core::CLKItemController {};
class CHotspotItemController : public Core::CLKItemController {};
class CKeypadController : public Core::CLKItemController {};
class CKeypadTextBoxController : public Core::CLKItemController {};
class CMediaController : public Core::CLKItemController {};
class CObservationMouseAreaController : public Core::CLKItemController {};
class CSegmentedButtonController : public Core::CLKItemController {};
class CSimpleButtonController : public Core::CLKItemController {};
class CSimpleToggleButtonController : public Core::CLKItemController {};
class CToggleButtonController : public Core::CLKItemController {};

// The boot screen: lists the messages the program sends while it starts and stops.
class CStallBootScreenController : public Core::CLKItemController {
public:
    static constexpr size_t kMaxMessages = 25;

    // Appends a line, dropping the oldest beyond the limit, and shows the list in the item "messages".
    void AddMessage(const CTString& text);

private:
    std::deque<CTString> m_messages;
};

}  // namespace StallCommon
