#pragma once

#include "stall/ui/experiences/BaseExperienceControl.h"

#include <string>

class CRetailUIMode;

class CExperienceDriver_56;
class CLKAnimation;
class CLKBaseItem;
struct LKEventArgument;

namespace Exp56 {

// The status band at the top of every 5.6 screen: who is at the stall, the red-button bar, the order's totals and
// arrows, the order timeline and the goodbye. It only sets the "Tray" item's properties and animates its children.
class CTrayControl : public CBaseExperienceControl {
public:
    CTrayControl() = default;
    ~CTrayControl() override;

    void PlayAnimation(const std::string& name) override;
    bool IsAnimationFinished(const std::string& name) override;
    void Build() override;
    void OnTimerElapsed() override {}
    void Show() override;
    void Hide() override;
    void Refresh() override;
    void OnOverlayShown() override { Refresh(); }
    void OnOverlayHidden() override { Refresh(); }
    void OnEvent(const std::string& eventName, void* data) override;
    void SetOverlayActive(bool) override {}
    void OnActionPressed(const std::string&, const CExperienceAsset&, const LKRect&) override {}

    void SetTaskbarVisible(bool visible) { m_taskbarVisible = visible; }
    void SetTimelineVisibleWithoutCheckin(bool visible) { m_timelineVisibleWithoutCheckin = visible; }
    void SetOnPaymentScreen(bool onPaymentScreen) { m_onPaymentScreen = onPaymentScreen; }

    CLKBaseItem* GetLayerItem() const { return m_layerItem; }
    CLKBaseItem* GetTrayItem() const { return m_trayItem; }
    bool IsRedButtonBarShown() const { return m_redButtonBarShown; }
    bool IsVisitCompleteRunning() const { return m_visitCompleteRunning; }
    int GetExitTimerId() const { return m_exitTimerId; }
    const std::string& GetCookingLoopName() const { return m_cookingLoopName; }
    const std::string& GetDeliveredLoopName() const { return m_deliveredLoopName; }
    // The money text the totals show for a receipt amount text: "-1.5" gives "-$1.50", "2.00" gives "$2.00".
    static std::string MoneyText(const std::string& amount);
    // One totals line: the copy with the amount's money text in its variable; empty while there is no amount
    // (no order yet), since a currency sign alone tells the customer nothing.
    static std::string TotalsLine(CRetailUIMode& mode, const char* variable, const std::string& amount,
                                  const char* copyId);

private:
    CExperienceDriver_56* Driver() const;
    std::string Copy(const std::string& key) const;
    bool HasCopy(const std::string& key) const { return Copy(key) != key; }
    bool Showing(int overlay) const;
    bool Customer() const;
    void Set(const char* property, bool value);
    void Set(const char* property, int value);
    void SetDouble(const char* property, double value);
    void Set(const char* property, const std::string& value);
    void ShowProfilePicture();
    void Relayout(int mainAreaPadding, int timelinePadding);
    void ShowOrderView();
    void ShowMessageView();
    void ShowTimelineView();
    void ResetNormalLook();
    void ShowCustomerName(const char* firstKey);
    void ShowStallNumber();
    // "STALL #" or "MOBILE #" in the visit's language.
    std::string StallLabel() const;
    void EnterRedButtonBar();
    void OnRedButtonEnterFinished(CLKAnimation*);
    void ShowRedButtonBar();
    void ExitRedButtonBar();
    void OnRedButtonExitFinished(CLKAnimation*);
    void StartCookingLoop(CLKAnimation* = nullptr);
    void StartDeliveredLoop(CLKAnimation* = nullptr);
    void StopCookingLoop();
    void StopDeliveredLoop();
    void StartLoop(std::string& name, const char* a, const char* b, const char* path,
                   void (CTrayControl::*next)(CLKAnimation*));
    void PlayDeliver();
    void StartVisitComplete();
    void VisitCompleteStep2(CLKAnimation*);
    void VisitCompleteStep3(CLKAnimation*);
    void OnExitTimer();
    void VisitCompleteStep5(CLKAnimation*);
    void VisitCompleteStep6(CLKAnimation*);
    void Fade(const char* name, const char* path, float from, float to, void (CTrayControl::*finished)(CLKAnimation*));
    void KillExitTimer();
    void OnSpanish(CLKBaseItem*, const LKEventArgument&);
    void OnScrollUp(CLKBaseItem*, const LKEventArgument&);
    void OnScrollDown(CLKBaseItem*, const LKEventArgument&);
    void OnLogout(CLKBaseItem*, const LKEventArgument&);
    void OnLogoutDown(CLKBaseItem*, const LKEventArgument&) { PressLogout(true); }
    void OnLogoutUp(CLKBaseItem*, const LKEventArgument&) { PressLogout(false); }
    void OnPay(CLKBaseItem*, const LKEventArgument&);
    void PressLogout(bool down);
    void StopAll();

    CLKBaseItem* m_layerItem = nullptr;
    CLKBaseItem* m_trayItem = nullptr;
    bool m_taskbarVisible = true;
    bool m_timelineVisibleWithoutCheckin = false;
    bool m_onPaymentScreen = false;
    bool m_redButtonBarShown = false;
    bool m_visitCompleteRunning = false;
    int m_exitTimerId = -1;
    std::string m_cookingLoopName = "TimelineCookingLoopA";
    std::string m_deliveredLoopName = "TimelineDeliveredLoopA";
};

}  // namespace Exp56
