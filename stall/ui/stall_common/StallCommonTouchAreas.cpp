/*
 * Turns pointer events of a child item into events of the controller's own item, in two ways. The
 * hotspot starts a UI manager timer on a press and raises its event only if that timer runs out
 * before a release, a leave or a detach stops it; the running flag ties these paths together. The
 * observation area forwards press, release and click straight away, tinting a child and reporting
 * positions on the way.
 */
#include "stall/ui/stall_common/StallCommonTouchAreas.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKProperty.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/ui/UIManager.h"

namespace StallCommon {

namespace {

// Used both to declare the area's own events and to disconnect those of the child, so a name added
// here also needs its own ConnectEvent call in Connect.
constexpr const char* kAreaEvents[] = { "onPrimaryDown", "onPrimaryUp", "onPrimaryClick" };

// The cast is unchecked and fits only events that carry pointer data. An event without data gives
// null, which callers test before reading a position.
const LKPointerData* PointerOf(const LKEventArgument& argument)
{
    return static_cast<const LKPointerData*>(argument.data);
}

}  // namespace

// ---- Hotspot ----

CHotspotItemController::~CHotspotItemController() { StopHold(); }

void CHotspotItemController::RegisterProperties(CLKPropertyMap& properties)
{
    properties.Add("hold-duration", CLKPropertyT<float>::NewForMember(properties, "hold-duration", &m_holdDuration));
}

void CHotspotItemController::DeclareEvents(bool declare)
{
    if (declare) {
        DeclareEvent("onTriggered");
    } else {
        DisconnectOwnEvent("onTriggered");
    }
}

void CHotspotItemController::Connect(bool connect)
{
    if (connect) {
        ConnectEvent("Mouse", "onPrimaryDown", this, &CHotspotItemController::OnPressed);
        ConnectEvent("Mouse", "onPrimaryUp", this, &CHotspotItemController::OnReleased);
        // Sliding off the child ends the hold just as lifting the finger does.
        ConnectEvent("Mouse", "onLeave", this, &CHotspotItemController::OnReleased);
    } else {
        for (const char* name : { "onPrimaryDown", "onPrimaryUp", "onLeave" }) {
            DisconnectEvent("Mouse", name);
        }
    }
}

void CHotspotItemController::OnAttached() { m_running = false; }

void CHotspotItemController::OnDetached() { StopHold(); }

void CHotspotItemController::OnPressed(CLKBaseItem*, const LKEventArgument&)
{
    // A second press does not restart the hold.
    if (m_running || !g_pUIManager) {
        return;
    }
    m_running = true;
    // The property counts milliseconds and the timer takes seconds, so 1500 becomes 1.5. The
    // callback captures this, which is why the hold must be stopped before the controller goes
    // away.
    m_timerId = g_pUIManager->StartTimer(InstanceName(), m_holdDuration / 1000.0f, [this]() { OnHoldElapsed(); });
}

void CHotspotItemController::OnReleased(CLKBaseItem*, const LKEventArgument&) { StopHold(); }

void CHotspotItemController::OnHoldElapsed()
{
    // A callback that arrives after the hold was stopped must not raise the event.
    if (!m_running) {
        return;
    }
    InvokeEvent("onTriggered", nullptr);
    // Killing the timer after the event limits a press to one trigger; a finger that stays down
    // starts no new hold.
    StopHold();
}

void CHotspotItemController::StopHold()
{
    if (!m_running) {
        return;
    }
    if (g_pUIManager) {
        // The timer is found by item id and timer id together, so the item must keep the id it had
        // when OnPressed started the timer.
        g_pUIManager->KillTimer(InstanceName(), m_timerId);
    }
    m_running = false;
}

CTString CHotspotItemController::InstanceName() const { return GetItem() ? GetItem()->GetId() : CTString(); }

// ---- Observation mouse area ----

void CObservationMouseAreaController::RegisterProperties(CLKPropertyMap& properties)
{
    properties.Add("observation-screen-name", CLKPropertyT<CTString>::NewForMember(
                                                  properties, "observation-screen-name", &m_observationScreenName));
    properties.Add("control-id", CLKPropertyT<CTString>::NewForMember(properties, "control-id", &m_controlId));
    properties.Add("touch-color", CLKPropertyT<CTString>::NewForMember(properties, "touch-color", &m_touchColor));
}

void CObservationMouseAreaController::DeclareEvents(bool declare)
{
    for (const char* name : kAreaEvents) {
        if (declare) {
            DeclareEvent(name);
        } else {
            DisconnectOwnEvent(name);
        }
    }
}

void CObservationMouseAreaController::Connect(bool connect)
{
    if (connect) {
        ConnectEvent("mouse", "onPrimaryClick", this, &CObservationMouseAreaController::OnClick);
        ConnectEvent("mouse", "onPrimaryDown", this, &CObservationMouseAreaController::OnFingerDown);
        ConnectEvent("mouse", "onPrimaryUp", this, &CObservationMouseAreaController::OnFingerUp);
    } else {
        for (const char* name : kAreaEvents) {
            DisconnectEvent("mouse", name);
        }
    }
}

void CObservationMouseAreaController::OnFingerDown(CLKBaseItem*, const LKEventArgument& argument)
{
    TintTouchArea(m_touchColor);
    const LKPointerData* pointer = PointerOf(argument);
    if (!m_observationScreenName.empty() && pointer && GetItem()) {
        // The position is taken as local to this item; the report gets it both as it is and in
        // root coordinates.
        const LKPoint screen = GetItem()->ToRootCoordinates(pointer->position);
        ReportClickDown(m_observationScreenName, m_controlId, pointer->position.x, pointer->position.y, screen.x,
                        screen.y);
    }
    // Forwarded even when no report was made, so switching the reports off does not silence the
    // area.
    InvokeEvent("onPrimaryDown", argument.data);
}

void CObservationMouseAreaController::OnFingerUp(CLKBaseItem*, const LKEventArgument& argument)
{
    TintTouchArea("transparent");
    const LKPointerData* pointer = PointerOf(argument);
    if (!m_observationScreenName.empty() && pointer && GetItem()) {
        // A release reports whether the finger still hits the item, not where it was lifted.
        ReportClickUp(m_observationScreenName, GetItem()->HitTestLocal(pointer->position));
    }
    InvokeEvent("onPrimaryUp", argument.data);
}

void CObservationMouseAreaController::OnClick(CLKBaseItem*, const LKEventArgument& argument)
{
    InvokeEvent("onPrimaryClick", argument.data);
}

void CObservationMouseAreaController::TintTouchArea(const CTString& color)
{
    if (CLKBaseItem* area = FindChild("TouchArea")) {
        area->SetProperty<std::string>("color", color);
    }
}

}  // namespace StallCommon
