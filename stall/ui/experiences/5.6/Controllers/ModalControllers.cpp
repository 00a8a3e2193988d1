/*
 * Runs the experience's modals through one life cycle: hidden, entering, shown, exiting, finished.
 * A constant row per modal gives the child to animate, the animation names and lengths, the
 * time-out and the driver call that closes it, while subclasses supply texts, tracks and touch
 * handling. LoadCopy has to run before PlayEnter, because it finds the child that both animations
 * move. The end of the enter starts the time-out where there is one; the time-out or a touch plays
 * the exit, and the end of the exit tells the driver to close the modal.
 */
#include "stall/ui/experiences/5.6/Controllers/ModalControllers.h"

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

namespace Exp56 {

namespace {

constexpr const char* kModalCategory = "Experience Driver 5.6";

using ModalDriver = CExperienceDriver_56;

// One row a modal; some run their exit under the enter's name.
// clang-format off
const ModalRow kCheckoutConfirmationModal{ "base",
    "CustomerCheckoutConfirmationEnter", 0.1425f, "CustomerCheckoutConfirmationEnter", 0.1425f, &EaseBackIn, true,
    "CustomerCheckoutConfirmationControllerTimerID", &ModalDriver::GetCustomerCheckoutConfirmationTimeSeconds,
    nullptr };
// Enter and exit have names of their own here, so the flag after the easing is false: it is true
// just in the rows where the exit reuses the enter's name.
const ModalRow kLogoutConfirmationModal{ "Base",
    "LogoutConfirmationEnter", 1.0f, "LogoutConfirmationExit", 1.0f, &EaseCubicInOut, false,
    "LogoutConfirmationControllerTimerID", &ModalDriver::GetLogoutConfirmationTimeoutSeconds,
    &ModalDriver::CloseLogoutConfirmation };
const ModalRow kCustomerMessageModal{ "customer-message-base",
    "CustomerMessageEnter", 1.0f, "CustomerMessageExit", 1.0f, &EaseCubicInOut, false,
    "CustomerMessageControllerTimerID", &ModalDriver::GetCustomerMessageTimeSeconds,
    &ModalDriver::CloseCustomerMessage };
const ModalRow kDeliveryOverlayModal{ "delivery-overlay-base",
    "DeliveryOverlayEnter", 1.0f, "DeliveryOverlayEnter", 1.0f, &EaseLinear, true,
    "DeliveryOverlayModalTimerID", &ModalDriver::GetDeliveryOverlayTimeSeconds, &ModalDriver::CloseDeliveryOverlay };
// The shared name does not mean shared timing: this alert fades in over 0.5 seconds and out over
// 1.0.
const ModalRow kTicketAssignFailureAlertModal{ "base",
    "TicketAssignFailureAlertEnter", 0.5f, "TicketAssignFailureAlertEnter", 1.0f, &EaseLinear, true,
    "TicketAssignFailureAlertTimerID", &ModalDriver::GetTicketAssignFailureAlertTimeSeconds,
    &ModalDriver::CloseTicketAssignFailureAlert };
// The null time-out getter makes TimeoutSeconds return -1, so this modal gets no timer and stays
// until it is touched or closed from outside.
const ModalRow kStillHereWarningModal{ "Base",
    "StillHereWarningEnter", 0.5f, "StillHereWarningExit", 0.5f, &EaseLinear, false,
    "", nullptr, &ModalDriver::CloseStillHereWarning };
// clang-format on

}  // namespace

CModalController::CModalController(const ModalRow& row)
    : m_row(row)
{}

// The item goes with its controller: nothing may call back into it afterwards.
CModalController::~CModalController()
{
    // The timer's callback captures this controller, so it must not outlive it.
    StopTimeout();
    if (m_state == ModalState::Entering || m_state == ModalState::Exiting) {
        RemoveAnimations();
    }
}

void CModalController::RemoveAnimations()
{
    CLKAnimationManager& animations = CLKAnimationManager::Get();
    animations.RemoveAnimation(m_row.enterName);
    animations.RemoveAnimation(m_row.exitName);
}

void CModalController::OnDetached() { StopTimeout(); }

// A timer may still be pending afterwards. That does no harm to the state: OnTimeout acts only on
// a shown modal, and StartTimeout replaces an old timer when the modal has entered again.
void CModalController::OnHide()
{
    RemoveAnimations();
    m_state = ModalState::Hidden;
}

// Falls back to the key itself when there is no driver or no mode. The ticket alert relies on this
// to recognise missing copy.
std::string CModalController::Copy(const std::string& key) const
{
    CRetailUIMode* mode = m_driver ? m_driver->GetUIMode() : nullptr;
    return mode ? mode->GetCopyText(key) : key;
}

void CModalController::SetText(const char* property, const std::string& text)
{
    if (GetItem()) {
        static_cast<CLKBaseItem*>(GetItem())->SetProperty(property, CTString(text));
    }
}

void CModalController::LayOutChild(const char* child)
{
    if (CLKBaseItem* item = FindChild(child)) {
        item->LayoutTree();
    }
}

// Keeps the child for all later animations. It may be null: PlayEnter and PlayExit then skip the
// movement but still go through their end steps.
void CModalController::LoadCopy()
{
    m_animatedItem = FindChild(m_row.animatedChild);
    FillCopy();
}

// Needs m_animatedItem to be set; PlayEnter and PlayExit test it first.
void CModalController::Animate(const char* name, float seconds, const std::vector<Track>& tracks,
                               void (CModalController::*finished)(CLKAnimation*))
{
    m_animatedItem->SetVisible(true);
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(name, seconds);
    animation->SetFinishedCallback(this, finished);
    for (const Track& track : tracks) {
        // A track with a start value puts the property there at once; one without leaves it where
        // it is, which lets an exit continue from a half-finished enter.
        if (track.hasStart) {
            m_animatedItem->SetProperty<float>(track.property, track.start);
        }
        animation->AddTrack(track.key, m_animatedItem, track.property, false);
        animation->AddFloatKeyframe(track.key, 100.0f, track.target, m_row.easing);
    }
}

void CModalController::PlayEnter()
{
    // Only a hidden modal can enter, so a repeated call does not restart the animation. OnHide
    // sets the state back to Hidden and so allows a new enter.
    if (m_state != ModalState::Hidden) {
        return;
    }
    m_state = ModalState::Entering;
    if (!m_animatedItem) {
        // Nothing to move: the modal still shows for its time and ends.
        std::string modal = m_row.enterName;
        // Cuts the ending off for the log, so "DeliveryOverlayEnter" becomes "DeliveryOverlay".
        // This expects the enter name in every row to end in "Enter"; a name shorter than five
        // characters would make the subtraction wrap and erase throw.
        modal.erase(modal.size() - std::string("Enter").size());
        LOG_ERROR(kModalCategory, "Modal %s has no child \"%s\" to animate", modal.c_str(), m_row.animatedChild);
        OnEnterFinished();
        return;
    }
    Animate(m_row.enterName, m_row.enterSeconds, EnterTracks(), &CModalController::EnterFinished);
}

void CModalController::PlayExit()
{
    // Without a child the exit ends within this call, and with it possibly the controller's life,
    // so callers must not touch members after PlayExit.
    if (!m_animatedItem) {
        OnExitFinished();
        return;
    }
    // An exit under the enter's name takes its place where it stands: the enter's end must neither jump the
    // child to the enter's targets nor start the time-out.
    std::vector<Track> tracks = ExitTracks();
    if (CLKAnimation* running = CLKAnimationManager::Get().FindAnimation(m_row.exitName)) {
        running->SetFinishedCallback(LKAnimationFinishedDelegate());
        // The values are read before the removal and written back after it, so the child stays
        // where it was seen last. If the checkout modal is cancelled with its scale at 0.4, 0.4 is
        // restored and the exit, whose tracks have no start, shrinks it from 0.4 to 0.
        std::vector<float> current;
        for (const Track& track : tracks) {
            float value = 0;
            m_animatedItem->GetProperty(track.property, value);
            current.push_back(value);
        }
        CLKAnimationManager::Get().RemoveAnimation(m_row.exitName);
        for (size_t i = 0; i < tracks.size(); ++i) {
            m_animatedItem->SetProperty<float>(tracks[i].property, current[i]);
        }
    }
    Animate(m_row.exitName, m_row.exitSeconds, tracks, &CModalController::ExitFinished);
}

// Drops the callback's argument, so that PlayEnter can run the same end step when there was no
// animation at all.
void CModalController::EnterFinished(CLKAnimation*) { OnEnterFinished(); }

void CModalController::ExitFinished(CLKAnimation*) { OnExitFinished(); }

void CModalController::OnEnterFinished()
{
    // The time-out starts only now, so the display time does not include the enter. A ticket alert
    // takes 0.5 seconds to enter, then its display time, then 1.0 second to leave.
    m_state = ModalState::Shown;
    if (m_row.removesEnterAtEnds) {
        CLKAnimationManager::Get().RemoveAnimation(m_row.enterName);
    }
    StartTimeout();
}

void CModalController::OnExitFinished()
{
    // State and animation are dealt with before Close, since no member may be used after it.
    m_state = ModalState::Finished;
    if (m_row.removesEnterAtEnds) {
        CLKAnimationManager::Get().RemoveAnimation(m_row.enterName);
    }
    // The driver removes the modal, and this controller with it.
    Close();
}

std::vector<CModalController::Track> CModalController::EnterTracks() const
{
    return { { "opacity", "opacity", true, 0, 1 } };
}

std::vector<CModalController::Track> CModalController::ExitTracks() const
{
    return { { "opacity", "opacity", true, 1, 0 } };
}

// A negative result means no time-out. Without a driver the result is 0, which still starts a
// timer.
int32_t CModalController::TimeoutSeconds() const
{
    if (!m_row.timeout) {
        return -1;
    }
    return m_driver ? (m_driver->*m_row.timeout)() : 0;
}

void CModalController::Close()
{
    if (m_driver && m_row.close) {
        (m_driver->*m_row.close)();
    }
}

void CModalController::StartTimeout()
{
    const int32_t seconds = TimeoutSeconds();
    if (seconds < 0 || !g_pUIManager) {
        return;
    }
    // Kills the earlier timer first; its id would otherwise be overwritten and could no longer be
    // stopped.
    if (m_timerId != -1) {
        g_pUIManager->KillTimer(m_row.timerName, m_timerId);
    }
    m_timerId = g_pUIManager->StartTimer(m_row.timerName, static_cast<float>(seconds), [this] { OnTimeout(); });
}

// May be called repeatedly: -1 marks that no timer is pending, and the id is cleared even if the
// UI manager is already gone.
void CModalController::StopTimeout()
{
    if (m_timerId == -1) {
        return;
    }
    if (g_pUIManager) {
        g_pUIManager->KillTimer(m_row.timerName, m_timerId);
    }
    m_timerId = -1;
}

void CModalController::OnTimeout()
{
    // Clears the id of the timer that has just fired, also when the modal is not shown and nothing
    // else happens.
    StopTimeout();
    if (m_state == ModalState::Shown) {
        // Set before PlayExit, which without a child goes straight on to Finished and Close.
        m_state = ModalState::Exiting;
        PlayExit();
    }
}

// ---- Customer checkout confirmation ----

CCustomerCheckoutConfirmationController::CCustomerCheckoutConfirmationController()
    : CModalController(kCheckoutConfirmationModal)
{}

// Both branches must name the same paths and events, or a connection would be left behind.
void CCustomerCheckoutConfirmationController::Connect(bool connect)
{
    if (connect) {
        ConnectEvent("base.yes", "onClicked", this, &CCustomerCheckoutConfirmationController::OnYesClicked);
        ConnectEvent("base.cancel", "onClicked", this, &CCustomerCheckoutConfirmationController::OnCancelClicked);
    } else {
        DisconnectEvent("base.yes", "onClicked");
        DisconnectEvent("base.cancel", "onClicked");
    }
}

void CCustomerCheckoutConfirmationController::FillCopy()
{
    SetText("text", Copy("CustomerCheckoutConfirmationMessage"));
    SetText("yes-text", Copy("CustomerCheckoutConfirmationYesText"));
    SetText("cancel-text", Copy("CustomerCheckoutConfirmationCancelText"));
}

// Zooms out of the centre of the modal.
std::vector<CModalController::Track> CCustomerCheckoutConfirmationController::EnterTracks() const
{
    // Position and size come from the root item, not from the animated child. With the root at x
    // 100 and 400 wide, x runs from 300 to 100 while the scale grows from 0 to 1, so the modal
    // opens from its middle.
    const CLKBaseItem* root = static_cast<const CLKBaseItem*>(GetItem());
    const float x = root ? root->GetX() : 0;
    const float y = root ? root->GetY() : 0;
    const float w = root ? root->GetWidth() : 0;
    const float h = root ? root->GetHeight() : 0;
    return { { "x", "x", true, x + w * 0.5f, x },
             { "y", "y", true, y + h * 0.5f, y },
             { "width", "scale-width", true, 0, 1.0f },
             { "height", "scale-height", true, 0, 1.0f } };
}

// The way back to the centre. The tracks have no start value, so the zero in that place is unused
// and a touch during the enter shrinks the modal from its present size.
std::vector<CModalController::Track> CCustomerCheckoutConfirmationController::ExitTracks() const
{
    const CLKBaseItem* root = static_cast<const CLKBaseItem*>(GetItem());
    const float x = root ? root->GetX() : 0;
    const float y = root ? root->GetY() : 0;
    const float w = root ? root->GetWidth() : 0;
    const float h = root ? root->GetHeight() : 0;
    return { { "x", "x", false, 0, x + w * 0.5f },
             { "y", "y", false, 0, y + h * 0.5f },
             { "width", "scale-width", false, 0, 0 },
             { "height", "scale-height", false, 0, 0 } };
}

// Replaces the row's close call, which is null for this modal, because the driver also needs the
// customer's choice.
void CCustomerCheckoutConfirmationController::Close()
{
    if (m_driver) {
        m_driver->CloseCustomerCheckoutConfirmation(m_confirmed);
    }
}

// A touch ends the modal whatever its state; the last choice counts.
void CCustomerCheckoutConfirmationController::Choose(bool confirmed)
{
    // This method leaves m_state alone, so a timer still running could find the modal Shown and
    // start the exit a second time.
    StopTimeout();
    // Stored before PlayExit, which reaches Close within the same call if there is no child to
    // animate.
    m_confirmed = confirmed;
    PlayExit();
}

void CCustomerCheckoutConfirmationController::OnYesClicked(CLKBaseItem*, const LKEventArgument&) { Choose(true); }

void CCustomerCheckoutConfirmationController::OnCancelClicked(CLKBaseItem*, const LKEventArgument&) { Choose(false); }

// ---- Logout confirmation ----

CLogoutConfirmationController::CLogoutConfirmationController()
    : CModalController(kLogoutConfirmationModal)
{}

// Six connections, three for each button; the loop below undoes the same six.
void CLogoutConfirmationController::Connect(bool connect)
{
    static const char* const kLogout = "Base.LogoutArea.LogoutButton";
    static const char* const kCancel = "Base.CancelArea.CancelButton";
    if (connect) {
        ConnectEvent(kLogout, "onPrimaryClick", this, &CLogoutConfirmationController::OnLogoutClicked);
        ConnectEvent(kLogout, "onPrimaryDown", this, &CLogoutConfirmationController::OnLogoutDown);
        ConnectEvent(kLogout, "onPrimaryUp", this, &CLogoutConfirmationController::OnLogoutUp);
        ConnectEvent(kCancel, "onPrimaryClick", this, &CLogoutConfirmationController::OnCancelClicked);
        ConnectEvent(kCancel, "onPrimaryDown", this, &CLogoutConfirmationController::OnCancelDown);
        ConnectEvent(kCancel, "onPrimaryUp", this, &CLogoutConfirmationController::OnCancelUp);
    } else {
        for (const char* path : { kLogout, kCancel }) {
            DisconnectEvent(path, "onPrimaryClick");
            DisconnectEvent(path, "onPrimaryDown");
            DisconnectEvent(path, "onPrimaryUp");
        }
    }
}

void CLogoutConfirmationController::FillCopy() { SetText("logout-text", Copy("LogoutConfirmationButtonText")); }

// Slides in from one width to the left.
std::vector<CModalController::Track> CLogoutConfirmationController::EnterTracks() const
{
    // The child's present x is taken as its resting place, so it must be laid out before the
    // enter. At x 0 and 300 wide it slides from -300 to 0.
    const float x = m_animatedItem->GetX();
    return { { "x", "x", true, x - m_animatedItem->GetWidth(), x } };
}

std::vector<CModalController::Track> CLogoutConfirmationController::ExitTracks() const
{
    const float x = m_animatedItem->GetX();
    return { { "x", "x", true, x, x - m_animatedItem->GetWidth() } };
}

void CLogoutConfirmationController::OnLogoutClicked(CLKBaseItem*, const LKEventArgument&)
{
    // Only a shown modal reacts. The first click moves the state to Exiting, so a second one
    // cannot confirm the logout again.
    if (m_state != ModalState::Shown) {
        return;
    }
    if (m_driver) {
        m_driver->ConfirmLogout();
    }
    StopTimeout();
    // As in OnTimeout, the state changes before PlayExit, because that call may already finish and
    // close the modal.
    m_state = ModalState::Exiting;
    PlayExit();
}

void CLogoutConfirmationController::OnCancelClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (m_state != ModalState::Shown) {
        return;
    }
    StopTimeout();
    m_state = ModalState::Exiting;
    PlayExit();
}

