/*
 * Drives the five stall buttons: script properties are bound to fields of the look structures, and
 * the look that fits the current state is written onto the button's own item. RegisterProperties
 * binds the names, Connect routes the "mouse" child's down, up and click to the handlers, and
 * these choose a look and raise the button's own events. Flag setters, handlers and OnAttached all
 * end in ApplyLook, which each button overrides to pick a writer and its optional parts. Without
 * an item a look is not written, so OnAttached derives it again from the stored flags.
 */
#include "stall/ui/stall_common/StallCommonButtons.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKProperty.h"
#include "utilities/log_manager/Log_Manager.h"

#include <string>
#include <vector>

namespace StallCommon {

namespace {

constexpr const char* kLabelPath = "mouse.label";
// ConnectMouse pairs these by index with its handlers and loops over exactly three, so a change in
// order or number has to be made in both places.
constexpr const char* kMouseEvents[] = { "onPrimaryDown", "onPrimaryUp", "onPrimaryClick" };

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kDarkGrey = 0xFF404040u;

// A look with the word its property names carry ("idle", "pressed", ...).
template <typename Look>
struct NamedLook {
    const char* word;
    // Points into the controller. The lists are only needed while RegisterProperties runs; the
    // properties are handed the addresses of the fields, not of the list entries.
    Look* look;
};
using ImageLooks = std::vector<NamedLook<ImageButtonLook>>;
using SimpleLooks = std::vector<NamedLook<SimpleButtonLook>>;

// Hands the property the field's address, so the field has to live as long as the property does.
// No setter is involved, unlike in AddFlag: nothing here applies a look when such a field changes,
// and the new value reaches the item when that look is next applied.
template <typename T>
void AddMember(CLKPropertyMap& properties, const std::string& name, T* member)
{
    properties.Add(name, CLKPropertyT<T>::NewForMember(properties, name, member));
}

// The idle look's colour is "text-color", without its word; the others "<word>-text-color".
std::string TextColorName(const char* word)
{
    // Made a std::string first, because == between two const char pointers would compare
    // addresses. "idle" gives "text-color" and "pressed" gives "pressed-text-color".
    const std::string look(word);
    return look == "idle" ? std::string("text-color") : look + "-text-color";
}

void AddTextColors(CLKPropertyMap& properties, const ImageLooks& looks)
{
    for (const auto& [word, look] : looks) {
        AddMember(properties, TextColorName(word), &look->textColor);
    }
}

// The registered names carry the state, such as "image-pressed", while WriteImageLook writes names
// without it, such as "image". The first set is what the script configures, the second is what the
// item currently shows.
void AddImages(CLKPropertyMap& properties, const ImageLooks& looks)
{
    for (const auto& [word, look] : looks) {
        AddMember(properties, std::string("image-") + word, &look->image);
    }
}

// For "pressed" this gives "image-pressed-left", "image-pressed-width" and so on, each bound to
// the pressed look alone.
void AddRectangles(CLKPropertyMap& properties, const ImageLooks& looks)
{
    for (const auto& [word, look] : looks) {
        const std::string prefix = std::string("image-") + word;
        AddMember(properties, prefix + "-left", &look->imageLeft);
        AddMember(properties, prefix + "-width", &look->imageWidth);
        AddMember(properties, prefix + "-top", &look->imageTop);
        AddMember(properties, prefix + "-height", &look->imageHeight);
    }
}

// Only the segmented button registers these; an example is "image-idle-segment-left", which
// reaches the item as "image-seg-left".
void AddSegments(CLKPropertyMap& properties, const ImageLooks& looks)
{
    for (const auto& [word, look] : looks) {
        const std::string prefix = std::string("image-") + word + "-segment";
        AddMember(properties, prefix + "-left", &look->segmentLeft);
        AddMember(properties, prefix + "-right", &look->segmentRight);
        AddMember(properties, prefix + "-top", &look->segmentTop);
        AddMember(properties, prefix + "-bottom", &look->segmentBottom);
    }
}

// Here the word stands in the middle: "text-idle-padding-top" is written to the item as
// "text-padding-top".
void AddPaddings(CLKPropertyMap& properties, const ImageLooks& looks)
{
    for (const auto& [word, look] : looks) {
        const std::string prefix = std::string("text-") + word + "-padding";
        AddMember(properties, prefix + "-top", &look->paddingTop);
        AddMember(properties, prefix + "-bottom", &look->paddingBottom);
        AddMember(properties, prefix + "-left", &look->paddingLeft);
        AddMember(properties, prefix + "-right", &look->paddingRight);
    }
}

// Colour rows first ("<word>-text-color", "<word>-background-color", "<word>-border-color"), then thicknesses.
void AddSimpleLooks(CLKPropertyMap& properties, const SimpleLooks& looks)
{
    // No word is dropped here as in TextColorName: "unpressed" gives "unpressed-text-color".
    for (const auto& [word, look] : looks) {
        AddMember(properties, std::string(word) + "-text-color", &look->textColor);
    }
    for (const auto& [word, look] : looks) {
        AddMember(properties, std::string(word) + "-background-color", &look->backgroundColor);
    }
    for (const auto& [word, look] : looks) {
        AddMember(properties, std::string(word) + "-border-color", &look->borderColor);
    }
    for (const auto& [word, look] : looks) {
        AddMember(properties, std::string(word) + "-border-thickness", &look->borderThickness);
    }
}

// Goes through the accessors instead of the field, so that setting the property runs the
// controller's setter, which stores the flag and applies the matching look in one step.
template <typename Controller>
void AddFlag(CLKPropertyMap& properties, const char* name, Controller* controller, bool (Controller::*getter)() const,
             void (Controller::*setter)(bool))
{
    properties.Add(name, CLKPropertyT<bool>::NewForAccessors(properties, name, controller, getter, setter));
}

// Colour properties are written as int, so the bits are kept and the number may turn negative:
// 0xFFFFFFFF becomes -1.
int ColorValue(const LKColor& color) { return static_cast<int>(color.value); }

// Bits for the parts that not every image look uses. The segmented button passes kSegments, the
// image button kScale, and the toggle button 0 for neither.
enum LookParts { kSegments = 0x1, kScale = 0x2 };

// Writes one image look on the item (a name the item lacks is skipped) and lays the label out again.
void WriteImageLook(CLKBaseItem* item, const ImageButtonLook& look, int parts)
{
    // Flags can be set before the controller has an item. The look is then not written, and
    // OnAttached makes up for it.
    if (!item) {
        return;
    }
    item->SetProperty<std::string>("image", look.image);
    item->SetProperty<int>("image-left", look.imageLeft);
    item->SetProperty<int>("image-width", look.imageWidth);
    item->SetProperty<int>("image-top", look.imageTop);
    item->SetProperty<int>("image-height", look.imageHeight);
    item->SetProperty<int>("label-text-color", ColorValue(look.textColor));
    if ((parts & kScale) != 0) {
        item->SetProperty<float>("text-scale", look.textScale);
    }
    if ((parts & kSegments) != 0) {
        item->SetProperty<int>("image-seg-left", look.segmentLeft);
        item->SetProperty<int>("image-seg-right", look.segmentRight);
        item->SetProperty<int>("image-seg-top", look.segmentTop);
        item->SetProperty<int>("image-seg-bottom", look.segmentBottom);
    }
    item->SetProperty<int>("text-padding-top", look.paddingTop);
    item->SetProperty<int>("text-padding-bottom", look.paddingBottom);
    item->SetProperty<int>("text-padding-left", look.paddingLeft);
    item->SetProperty<int>("text-padding-right", look.paddingRight);
    // Comes after the writes so that the layout works with the new paddings and scale. A button
    // without this child keeps the written properties and skips the layout.
    if (CLKBaseItem* label = item->FindItem(kLabelPath)) {
        label->LayoutTree();
    }
}

void WriteSimpleLook(CLKBaseItem* item, const SimpleButtonLook& look)
{
    if (!item) {
        return;
    }
    item->SetProperty<int>("text-color", ColorValue(look.textColor));
    item->SetProperty<int>("bg-color", ColorValue(look.backgroundColor));
    item->SetProperty<int>("border-color", ColorValue(look.borderColor));
    item->SetProperty<int>("border-thickness", look.borderThickness);
    // Asked for once, after all four values are in place.
    item->Invalidate();
}

// One list of names serves both directions, so the events cleared on the way out are the ones
// declared on the way in.
template <typename Controller>
void DeclareOwnEvents(Controller& controller, bool declare, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (declare) {
            controller.DeclareEvent(name);
        } else {
            controller.DisconnectOwnEvent(name);
        }
    }
}

// Down, up and click of the child "mouse" to the controller's three handlers, or cleared.
template <typename Controller>
void ConnectMouse(Controller& controller, bool connect)
{
    using Handler = void (Controller::*)(CLKBaseItem*, const LKEventArgument&);
    // The handlers are not virtual, so the type passed in decides which ones run: the concrete
    // class for push buttons, the shared template for toggles.
    const Handler handlers[] = { &Controller::OnMouseDown, &Controller::OnMouseUp, &Controller::OnMouseClick };
    for (size_t i = 0; i < 3; ++i) {
        if (connect) {
            controller.ConnectEvent("mouse", kMouseEvents[i], &controller, handlers[i]);
        } else {
            controller.DisconnectEvent("mouse", kMouseEvents[i]);
        }
    }
}

}  // namespace

