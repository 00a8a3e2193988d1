#pragma once

#include "lumenkraft/core/LKColor.h"
#include "lumenkraft/core/LKItemController.h"
#include "utilities/TString.h"

// The stall's push and toggle buttons. Each keeps the looks its script gives it and writes the current one onto
// its own item, whose script forwards the written names to the items that draw them. A button reacts to its
// "mouse" child; its own events reach their handlers as queued notifications, except the segmented button's
// "onClicked", which fires at once.
namespace StallCommon {

// One look of an image button: the face picture and the label.
struct ImageButtonLook {
    CTString image;
    int imageLeft = 0;
    int imageWidth = 0;
    int imageTop = 0;
    int imageHeight = 0;
    // The nine-slice insets; only the segmented button has them.
    int segmentLeft = 0;
    int segmentRight = 0;
    int segmentTop = 0;
    int segmentBottom = 0;
    LKColor textColor { 0xFF000000u };
    // Only the image button has a label scale.
    float textScale = 1.0f;
    int paddingTop = 0;
    int paddingBottom = 0;
    int paddingLeft = 0;
    int paddingRight = 0;
};

// One look of a colour-only button.
struct SimpleButtonLook {
    LKColor textColor;
    LKColor backgroundColor;
    LKColor borderColor;
    int borderThickness = 1;
};

// What the push buttons share, over their kind of look: the "disabled" flag, and the idle, pressed and disabled
// looks. Each button relays its mouse area's press, release and click its own way.
template <typename Look>
class CPushController : public Core::CLKItemController {
public:
    void OnAttached() override;

    void SetDisabled(bool disabled);
    bool IsDisabled() const { return m_disabled; }

    void ApplyNormalState() { ApplyLook(m_idle); }
    void ApplyPressedState() { ApplyLook(m_pressed); }
    void ApplyDisabledState() { ApplyLook(m_disabledLook); }

protected:
    CPushController() = default;
    void AddDisabledFlag(CLKPropertyMap& properties);

    Look m_idle {};
    Look m_pressed {};
    Look m_disabledLook {};

private:
    virtual void ApplyLook(const Look& look) = 0;

    bool m_disabled = false;
};

// The image button ("Button"): relays its mouse area's press, release and click as "onPressedDown",
// "onPressedUp" and "onClicked".
class CButtonController : public CPushController<ImageButtonLook> {
public:
    CButtonController();

    void RegisterProperties(CLKPropertyMap& properties) override;
    void DeclareEvents(bool declare) override;
    void Connect(bool connect) override;

    void OnMouseDown(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMouseUp(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMouseClick(CLKBaseItem* sender, const LKEventArgument& argument);

private:
    void ApplyLook(const ImageButtonLook& look) override;
};

// The segmented button ("SegmentedButton"): a nine-slice face in three looks; "onClicked" fires at once.
class CSegmentedButtonController : public CPushController<ImageButtonLook> {
public:
    CSegmentedButtonController();

    void RegisterProperties(CLKPropertyMap& properties) override;
    void DeclareEvents(bool declare) override;
    void Connect(bool connect) override;

    void OnMouseDown(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMouseUp(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMouseClick(CLKBaseItem* sender, const LKEventArgument& argument);

private:
    void ApplyLook(const ImageButtonLook& look) override;
};

// What both toggle buttons share, over their kind of look: the "disabled" and "toggled" flags, the toggling look
// while the finger is down, and "onToggle" posted on each tap, which flips "toggled".
template <typename Look>
class CToggleController : public Core::CLKItemController {
public:
    void DeclareEvents(bool declare) override;
    void Connect(bool connect) override;
    void OnAttached() override;

    void SetDisabled(bool disabled);
    bool IsDisabled() const { return m_disabled; }
    void SetToggled(bool toggled);
    bool IsToggled() const { return m_toggled; }

    void OnMouseDown(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMouseUp(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMouseClick(CLKBaseItem* sender, const LKEventArgument& argument);

    void ApplyUntoggledState() { ApplyLook(m_untoggled); }
    void ApplyTogglingState() { ApplyLook(m_toggling); }
    void ApplyToggledState() { ApplyLook(m_toggledLook); }
    void ApplyDisabledState() { ApplyLook(m_disabledLook); }

protected:
    explicit CToggleController(const char* logCategory)
        : m_logCategory(logCategory)
    {}
    void AddFlags(CLKPropertyMap& properties);

    Look m_untoggled {};
    Look m_toggling {};
    Look m_toggledLook {};
    Look m_disabledLook {};

private:
    virtual void ApplyLook(const Look& look) = 0;
    void ApplyCurrentState();

    const char* m_logCategory;
    bool m_disabled = false;
    bool m_toggled = false;
};

// The image toggle button ("ToggleButton"): idle, toggling (finger down), toggled and disabled looks.
class CToggleButtonController : public CToggleController<ImageButtonLook> {
public:
    CToggleButtonController();

    void RegisterProperties(CLKPropertyMap& properties) override;

private:
    void ApplyLook(const ImageButtonLook& look) override;
};

// The colour-only push button ("SimpleButton").
class CSimpleButtonController : public CPushController<SimpleButtonLook> {
public:
    CSimpleButtonController();

    void RegisterProperties(CLKPropertyMap& properties) override;
    void DeclareEvents(bool declare) override;
    void Connect(bool connect) override;

    void OnMouseDown(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMouseUp(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMouseClick(CLKBaseItem* sender, const LKEventArgument& argument);

private:
    void ApplyLook(const SimpleButtonLook& look) override;
};

// The colour-only toggle button ("SimpleToggleButton").
class CSimpleToggleButtonController : public CToggleController<SimpleButtonLook> {
public:
    CSimpleToggleButtonController();

    void RegisterProperties(CLKPropertyMap& properties) override;

private:
    void ApplyLook(const SimpleButtonLook& look) override;
};

}  // namespace StallCommon