// Stores the padding on the root item, then lays out the "Base" child again so that it takes
// effect. Outside Shown it does nothing, which keeps a late release from laying out a child that
// is sliding away.
void CLogoutConfirmationController::Press(const char* property, int padding)
{
    if (m_state != ModalState::Shown || !GetItem()) {
        return;
    }
    static_cast<CLKBaseItem*>(GetItem())->SetProperty(property, padding);
    LayOutChild("Base");
}

// ---- Customer message ----

CCustomerMessageController::CCustomerMessageController()
    : CModalController(kCustomerMessageModal)
{}

void CCustomerMessageController::FillCopy()
{
    CRetailUIMode* mode = m_driver ? m_driver->GetUIMode() : nullptr;
    // The flag must be set before the texts are filled. Without a mode the welcome text is empty,
    // while the checkout text falls back to its key.
    SetText("customer-message-text", m_customerCheckedIn ? (mode ? mode->GetCopyVariable("WelcomeMessage") : "")
                                                         : Copy("CustomerMessage_Checkout"));
    SetText("customer-message-color", "#ef242b");
}

// Rises into place from one height below (the y axis grows upwards).
std::vector<CModalController::Track> CCustomerMessageController::EnterTracks() const
{
    // With y 40 and a height of 100 the child starts at -60 and rises to 40; the exit runs the
    // same way back.
    const float y = m_animatedItem->GetY();
    return { { "y", "y", true, y - m_animatedItem->GetHeight(), y } };
}

