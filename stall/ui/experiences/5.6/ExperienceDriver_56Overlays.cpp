/*
 * Decides which overlays of the driver are up and keeps their items, flags and reports in step.
 * Callers propose or withdraw an overlay id and ask for arbitration; RunOverlayArbitration closes
 * losers before it opens anything, using OpenModalItem and RemoveModalItem for those with an item
 * of their own. CloseDisallowedOverlays and OnUIModeDeactivated take modals down directly, without
 * that pass. The flags behind Flags(id) are shared by these paths, so a path that removes an item
 * must also clear showing. The learn-more path further needs m_learnMoreAction stored before its
 * overlay is proposed.
 */
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"

#include "data/marketing/MarketingRecords.h"
#include "data/report/shared/ExperienceStateStreams.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/packages/Exp56Controllers.h"
#include "stall/ui/experiences/5.6/Controllers/ModalControllers.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

using namespace ExperienceOverlayId;

// Ties an overlay id to the item type and item id used to create and later remove it.
struct ModalEntry {
    int id;
    const char* name;
    const char* itemId;
    // True puts the item in the window's root, false under the main layer. Creation and removal
    // both follow this value, so they look in the same place.
    bool root;
    // Read when opening fails, to decide whether a close is reported. StillHereWarning is the one
    // row with false, as the other paths also send no report for it.
    bool reported;
};

// RedButtonTray and VisitCompleteMessage have no row: this code creates no item for them and
// handles them by flags.
const ModalEntry kModals[] = {
    { LearnMoreModal, "LearnMoreModal", "LearnMoreModalID", true, true },
    { CustomerMessage, "CustomerMessage", "CustomerMessageID", false, true },
    { CustomerCheckoutConfirmation, "CustomerCheckoutConfirmation", "CustomerCheckoutConfirmationID", true, true },
    { LogoutConfirmation, "LogoutConfirmation", "LogoutConfirmationID", false, true },
    { DeliveryOverlay, "DeliveryOverlay", "DeliveryOverlayID", true, true },
    { StillHereWarning, "StillHereWarning", "StillHereWarningID", false, false },
    { TicketAssignFailureAlert, "TicketAssignFailureAlert", "TicketAssignFailureAlertID", true, true },
};

// The report streams of the modals, in the order they are registered and removed.
const char* const kReportedModals[] = { "LearnMoreModal",          "CustomerCheckoutConfirmation",
                                        "CustomerMessage",         "DeliveryOverlay",
                                        "RedButtonTray",           "LogoutConfirmation",
                                        "TicketAssignFailureAlert" };

const ModalEntry* FindModal(int id)
{
    for (const ModalEntry& modal : kModals) {
        if (modal.id == id) {
            return &modal;
        }
    }
    return nullptr;
}

const char* ModalName(int id)
{
    if (id == RedButtonTray) {
        return "RedButtonTray";
    }
    const ModalEntry* modal = FindModal(id);
    return modal ? modal->name : "";
}

CLKBaseItem* MainLayer() { return g_pUIManager ? g_pUIManager->GetMainLayer() : nullptr; }

}  // namespace

// ---- Overlays ----

void CExperienceDriver_56::ProposeDisabledOverlay(int id)
{
    Flags(id).proposed = true;
    Flags(id).disabled = true;
}

bool CExperienceDriver_56::IsModalShowing() const
{
    // These four are the kModals rows with root set; modals placed on the main layer do not count.
    return S(LearnMoreModal) || S(CustomerCheckoutConfirmation) || S(DeliveryOverlay) || S(TicketAssignFailureAlert);
}

void CExperienceDriver_56::ResetOverlays()
{
    ResetOverlayTable();
    m_learnMoreAction.reset();
    ClearRearbitration();
}

void CExperienceDriver_56::ResetOverlayTable()
{
    m_overlays.Reset();
    // LearnMoreModal and DeliveryOverlay are left out of this base set; ShowLearnMore and
    // ProposeDeliveryOverlay grant them when needed.
    m_overlays.SetAllowed({ RedButtonTray, Idle, CustomerMessage, CustomerCheckoutConfirmation, LogoutConfirmation,
                            TicketAssignFailureAlert });
    ProposeOverlay(Idle);
}