// ---- Push buttons ----

template <typename Look>
void CPushController<Look>::AddDisabledFlag(CLKPropertyMap& properties)
{
    // Done in the base because AddFlag deduces Controller from the pointer and from both
    // accessors. In a derived class the pointer would name that class and the inherited accessors
    // this one, and the deduction would fail.
    AddFlag(properties, "disabled", this, &CPushController::IsDisabled, &CPushController::SetDisabled);
}

// Turns the stored flag into a look again, since a flag set before there was an item left nothing
// on it.
template <typename Look>
void CPushController<Look>::OnAttached()
{
    if (m_disabled) {
        ApplyDisabledState();
    } else {
        ApplyNormalState();
    }
}

// Applies a look even when the flag stays the same. Passing false to a button that is being held
// therefore puts it back to the idle look.
template <typename Look>
void CPushController<Look>::SetDisabled(bool disabled)
{
    m_disabled = disabled;
    if (disabled) {
        ApplyDisabledState();
    } else {
        ApplyNormalState();
    }
}

// The member functions are defined in this file only, so each kind of look has to be instantiated
// here for the linker to find them, and below the definitions so that they are included. A new
// kind of look needs a line of its own.
template class CPushController<ImageButtonLook>;
template class CPushController<SimpleButtonLook>;