std::vector<CModalController::Track> CCustomerMessageController::ExitTracks() const
{
    const float y = m_animatedItem->GetY();
    return { { "y", "y", true, y, y - m_animatedItem->GetHeight() } };
}

// ---- Delivery overlay ----

CDeliveryOverlayController::CDeliveryOverlayController()
    : CModalController(kDeliveryOverlayModal)
{}

void CDeliveryOverlayController::FillCopy()
{
    // Picks the wording without a name when no carhop name is known, so the flag has to be set
    // before this runs.
    SetText("message-text", Copy(m_hasCarhopName ? "DeliveryOverlayMessage" : "DeliveryOverlayMessageNoCarhopName"));
}

// ---- Ticket assign failure alert ----

CTicketAssignFailureAlertController::CTicketAssignFailureAlertController()
    : CModalController(kTicketAssignFailureAlertModal)
{}

void CTicketAssignFailureAlertController::FillCopy()
{
    // Without copy in the campaign the alert still says something useful.
    static const struct {
        const char* property;
        const char* key;
        const char* builtIn;
    } kTexts[] = {
        { "header-text", "TicketAssignFailureAlertHeader", "Something went wrong." },
        { "message-text", "TicketAssignFailureAlertMessage",
          "Press the red button and tell the operator\nyou have a mobile order." },
        { "footer-text", "TicketAssignFailureAlertFooter",
          "P.S. Your order is safe and sound. We just need to know where to bring it!" },
    };
    for (const auto& text : kTexts) {
        const std::string copy = Copy(text.key);
        // Copy that equals its key counts as missing, and the built-in sentence takes its place.
        // This also covers a missing driver or mode, where Copy returns the key.
        SetText(text.property, copy == text.key ? std::string(text.builtIn) : copy);
    }
}