void CExperienceDriver_56::Opened(int id)
{
    const char* name = ModalName(id);
    LOG_DEBUG(kCategory, "Modal %s opened", name);
    ReportModalOpened(name);
}

// Reason 1 comes from CloseDisallowedOverlays, 3 from LearnMoreActionClosed, and 2 from
// arbitration, a failed opening or a deactivated UI mode.
void CExperienceDriver_56::Closed(int id, int reason)
{
    const char* name = ModalName(id);
    LOG_DEBUG(kCategory, "Modal %s closed (%d)", name, reason);
    ReportModalClosed(name, reason);
}

// Creates the item of a modal and hands back its controller, or undoes the opening and returns
// null. The id must have a row in kModals, and callers set showing beforehand, so a null result
// needs no cleanup from them.
Core::CLKItemController* CExperienceDriver_56::OpenModalItem(int id)
{
    const ModalEntry* modal = FindModal(id);
    CLKBaseItem* item = nullptr;
    if (modal->root) {
        if (GetWindow()) {
            GetWindow()->CreateRootItem(modal->itemId, modal->name);
            item = GetWindow()->GetItemGraph().FindChild(modal->itemId);
        }
    } else if (CLKBaseItem* main = MainLayer()) {
        item = GetPackageManager().CreateItem(modal->name);
        if (item) {
            item->Initialize();
            if (auto* laidOut = dynamic_cast<Core::CLKItem*>(item)) {
                laidOut->SetAnchors(LKAnchors::Fill);
            }
            item->SetVisible(true);
            main->AddChild(modal->itemId, item);
            main->LayoutTree();
        }
    }
    // A null item casts to null, so a missing window, layer or item type all end in the failure
    // path below.
    auto* withController = dynamic_cast<Core::CLKItem*>(item);
    Core::CLKItemController* controller = withController ? withController->GetController() : nullptr;
    if (controller) {
        return controller;
    }
    // Without its item tree or controller the modal could never end: it is not shown at all.
    LOG_ERROR(kCategory, "Cannot show modal %s: %s", modal->name,
              item ? "its item has no controller" : "its item type cannot be created");
    if (item) {
        RemoveModalItem(id);
    }
    // Takes back the flag the caller has just set and the proposal, or later passes would treat
    // the modal as open or try it again.
    Flags(id).showing = false;
    WithdrawOverlay(id);
    if (modal->reported) {
        Closed(id, 2);
    }
    return nullptr;
}

void CExperienceDriver_56::RemoveModalItem(int id)
{
    const ModalEntry* modal = FindModal(id);
    if (!modal) {
        return;
    }
    if (modal->root) {
        if (GetWindow()) {
            GetWindow()->RemoveRootItem(modal->itemId);
        }
    } else if (CLKBaseItem* main = MainLayer()) {
        main->DeleteChildById(modal->itemId);
    }
}

