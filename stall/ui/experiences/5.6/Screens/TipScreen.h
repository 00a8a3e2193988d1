#pragma once

#include "stall/ui/experiences/BaseExperienceScreen.h"

#include <cstdint>

class CExperienceDriver_56;

namespace Exp56 {

// The Tip state's screen: the tip menu (view 0), then the confirmation of order, tip and total (view 1).
class TipScreen : public CBaseExperienceScreen {
public:
    explicit TipScreen(CExperienceDriver_56* driver);
    ~TipScreen() override;

    void Build() override;
    void Show() override;
    void Hide() override;
    void Refresh() override;
    virtual void UpdateView();

    void SetTaskbarVisible(bool visible) { m_taskbarVisible = visible; }
    void SelectTip(int32_t tip);
    void BackToTipSelection();
    void ConfirmTip();
    // The tip that brings the order to the next whole dollar; a whole-dollar order gets a dollar.
    static int32_t KeepTheChangeTip(int32_t amountDue) { return 100 - amountDue % 100; }
    int32_t KeepTheChangeTip() const { return KeepTheChangeTip(m_amountDue); }
    int32_t TotalWithTip() const { return m_amountDue + m_tip; }

    CExperienceDriver_56* GetDriver() const { return m_driver; }
    int32_t GetAmountDue() const { return m_amountDue; }
    int32_t GetTip() const { return m_tip; }
    int32_t GetView() const { return m_view; }
    bool IsTaskbarVisible() const { return m_taskbarVisible; }

private:
    CExperienceDriver_56* m_driver;
    int32_t m_amountDue = 0;
    int32_t m_tip = 0;
    bool m_taskbarVisible = false;
    int32_t m_view = 0;
    // A tip is confirmed at most once per showing: a double tap must not post a second one.
    bool m_confirmed = false;
};

}  // namespace Exp56