// ---- Image button ----

CButtonController::CButtonController() { m_disabledLook.textColor = LKColor(kWhite); }

void CButtonController::RegisterProperties(CLKPropertyMap& properties)
{
    AddDisabledFlag(properties);
    const ImageLooks looks = { { "idle", &m_idle }, { "pressed", &m_pressed }, { "disabled", &m_disabledLook } };
    // The same three looks, listed for the colours as disabled, pressed, idle:
    // "disabled-text-color", "pressed-text-color", then plain "text-color".
    AddTextColors(properties, { looks[2], looks[1], looks[0] });
    // The idle look keeps its word here, as "idle-text-scale", although its colour goes without.
    for (const auto& [word, look] : looks) {
        AddMember(properties, std::string(word) + "-text-scale", &look->textScale);
    }
    AddImages(properties, looks);
    AddRectangles(properties, looks);
    AddPaddings(properties, looks);
}

void CButtonController::DeclareEvents(bool declare)
{
    DeclareOwnEvents(*this, declare, { "onClicked", "onPressedDown", "onPressedUp" });
}

void CButtonController::Connect(bool connect) { ConnectMouse(*this, connect); }

void CButtonController::OnMouseDown(CLKBaseItem*, const LKEventArgument& argument)
{
    // Traced before the flag is checked, so presses on a disabled button show up in the log too.
    LOG_TRACE("ButtonController", "OnMouseDown");
    if (IsDisabled()) {
        return;
    }
    ApplyPressedState();
    // Passes on the data of the mouse event, where the simple button sends null.
    InvokeEvent("onPressedDown", argument.data);
}

void CButtonController::OnMouseUp(CLKBaseItem*, const LKEventArgument& argument)
{
    LOG_TRACE("ButtonController", "OnMouseUp");
    // A button disabled while held must ignore the release: SetDisabled has already put on the
    // disabled look, and the idle look would cover it.
    if (IsDisabled()) {
        return;
    }
    ApplyNormalState();
    InvokeEvent("onPressedUp", argument.data);
}

void CButtonController::OnMouseClick(CLKBaseItem*, const LKEventArgument& argument)
{
    LOG_TRACE("ButtonController", "OnMouseClick");
    if (IsDisabled()) {
        return;
    }
    // Leaves the look alone; going back to idle is the work of OnMouseUp.
    InvokeEvent("onClicked", argument.data);
}

void CButtonController::ApplyLook(const ImageButtonLook& look)
{
    WriteImageLook(GetItem(), look, kScale);
    Invalidate();
}

// ---- Segmented button ----

CSegmentedButtonController::CSegmentedButtonController() { m_disabledLook.textColor = LKColor(kWhite); }