// Settles the overlays in one pass: first closings in precedence order, then openings. A block
// that loses to a rival also withdraws its own proposal, which keeps the opening half from
// bringing it back. For example, with LearnMoreModal open and CustomerMessage newly proposed, the
// first block clears, reports and removes LearnMoreModal and withdraws it, and the CustomerMessage
// block further down can then open its item.
void CExperienceDriver_56::RunOverlayArbitration()
{
    // Closing, in precedence order.
    if (S(LearnMoreModal) &&
        (!P(LearnMoreModal) || !A(LearnMoreModal) || (P(RedButtonTray) && !S(RedButtonTray)) || P(DeliveryOverlay) ||
         P(VisitCompleteMessage) || (P(CustomerMessage) && !S(CustomerMessage)) ||
         (P(StillHereWarning) && !S(StillHereWarning)) ||
         (P(TicketAssignFailureAlert) && !S(TicketAssignFailureAlert)))) {
        Flags(LearnMoreModal).showing = false;
        // Withdrawn only when a rival is proposed. If !A(LearnMoreModal) alone closed the modal,
        // its proposal is left standing for a later pass.
        if (P(RedButtonTray) || P(CustomerMessage) || P(DeliveryOverlay) || P(VisitCompleteMessage) ||
            P(StillHereWarning) || P(TicketAssignFailureAlert)) {
            WithdrawOverlay(LearnMoreModal);
        }
        Closed(LearnMoreModal, 2);
        RemoveModalItem(LearnMoreModal);
        EndLearnMoreActionUnclosed();
    }
    // This modal and DeliveryOverlay give way to each other, and the one already open loses.
    // Withdrawing here matters: otherwise the opening half would find this modal still proposed
    // and could put it up again beside DeliveryOverlay.
    if (S(CustomerCheckoutConfirmation) &&
        (!P(CustomerCheckoutConfirmation) || !A(CustomerCheckoutConfirmation) || P(DeliveryOverlay))) {
        Flags(CustomerCheckoutConfirmation).showing = false;
        Closed(CustomerCheckoutConfirmation, 2);
        if (P(DeliveryOverlay)) {
            WithdrawOverlay(CustomerCheckoutConfirmation);
        }
        RemoveModalItem(CustomerCheckoutConfirmation);
    }
    // The last case applies even when the modal is not open: while VisitCompleteMessage is up, a
    // proposed logout question is dropped before the opening half sees it.
    if ((S(LogoutConfirmation) && (!P(LogoutConfirmation) || !A(LogoutConfirmation) || P(RedButtonTray) ||
                                   (P(StillHereWarning) && !S(StillHereWarning)))) ||
        (S(VisitCompleteMessage) && P(LogoutConfirmation))) {
        Flags(LogoutConfirmation).showing = false;
        Closed(LogoutConfirmation, 2);
        if (P(StillHereWarning) || P(RedButtonTray) || P(VisitCompleteMessage)) {
            WithdrawOverlay(LogoutConfirmation);
        }
        RemoveModalItem(LogoutConfirmation);
    }
    if (S(TicketAssignFailureAlert) && (!P(TicketAssignFailureAlert) || !A(TicketAssignFailureAlert))) {
        Flags(TicketAssignFailureAlert).showing = false;
        Closed(TicketAssignFailureAlert, 2);
        RemoveModalItem(TicketAssignFailureAlert);
    }
    if (S(StillHereWarning) && (!P(StillHereWarning) || !A(StillHereWarning))) {
        Flags(StillHereWarning).showing = false;
        RemoveModalItem(StillHereWarning);
    }
    // An open DeliveryOverlay yields to TicketAssignFailureAlert, but the alert's own closing
    // block has no test for DeliveryOverlay, so the reverse does not happen.
    if (S(DeliveryOverlay) && (!P(DeliveryOverlay) || !A(DeliveryOverlay) || P(CustomerCheckoutConfirmation) ||
                               P(TicketAssignFailureAlert))) {
        Flags(DeliveryOverlay).showing = false;
        Closed(DeliveryOverlay, 2);
        if (P(CustomerCheckoutConfirmation) || P(TicketAssignFailureAlert)) {
            WithdrawOverlay(DeliveryOverlay);
        }
        RemoveModalItem(DeliveryOverlay);
    }
    if (S(CustomerMessage) && (!P(CustomerMessage) || !A(CustomerMessage))) {
        Flags(CustomerMessage).showing = false;
        Closed(CustomerMessage, 2);
        RemoveModalItem(CustomerMessage);
    }

    // Opening.
    if (P(LearnMoreModal) && B(LearnMoreModal) && !S(LearnMoreModal)) {
        // The modal has nothing to build from without a stored action, so its proposal is dropped
        // rather than tried on each pass.
        if (m_learnMoreAction) {
            // Set before OpenModalItem, whose failure path clears it; set afterwards it would mark
            // a failed modal as open. The other modals follow the same order.
            Flags(LearnMoreModal).showing = true;
            if (Core::CLKItemController* opened = OpenModalItem(LearnMoreModal)) {
                Opened(LearnMoreModal);
                if (auto* controller = dynamic_cast<Exp56::CLearnMoreController*>(opened)) {
                    controller->SetAction(*m_learnMoreAction);
                    controller->BuildModal();
                    controller->PlayEnter();
                }
            }
        } else {
            LOG_WARNING(kCategory, "Trying to display Learn More modal but no action data stored");
            WithdrawOverlay(LearnMoreModal);
            Closed(LearnMoreModal, 2);
        }
    }
    if (P(CustomerCheckoutConfirmation) && B(CustomerCheckoutConfirmation) && !S(CustomerCheckoutConfirmation)) {
        Flags(CustomerCheckoutConfirmation).showing = true;
        if (auto* controller = dynamic_cast<Exp56::CCustomerCheckoutConfirmationController*>(
                OpenModalItem(CustomerCheckoutConfirmation))) {
            controller->SetDriver(this);
            controller->LoadCopy();
            controller->PlayEnter();
            Opened(CustomerCheckoutConfirmation);
        }
    }
    if (P(DeliveryOverlay) && B(DeliveryOverlay) && !S(DeliveryOverlay)) {
        Flags(DeliveryOverlay).showing = true;
        if (auto* controller = dynamic_cast<Exp56::CDeliveryOverlayController*>(OpenModalItem(DeliveryOverlay))) {
            controller->SetDriver(this);
            // Both copy variables must exist: with EmployeeFirstName alone the controller is told
            // there is no name.
            controller->SetHasCarhopName(GetUIMode() && GetUIMode()->HasCopyVariable("EmployeeFirstName") &&
                                         GetUIMode()->HasCopyVariable("EmployeeLastName"));
            controller->LoadCopy();
            controller->PlayEnter();
            Opened(DeliveryOverlay);
        }
    }
    if (P(CustomerMessage)) {
        if (!B(CustomerMessage)) {
            Flags(CustomerMessage).showing = false;
        } else if (!S(CustomerMessage)) {
            // Outside an active retail mode the proposal is dropped, not kept, so the message does
            // not pop up when the mode returns.
            if (IsRetailModeActive()) {
                Flags(CustomerMessage).showing = true;
                if (auto* controller =
                        dynamic_cast<Exp56::CCustomerMessageController*>(OpenModalItem(CustomerMessage))) {
                    Opened(CustomerMessage);
                    controller->SetDriver(this);
                    // Reflects whether a customer record is held. m_customerCheckedIn would differ
                    // here after a goodbye that brought a record.
                    controller->SetCustomerCheckedIn(m_customer != nullptr);
                    controller->LoadCopy();
                    controller->PlayEnter();
                }
            } else {
                WithdrawOverlay(CustomerMessage);
            }
        }
    } else {
        Flags(CustomerMessage).showing = false;
    }
    if (P(LogoutConfirmation) && B(LogoutConfirmation)) {
        if (!S(LogoutConfirmation)) {
            Flags(LogoutConfirmation).showing = true;
            if (auto* controller =
                    dynamic_cast<Exp56::CLogoutConfirmationController*>(OpenModalItem(LogoutConfirmation))) {
                Opened(LogoutConfirmation);
                controller->SetDriver(this);
                controller->LoadCopy();
                controller->PlayEnter();
            }
        }
    } else if (S(LogoutConfirmation)) {
        Closed(LogoutConfirmation, 2);
        Flags(LogoutConfirmation).showing = false;
        RemoveModalItem(LogoutConfirmation);
    }
    if (P(StillHereWarning) && B(StillHereWarning)) {
        if (!S(StillHereWarning)) {
            Flags(StillHereWarning).showing = true;
            if (auto* controller = dynamic_cast<Exp56::CStillHereWarningController*>(OpenModalItem(StillHereWarning))) {
                controller->SetDriver(this);
                controller->LoadCopy();
                controller->PlayEnter();
            }
        }
    } else if (S(StillHereWarning)) {
        Flags(StillHereWarning).showing = false;
        RemoveModalItem(StillHereWarning);
    }
    if (P(TicketAssignFailureAlert) && B(TicketAssignFailureAlert) && !S(TicketAssignFailureAlert)) {
        if (IsRetailModeActive()) {
            Flags(TicketAssignFailureAlert).showing = true;
            if (auto* controller = dynamic_cast<Exp56::CTicketAssignFailureAlertController*>(
                    OpenModalItem(TicketAssignFailureAlert))) {
                controller->SetDriver(this);
                controller->LoadCopy();
                controller->PlayEnter();
                Opened(TicketAssignFailureAlert);
            }
        } else {
            WithdrawOverlay(TicketAssignFailureAlert);
        }
    }
    // The tray yields to the warning. Its proposal is withdrawn first, so the block below cannot
    // open it again in this pass.
    if (S(RedButtonTray) && P(StillHereWarning)) {
        ResetTimer(m_redButtonTimer);
        WithdrawOverlay(RedButtonTray);
        Flags(RedButtonTray).showing = false;
        Closed(RedButtonTray, 2);
    }
    if (P(RedButtonTray) && B(RedButtonTray)) {
        // Opened is sent on the change alone, while the flag below is set on each pass, so
        // repeated arbitration sends no second report.
        if (!S(RedButtonTray)) {
            Opened(RedButtonTray);
        }
        Flags(RedButtonTray).showing = true;
    } else if (S(RedButtonTray)) {
        Closed(RedButtonTray, 2);
        ResetTimer(m_redButtonTimer);
        Flags(RedButtonTray).showing = false;
    }
    Flags(VisitCompleteMessage).showing = P(VisitCompleteMessage) && B(VisitCompleteMessage);
    // Once set, these two stay marked as showing through later passes, even if their proposal
    // goes, until CloseDisallowedOverlays clears them. The three ids after them are recomputed on
    // each pass instead.
    for (int id : { LanguageToggle, OrderConfirmationPanel }) {
        if (P(id) && B(id) && !S(id)) {
            Flags(id).showing = true;
        }
    }
    for (int id : { ScrollDownArrow, ScrollUpArrow, Totals }) {
        Flags(id).showing = P(id) && B(id);
    }
}

