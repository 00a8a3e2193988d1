#pragma once

#include "stall/ui/experiences/5.6/Controls/ItemTreeControl.h"

#include <cstdint>

class CLKAnimation;
struct LKEventArgument;

namespace Exp56 {

class CPaymentScreen;

// The chosen way of paying (cash, card, phone app) with its instructions, the processing dots and the result.
// What it shows follows only the payment screen's state and amounts.
class CPaymentModeControl : public CItemTreeControl {
public:
    explicit CPaymentModeControl(CPaymentScreen* screen);
    ~CPaymentModeControl() override;

    void Build() override;
    void Hide() override;
    void Refresh() override;
    void OnOverlayShown() override { Refresh(); }
    void OnOverlayHidden() override { Refresh(); }

    bool IsCheckboxRunning() const;
    bool IsRemainingBalanceRunning() const;
    bool AreDotsRunning() const { return m_dotsTimerId != -1; }
    int32_t GetDotCount() const { return m_dotCount; }
    void StopAnimations();

protected:
    CExperienceDriver_56* Driver() const override;

private:
    void ShowFullContent();
    void ShowPartialContent();
    void SetBannerText(const char* key) { SetText("banner-text", Copy(key)); }
    // The back button's word in the visit's language; English where the campaign has none.
    std::string BackText() const
    {
        const std::string text = Copy("PaymentMode_BackButton");
        return text == "PaymentMode_BackButton" ? "Back" : text;
    }
    void ShowCashView();
    void ShowCardView();
    void ShowAppView();
    void ShowProcessing();
    void ShowErrorResults();
    void ShowResults();
    void StartProcessingDots();
    void OnDotsTimer();
    void StopProcessingDots();
    void PlayCheckbox();
    void OnCheckboxFinished(CLKAnimation*);
    void PlayRemainingBalance();
    void OnBackClicked(CLKBaseItem*, const LKEventArgument&);

    CPaymentScreen* m_screen;
    int32_t m_dotsTimerId = -1;
    // The balance row of the results on show has come in: later refreshes leave it in place.
    bool m_balanceIn = false;
    int32_t m_dotCount = 0;
};

}  // namespace Exp56
