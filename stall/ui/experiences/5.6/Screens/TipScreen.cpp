#include "stall/ui/experiences/5.6/Screens/TipScreen.h"

#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/experiences/5.6/Controls/TipControls.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/5.6/Screens/PaymentTrayControls.h"

#include <memory>

namespace Exp56 {

namespace {

constexpr const char* kTipMenu = "TipMenu";
constexpr const char* kTipConfirmation = "TipConfirmation";

}  // namespace

TipScreen::TipScreen(CExperienceDriver_56* driver)
    : m_driver(driver)
{}

TipScreen::~TipScreen() = default;

void TipScreen::Build()
{
    AddInactiveControl(kTipMenu, WindowDesignFrame(), std::make_unique<TipMenuControl>(this));
    AddInactiveControl(kTipConfirmation, WindowDesignFrame(), std::make_unique<TipConfirmationControl>(this));
    AddPaymentTrayAndHotspots(*this, m_taskbarVisible, m_driver && m_driver->IsTimelineVisibleWithoutCheckin());
    CBaseExperienceScreen::Build();
}

// Every showing starts at the menu with no tip, whatever the last one ended on.
void TipScreen::Show()
{
    m_view = 0;
    m_tip = 0;
    m_confirmed = false;
    Refresh();
    CBaseExperienceScreen::Show();
}

void TipScreen::Hide()
{
    DeactivateAllControls();
    CBaseExperienceScreen::Hide();
}

// The tip is added to what the tip event said was due; without one, to what the payment event says.
void TipScreen::Refresh()
{
    const PaymentEventRecord* event = m_driver ? m_driver->GetTipEvent() : nullptr;
    if (!event && m_driver) {
        event = m_driver->GetPaymentState();
    }
    m_amountDue = event ? event->amountDue : 0;
    UpdateView();
    CBaseExperienceScreen::Refresh();
}

// Hide deactivates every control, so the tray and hotspots come back at every showing.
void TipScreen::UpdateView()
{
    for (const char* name : { kPaymentTray, kLeftHotspot, kRightHotspot }) {
        EnsureControlActive(name);
    }
    if (m_view == 0) {
        DeactivateControlIfActive(kTipConfirmation);
        EnsureControlActive(kTipMenu);
    } else {
        DeactivateControlIfActive(kTipMenu);
        EnsureControlActive(kTipConfirmation);
    }
}

void TipScreen::SelectTip(int32_t tip)
{
    m_tip = tip;
    m_view = 1;
    Refresh();
}

void TipScreen::BackToTipSelection()
{
    m_view = 0;
    Refresh();
}

void TipScreen::ConfirmTip()
{
    if (m_confirmed) {
        return;
    }
    m_confirmed = true;
    const int32_t tip = m_tip;
    m_view = 0;
    m_amountDue = 0;
    m_tip = 0;
    if (m_driver) {
        m_driver->OnTipAdded(tip);
    }
}

}  // namespace Exp56