// Takes down overlays that are up but fail A, without weighing rivals or opening anything.
void CExperienceDriver_56::CloseDisallowedOverlays()
{
    m_overlays.WithdrawUnshown();
    for (int id : { LearnMoreModal, CustomerCheckoutConfirmation, CustomerMessage, LogoutConfirmation, DeliveryOverlay,
                    StillHereWarning, TicketAssignFailureAlert }) {
        if (S(id) && !A(id)) {
            WithdrawOverlay(id);
            Flags(id).showing = false;
            RemoveModalItem(id);
            if (id != StillHereWarning) {
                Closed(id, 1);
            }
            if (id == LearnMoreModal) {
                EndLearnMoreActionUnclosed();
            }
        }
    }
    // Handled apart from the loop because the tray has a timer to reset and no item to remove.
    if (S(RedButtonTray) && !A(RedButtonTray)) {
        ResetTimer(m_redButtonTimer);
        WithdrawOverlay(RedButtonTray);
        Flags(RedButtonTray).showing = false;
        Closed(RedButtonTray, 1);
    }
    if (S(VisitCompleteMessage) && !A(VisitCompleteMessage)) {
        WithdrawOverlay(VisitCompleteMessage);
        Flags(VisitCompleteMessage).showing = false;
    }
    for (int id : { LanguageToggle, OrderConfirmationPanel, ScrollDownArrow, ScrollUpArrow, Totals }) {
        if (S(id) && !A(id)) {
            Flags(id).showing = false;
        }
    }
}

