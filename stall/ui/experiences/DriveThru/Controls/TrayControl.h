#pragma once

#include "stall/ui/experiences/BaseExperienceControl.h"

#include <string>

class CLKBaseItem;

namespace ExpDriveThru {

// The strip along the bottom of every DriveThru screen: the order's tax and total in the campaign's words.
// Children it makes: root "TrayControl" holding the package's "Tray" item as "Item"; the tray item takes the
// string properties "totals-tax" and "totals-total".
class CTrayControl : public CBaseExperienceControl {
public:
    CTrayControl() = default;
    ~CTrayControl() override;

    void Build() override;
    void OnTimerElapsed() override {}
    void Show() override;
    void Hide() override;
    void Refresh() override;
    void OnOverlayShown() override { Refresh(); }
    void OnOverlayHidden() override { Refresh(); }

    // Whether the phase shows the taskbar: without it the tray stays hidden and keeps its texts.
    void SetFlag(bool taskbarVisible) { m_taskbarVisible = taskbarVisible; }
    bool GetFlag() const { return m_taskbarVisible; }
    CLKBaseItem* GetRootItem() const { return m_rootItem; }
    CLKBaseItem* GetTrayItem() const { return m_trayItem; }

private:
    CLKBaseItem* m_rootItem = nullptr;
    CLKBaseItem* m_trayItem = nullptr;
    bool m_taskbarVisible = true;
};

}  // namespace ExpDriveThru