// ---- Still-here warning ----

CStillHereWarningController::CStillHereWarningController()
    : CModalController(kStillHereWarningModal)
{}

void CStillHereWarningController::Connect(bool connect)
{
    static const char* const kButton = "Base.ButtonBackground.StillHereButton";
    if (connect) {
        ConnectEvent(kButton, "onPrimaryClick", this, &CStillHereWarningController::OnClicked);
        ConnectEvent(kButton, "onPrimaryDown", this, &CStillHereWarningController::OnDown);
        ConnectEvent(kButton, "onPrimaryUp", this, &CStillHereWarningController::OnUp);
    } else {
        DisconnectEvent(kButton, "onPrimaryClick");
        DisconnectEvent(kButton, "onPrimaryDown");
        DisconnectEvent(kButton, "onPrimaryUp");
    }
}

void CStillHereWarningController::OnShow()
{
    if (m_animatedItem) {
        m_animatedItem->SetVisible(true);
    }
}

// Hides the child as well, then lets the base remove the animations and reset the state; OnShow
// makes the child visible again.
void CStillHereWarningController::OnHide()
{
    if (m_animatedItem) {
        m_animatedItem->SetVisible(false);
    }
    CModalController::OnHide();
}

void CStillHereWarningController::FillCopy()
{
    SetText("message-text", Copy("StillHereWarningText"));
    SetText("button-text", Copy("StillHereWarningButtonText"));
}

// Leaves out the base's StartTimeout: the warning waits for a touch.
void CStillHereWarningController::OnEnterFinished() { m_state = ModalState::Shown; }

void CStillHereWarningController::OnExitFinished()
{
    m_state = ModalState::Finished;
    // The child is hidden before Close, as the controller may be gone after it.
    if (m_animatedItem) {
        m_animatedItem->SetVisible(false);
    }
    Close();
}

void CStillHereWarningController::OnClicked(CLKBaseItem*, const LKEventArgument&)
{
    // The guard lets the driver hear of one touch per showing, since the state leaves Shown below.
    // There is no timer to stop here.
    if (m_state != ModalState::Shown) {
        return;
    }
    if (m_driver) {
        m_driver->OnStillHere();
    }
    m_state = ModalState::Exiting;
    PlayExit();
}

// Works like the logout modal's Press, but with a single button the property is fixed.
void CStillHereWarningController::Press(int padding)
{
    if (m_state != ModalState::Shown || !GetItem()) {
        return;
    }
    static_cast<CLKBaseItem*>(GetItem())->SetProperty("button-padding-bottom", padding);
    LayOutChild("Base");
}

}  // namespace Exp56