void CExperienceDriver_56::ProposeDeliveryOverlay()
{
    // Both sets of allowances are emptied before the grants, so DeliveryOverlay is the sole id
    // granted in either when arbitration runs.
    ClearAllowedToStay();
    SetAllowedToStay(DeliveryOverlay, true);
    ClearAllowedToShow();
    SetAllowedToShow(DeliveryOverlay, true);
    ProposeOverlay(DeliveryOverlay);
    RunOverlayArbitration();
    ArbitrateOverlays();
}

void CExperienceDriver_56::RegisterModalStateStreams()
{
    for (const char* name : kReportedModals) {
        AddStateStream(std::make_unique<CModalStateStream>(name));
    }
}

void CExperienceDriver_56::RemoveModalStateStreams()
{
    for (const char* name : kReportedModals) {
        RemoveStateStream("Modal", name);
    }
}

void CExperienceDriver_56::OnUIModeDeactivated()
{
    HideCurrentScreen();
    // The three modals on the main layer are taken down one by one with no arbitration; those in
    // the window root are left alone.
    for (int id : { StillHereWarning, CustomerMessage, LogoutConfirmation }) {
        if (!S(id)) {
            continue;
        }
        Flags(id).showing = false;
        WithdrawOverlay(id);
        RemoveModalItem(id);
        if (id != StillHereWarning) {
            Closed(id, 2);
        }
    }
}

void CExperienceDriver_56::OnTicketAssignFailure()
{
    ProposeOverlay(TicketAssignFailureAlert);
    ArbitrateOverlays();
}