void CSegmentedButtonController::RegisterProperties(CLKPropertyMap& properties)
{
    AddDisabledFlag(properties);
    // These words become part of the property names that scripts use, so renaming one renames its
    // whole group of properties.
    const ImageLooks looks = { { "idle", &m_idle }, { "pressed", &m_pressed }, { "disabled", &m_disabledLook } };
    AddImages(properties, looks);
    AddRectangles(properties, looks);
    AddSegments(properties, looks);
    AddTextColors(properties, looks);
    AddPaddings(properties, looks);
}

void CSegmentedButtonController::DeclareEvents(bool declare) { DeclareOwnEvents(*this, declare, { "onClicked" }); }

void CSegmentedButtonController::Connect(bool connect) { ConnectMouse(*this, connect); }

void CSegmentedButtonController::OnMouseDown(CLKBaseItem*, const LKEventArgument&)
{
    if (!IsDisabled()) {
        ApplyPressedState();
    }
}

void CSegmentedButtonController::OnMouseUp(CLKBaseItem*, const LKEventArgument&)
{
    if (!IsDisabled()) {
        ApplyNormalState();
    }
}

void CSegmentedButtonController::OnMouseClick(CLKBaseItem*, const LKEventArgument&)
{
    if (!IsDisabled()) {
        // The handlers run inside this call, so any code added after it would see whatever they
        // have changed.
        FireEvent("onClicked");
    }
}

// The look's textScale stays unwritten, as this button registers no property for it.
void CSegmentedButtonController::ApplyLook(const ImageButtonLook& look) { WriteImageLook(GetItem(), look, kSegments); }

// ---- Toggle buttons ----

template <typename Look>
void CToggleController<Look>::AddFlags(CLKPropertyMap& properties)
{
    AddFlag(properties, "disabled", this, &CToggleController::IsDisabled, &CToggleController::SetDisabled);
    AddFlag(properties, "toggled", this, &CToggleController::IsToggled, &CToggleController::SetToggled);
}

template <typename Look>
void CToggleController<Look>::DeclareEvents(bool declare)
{
    DeclareOwnEvents(*this, declare, { "onToggle" });
}

template <typename Look>
void CToggleController<Look>::Connect(bool connect)
{
    ConnectMouse(*this, connect);
}

template <typename Look>
void CToggleController<Look>::OnAttached()
{
    ApplyCurrentState();
}

// Leaves m_toggled as it is, so a button that was toggled when disabled shows the toggled look
// again once enabled.
template <typename Look>
void CToggleController<Look>::SetDisabled(bool disabled)
{
    m_disabled = disabled;
    ApplyCurrentState();
}

// Raises no "onToggle"; only a click does. A screen can therefore set the flag from code, even
// inside its own "onToggle" handler, without starting a loop.
template <typename Look>
void CToggleController<Look>::SetToggled(bool toggled)
{
    m_toggled = toggled;
    if (toggled) {
        ApplyToggledState();
    } else {
        ApplyUntoggledState();
    }
}

template <typename Look>
void CToggleController<Look>::OnMouseDown(CLKBaseItem*, const LKEventArgument&)
{
    LOG_TRACE(m_logCategory, "OnMouseDown");
    if (!m_disabled) {
        ApplyTogglingState();
    }
}

template <typename Look>
void CToggleController<Look>::OnMouseUp(CLKBaseItem*, const LKEventArgument&)
{
    LOG_TRACE(m_logCategory, "OnMouseUp");
    if (m_disabled) {
        return;
    }
    // A press and release do not touch the flag. With m_toggled false the look goes from untoggled
    // to toggling and back, so a release that brings no click leaves the button as it was.
    if (m_toggled) {
        ApplyToggledState();
    } else {
        ApplyUntoggledState();
    }
}

template <typename Look>
void CToggleController<Look>::OnMouseClick(CLKBaseItem*, const LKEventArgument&)
{
    LOG_TRACE(m_logCategory, "OnMouseClick");
    if (m_disabled) {
        return;
    }
    // Flips the flag and applies its look before the event is raised. The event carries no value,
    // so a handler has to ask IsToggled, and gets the flag as it stands on delivery.
    SetToggled(!m_toggled);
    // Posted, so its handler reads the flipped flag.
    InvokeEvent("onToggle", nullptr);
}

// Disabled wins over toggled: with both flags set, the disabled look is shown.
template <typename Look>
void CToggleController<Look>::ApplyCurrentState()
{
    if (m_disabled) {
        ApplyDisabledState();
    } else if (m_toggled) {
        ApplyToggledState();
    } else {
        ApplyUntoggledState();
    }
}

// Needed for the same reason as the push button instantiations above.
template class CToggleController<ImageButtonLook>;
template class CToggleController<SimpleButtonLook>;

