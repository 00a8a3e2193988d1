#pragma once

#include "lumenkraft/controllers/LKScrollableController.h"

#include <span>

class CLKBaseItem;
struct LKEventArgument;

// What the controllers of the two order lists share: the list's own events declared and connected from the
// experience's table, the list reset and filled once attached, and the "OrderConfirmationMessage" child shown
// or hidden.
class COrderListController : public CLKScrollableController {
public:
    void DeclareEvents(bool bind) override;
    void Connect(bool connect) override;
    void OnAttached() override;

protected:
    using Handler = void (COrderListController::*)(CLKBaseItem*, const LKEventArgument&);
    struct Event {
        const char* name;
        Handler handler;
    };
    // The list's events with their handlers, in the order they are declared.
    virtual std::span<const Event> Events() const = 0;

    void OnHideOCMessage(CLKBaseItem*, const LKEventArgument&) { ShowMessage(false); }
    void OnShowOCMessage(CLKBaseItem*, const LKEventArgument&) { ShowMessage(true); }
    void ShowMessage(bool visible);
};
