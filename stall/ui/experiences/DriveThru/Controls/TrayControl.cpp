/*
 * Shows the tray item inside a root layer and fills in its tax and total lines. Build makes both
 * items once, Show and Hide attach and detach the root, and the destructor deletes it. Refresh may
 * run at any time and returns early while a piece it needs is absent.
 */
#include "stall/ui/experiences/DriveThru/Controls/TrayControl.h"

#include "lumenkraft/core/LKItem.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/5.6/Controls/TrayControl.h"
#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"
#include "stall/ui/modes/RetailUIMode.h"

namespace ExpDriveThru {

using namespace Exp56;

CTrayControl::~CTrayControl() { DeleteItem(m_rootItem); }

void CTrayControl::Build()
{
    m_rootItem = NewRootItem("Layer", GetFrame());
    if (!m_rootItem) {
        return;
    }
    // If the tray cannot be created, the root still exists and can be shown, but Refresh has
    // nothing to fill.
    if ((m_trayItem = NewItem("Tray"))) {
        SetAnchorsOf(m_trayItem, LKAnchors::Fill);
        m_trayItem->SetVisible(true);
        m_rootItem->AddChild("Item", m_trayItem);
    }
    m_rootItem->LayoutTree();
}

void CTrayControl::Show()
{
    if (!m_rootItem) {
        return;
    }
    // Set again on each Show, so a frame changed since Build takes effect.
    m_rootItem->SetFrame(GetFrame());
    if (CLKBaseItem* base = MainBase()) {
        base->AddChild("TrayControl", m_rootItem);
    }
}

void CTrayControl::Hide() { DetachItem(m_rootItem); }

void CTrayControl::Refresh()
{
    CRetailUIMode* mode = RetailMode();
    CExperienceDriver_DriveThru* driver = CurrentDriver<CExperienceDriver_DriveThru>();
    if (!mode || !driver || !m_trayItem) {
        return;
    }
    // The flag is applied at Refresh, not when it changes. While the tray is hidden its totals are
    // left alone, and the next Refresh with the flag set writes the current ones.
    m_trayItem->SetVisible(m_taskbarVisible);
    if (!m_taskbarVisible) {
        return;
    }
    // Each variable is set before the copy that may use it, tax before total.
    m_trayItem->SetProperty("totals-tax", CTString(Exp56::CTrayControl::TotalsLine(
                                              *mode, "TaxAmount", driver->GetReceiptTax(), "Tray_TaxText")));
    m_trayItem->SetProperty("totals-total", CTString(Exp56::CTrayControl::TotalsLine(
                                                *mode, "TotalAmount", driver->GetReceiptTotal(), "Tray_TotalText")));
}

}  // namespace ExpDriveThru
