/*
 * Declares the control that lets a customer pick a way of paying on the payment screen it is
 * given. Each card has its own down, up and click handler, while overrides of the base control's
 * build, show, hide and refresh calls drive the rest. The layout in use and whether the pulse has
 * stopped can be read from outside.
 */
#pragma once

#include "stall/ui/experiences/5.6/Controls/ItemTreeControl.h"

#include <cstdint>

class CLKAnimation;
struct LKEventArgument;

namespace Exp56 {

class CPaymentScreen;

enum class PaymentMenuLayout : int32_t { MainTextOnly = 0, LearnMore = 1, AppAvailable = 2, AppUnavailable = 3 };

// The payment menu: cash, card or the phone app on three cards, or a message alone when nothing can be chosen.
class CPaymentMenuControl : public CItemTreeControl {
public:
    explicit CPaymentMenuControl(CPaymentScreen* screen);
    ~CPaymentMenuControl() override;

    void Build() override;
    void Show() override;
    void Hide() override;
    void Refresh() override;
    // Both overlay changes run the whole Refresh, so Refresh must bear being called again without
    // a Show in between.
    void OnOverlayShown() override { Refresh(); }
    void OnOverlayHidden() override { Refresh(); }

    PaymentMenuLayout GetCardLayout() const { return m_cardLayout; }
    bool IsPulseStopped() const { return m_pulseStopped; }
    void PlayEntry();
    void StartNewPulse();
    void StopAnimations();

protected:
    CExperienceDriver_56* Driver() const override;

private:
    void ApplyLayout();
    void SetRightCard(const char* learnMore, const char* unavailable, const char* app, int offset);
    void OnPulseFinished(CLKAnimation*);

    void OnCashDown(CLKBaseItem*, const LKEventArgument&);
    void OnCashUp(CLKBaseItem*, const LKEventArgument&);
    void OnCashClick(CLKBaseItem*, const LKEventArgument&);
    void OnCardDown(CLKBaseItem*, const LKEventArgument&);
    void OnCardUp(CLKBaseItem*, const LKEventArgument&);
    void OnCardClick(CLKBaseItem*, const LKEventArgument&);
    void OnAppDown(CLKBaseItem*, const LKEventArgument&);
    void OnAppUp(CLKBaseItem*, const LKEventArgument&);
    void OnAppClick(CLKBaseItem*, const LKEventArgument&);

    PaymentMenuLayout m_cardLayout = PaymentMenuLayout::MainTextOnly;
    // Has no default value, so the constructor must set it before another member function uses it.
    CPaymentScreen* m_screen;
    bool m_pulseStopped = false;
};

}  // namespace Exp56