void CExperienceDriver_56::CloseCustomerCheckoutConfirmation(bool confirmed)
{
    WithdrawOverlay(CustomerCheckoutConfirmation);
    ArbitrateOverlays();
    if (confirmed && GetUIMode()) {
        GetUIMode()->SendCustomerCheckout();
    }
}

void CExperienceDriver_56::CloseCustomerMessage()
{
    WithdrawOverlay(CustomerMessage);
    ArbitrateOverlays();
}

void CExperienceDriver_56::CloseDeliveryOverlay()
{
    WithdrawOverlay(DeliveryOverlay);
    ArbitrateOverlays();
}

void CExperienceDriver_56::ProposeLogoutConfirmation()
{
    ProposeOverlay(LogoutConfirmation);
    ArbitrateOverlays();
}

void CExperienceDriver_56::ConfirmLogout()
{
    // Sends the checkout and leaves the question open; closing is the separate
    // CloseLogoutConfirmation.
    if (m_customer && GetUIMode()) {
        GetUIMode()->SendCustomerCheckout();
    }
}

void CExperienceDriver_56::CloseLogoutConfirmation()
{
    WithdrawOverlay(LogoutConfirmation);
    ArbitrateOverlays();
}

void CExperienceDriver_56::OnStillHere()
{
    // After a goodbye or a completed visit, a late answer must not restart the timer that those
    // handlers stop.
    if (!m_customerCheckedIn) {
        return;
    }
    m_stillHereTimer.SetTimeout(m_stillHereWarningTimeSeconds);
    m_stillHereTimer.Restart();
    if (GetUIMode()) {
        GetUIMode()->ResetTimer();
    }
}

void CExperienceDriver_56::CloseStillHereWarning()
{
    WithdrawOverlay(StillHereWarning);
    ArbitrateOverlays();
}

void CExperienceDriver_56::CloseTicketAssignFailureAlert()
{
    WithdrawOverlay(TicketAssignFailureAlert);
    ArbitrateOverlays();
}

void CExperienceDriver_56::CloseRedButtonTray()
{
    ResetTimer(m_redButtonTimer);
    WithdrawOverlay(RedButtonTray);
    ArbitrateOverlays();
}

void CExperienceDriver_56::OnVisitCompleteMessageEnded()
{
    WithdrawOverlay(VisitCompleteMessage);
    // The visit is over, so the picture goes back to the default. The flag is set before the
    // broadcast so that listeners read the new value.
    m_showDefaultProfileImage = true;
    Broadcast("CustomerProfileImageUpdated");
    ArbitrateOverlays();
}

// ---- Learn-more actions ----

void CExperienceDriver_56::ShowLearnMore(const CMarketingAction& action)
{
    // Keeps its own clone: OnAssetAction passes an action that is destroyed when it returns.
    m_learnMoreAction = action.Clone();
    SetAllowedToStay(LearnMoreModal, true);
    SetAllowedToShow(LearnMoreModal, true);
    ProposeOverlay(LearnMoreModal);
    ArbitrateOverlays();
}

void CExperienceDriver_56::OnActionClose(const std::string& actionId)
{
    // A close for an action no longer held is ignored, so it cannot shut the modal of a newer one.
    if (!HoldsAction(actionId)) {
        return;
    }
    ReportActionEnded(actionId);
    CloseHeldAction();
}

void CExperienceDriver_56::LearnMoreActionClosed()
{
    WithdrawOverlay(LearnMoreModal);
    Closed(LearnMoreModal, 3);
}

void CExperienceDriver_56::OnAssetAction(const std::string& actionId, const std::string& controlName,
                                         const CExperienceAsset& asset, const LKRect& itemFrame)
{
    std::unique_ptr<CMarketingAction> action = FindLearnMoreAction(actionId);
    // An id with no learn-more action shows nothing and reports nothing.
    if (!action) {
        return;
    }
    ShowLearnMore(*action);
    // The frame is reported by size with its origin at zero: an item at (40, 60) measuring 200 by
    // 100 is reported as (0, 0, 200, 100).
    ReportActionStarted(actionId, 0, "", controlName, asset.mediaPath, LKRect(0, 0, itemFrame.width, itemFrame.height),
                        asset.name);
}