// The base keeps the log category as a bare pointer, so it has to be a string literal or something
// else that outlives the controller.
CToggleButtonController::CToggleButtonController()
    : CToggleController("ToggleButtonController")
{
    m_disabledLook.textColor = LKColor(kWhite);
}

void CToggleButtonController::RegisterProperties(CLKPropertyMap& properties)
{
    AddFlags(properties);
    // The untoggled look goes by the word "idle", which makes its colour property plain
    // "text-color".
    const ImageLooks looks = { { "idle", &m_untoggled },
                               { "toggling", &m_toggling },
                               { "toggled", &m_toggledLook },
                               { "disabled", &m_disabledLook } };
    AddTextColors(properties, { looks[3], looks[1], looks[2], looks[0] });
    AddImages(properties, looks);
    AddRectangles(properties, looks);
    AddPaddings(properties, looks);
}

void CToggleButtonController::ApplyLook(const ImageButtonLook& look)
{
    WriteImageLook(GetItem(), look, 0);
    Invalidate();
}

// ---- Simple button ----

CSimpleButtonController::CSimpleButtonController()
{
    // The values are text, background, border and border thickness, in the order the structure
    // declares them. They are defaults that hold until a script sets the matching property.
    m_idle = { LKColor(kWhite), LKColor(kBlack), LKColor(kWhite), 1 };
    m_pressed = { LKColor(kBlack), LKColor(kGrey), LKColor(kWhite), 1 };
    m_disabledLook = { LKColor(kDarkGrey), LKColor(kBlack), LKColor(kWhite), 1 };
}

void CSimpleButtonController::RegisterProperties(CLKPropertyMap& properties)
{
    AddDisabledFlag(properties);
    // The idle look is called "unpressed" here, so its properties differ in name from the image
    // button's.
    AddSimpleLooks(properties,
                   { { "unpressed", &m_idle }, { "pressed", &m_pressed }, { "disabled", &m_disabledLook } });
}

void CSimpleButtonController::DeclareEvents(bool declare) { DeclareOwnEvents(*this, declare, { "onClicked" }); }

void CSimpleButtonController::Connect(bool connect) { ConnectMouse(*this, connect); }

void CSimpleButtonController::OnMouseDown(CLKBaseItem*, const LKEventArgument&)
{
    LOG_TRACE("SimpleButtonController", "OnMouseDown");
    if (!IsDisabled()) {
        ApplyPressedState();
    }
}

void CSimpleButtonController::OnMouseUp(CLKBaseItem*, const LKEventArgument&)
{
    LOG_TRACE("SimpleButtonController", "OnMouseUp");
    // As with the image button, a release after disabling must not replace the disabled look.
    if (!IsDisabled()) {
        ApplyNormalState();
    }
}

void CSimpleButtonController::OnMouseClick(CLKBaseItem*, const LKEventArgument&)
{
    LOG_TRACE("SimpleButtonController", "OnMouseClick");
    if (!IsDisabled()) {
        InvokeEvent("onClicked", nullptr);
    }
}

void CSimpleButtonController::ApplyLook(const SimpleButtonLook& look) { WriteSimpleLook(GetItem(), look); }

// ---- Simple toggle button ----

CSimpleToggleButtonController::CSimpleToggleButtonController()
    : CToggleController("SimpleToggleButtonController")
{
    // Toggling and toggled start out with equal colours, so with these defaults a press on an
    // untoggled button already looks like the toggled state.
    m_untoggled = { LKColor(kWhite), LKColor(kBlack), LKColor(kWhite), 1 };
    m_toggling = { LKColor(kBlack), LKColor(kGrey), LKColor(kWhite), 1 };
    m_toggledLook = { LKColor(kBlack), LKColor(kGrey), LKColor(kWhite), 1 };
    m_disabledLook = { LKColor(kDarkGrey), LKColor(kBlack), LKColor(kWhite), 1 };
}

void CSimpleToggleButtonController::RegisterProperties(CLKPropertyMap& properties)
{
    AddFlags(properties);
    // Uses "untoggled" where the image toggle button says "idle", so a script cannot swap one kind
    // for the other without renaming properties.
    AddSimpleLooks(properties, { { "untoggled", &m_untoggled },
                                 { "toggling", &m_toggling },
                                 { "toggled", &m_toggledLook },
                                 { "disabled", &m_disabledLook } });
}

void CSimpleToggleButtonController::ApplyLook(const SimpleButtonLook& look) { WriteSimpleLook(GetItem(), look); }

}  // namespace StallCommon
