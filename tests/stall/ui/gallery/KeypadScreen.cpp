// The keypad linked to a keypad text box, so the keys fill the box.
#include "gallery/GalleryScreen.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/stall_common/KeypadController.h"

namespace {

// Null covers a path that finds no item, an item that is no CLKItem and a controller of another
// type, so callers need a single check.
template <typename Controller>
Controller* ControllerAt(CLKBaseItem& screen, const char* path)
{
    auto* item = dynamic_cast<Core::CLKItem*>(screen.FindItem(path));
    return item ? dynamic_cast<Controller*>(item->GetController()) : nullptr;
}

// Links only when both controllers are found; otherwise it answers false with nothing changed.
bool LinkKeypad(CLKBaseItem& screen)
{
    auto* keypad = ControllerAt<StallCommon::CKeypadController>(screen, "page.keypad");
    auto* box = ControllerAt<StallCommon::CKeypadTextBoxController>(screen, "page.box");
    if (!keypad || !box) {
        return false;
    }
    keypad->SetTextBox(box);
    return true;
}

std::string DescribeDigit(const void* data) { return data ? *static_cast<const CTString*>(data) : "none"; }

// Tells from the submit data whether the keypad had a text box, so "linked" in the log confirms
// what LinkKeypad set up.
std::string DescribeSubmit(const void* data)
{
    if (!data) {
        return "none";
    }
    return static_cast<const StallCommon::CKeypadController::SubmitData*>(data)->textBox ? "linked" : "unlinked";
}

// Initialising this constant is what registers the screen, before main looks anything up.
// LinkKeypad is the setUp member.
const bool kRegistered = gallery::RegisterGalleryScreen({ "KeypadLink",
                                                          {
                                                              { "onNumber", &DescribeDigit },
                                                              { "onBackspace", &gallery::DescribeNothing },
                                                              { "onSubmit", &DescribeSubmit },
                                                          },
                                                          &LinkKeypad });

}  // namespace
