#pragma once

#include "lumenkraft/core/LKItemController.h"
#include "utilities/TString.h"

// Touch areas of the stall's screens: a hotspot that needs a long press, and an area that reports its touches
// to the interaction reports.
namespace StallCommon {

// "Hotspot": a press on the child "Mouse" held for "hold-duration" milliseconds raises "onTriggered" once. The
// hold is timed by a UI timer of the UI manager, named after the item's id.
class CHotspotItemController : public Core::CLKItemController {
public:
    CHotspotItemController() = default;
    // The UI manager would otherwise call a running hold's callback into a deleted controller.
    ~CHotspotItemController() override;

    void RegisterProperties(CLKPropertyMap& properties) override;
    void DeclareEvents(bool declare) override;
    void Connect(bool connect) override;
    void OnAttached() override;
    void OnDetached() override;

    void OnPressed(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnReleased(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnHoldElapsed();

    bool IsRunning() const { return m_running; }

private:
    void StopHold();
    CTString InstanceName() const;

    bool m_running = false;
    float m_holdDuration = 0;
    int m_timerId = 0;
};

// "ObservationMouseArea": passes the touches of its child "mouse" on as its own events, tints its child
// "TouchArea" while a finger is down, and records each press and release in the click reports.
class CObservationMouseAreaController : public Core::CLKItemController {
public:
    void RegisterProperties(CLKPropertyMap& properties) override;
    void DeclareEvents(bool declare) override;
    void Connect(bool connect) override;

    void OnFingerDown(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnFingerUp(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnClick(CLKBaseItem* sender, const LKEventArgument& argument);

private:
    void TintTouchArea(const CTString& color);

    // Empty switches the reports off.
    CTString m_observationScreenName = "ObservationMouseArea";
    CTString m_controlId;
    CTString m_touchColor = "transparent";
};

}  // namespace StallCommon
