#pragma once

#include "stall/ui/experiences/BaseExperienceScreen.h"

#include <cstdint>

class CExperienceDriver_56;
struct PaymentEventRecord;

namespace Exp56 {

// Where the payment screen stands: the menu, a chosen way of paying, or a result.
enum class PaymentScreenState : int32_t {
    None = 0,
    Menu = 1,
    MenuNothingDue = 2,
    Cash = 3,
    Card = 4,
    App = 5,
    CardProcessing = 6,
    AppProcessing = 7,
    CardApproved = 8,
    CardPartial = 9,
    CardDeclined = 10,
    CardError = 11,
    AppApproved = 12,
    AppPartial = 13,
    AppError = 14,
    BadSwipe = 15,
};

bool IsMenuState(PaymentScreenState state);
bool IsCardState(PaymentScreenState state);
bool IsAppState(PaymentScreenState state);
bool IsProcessing(PaymentScreenState state);
bool IsErrorState(PaymentScreenState state);

// The Payment state's screen: runs the driver's held payment event through its state machine on every refresh,
// restarts the driver's payment timer to fit, and shows the menu or the payment mode control with the tray and
// the hotspots after it.
class CPaymentScreen : public CBaseExperienceScreen {
public:
    explicit CPaymentScreen(CExperienceDriver_56* driver);
    ~CPaymentScreen() override;

    void Build() override;
    void Show() override;
    void Hide() override;
    void Refresh() override;
    void OnOverlayShown() override { Refresh(); }
    void OnOverlayHidden() override { Refresh(); }

    void SetTaskbarVisible(bool visible) { m_taskbarVisible = visible; }
    void SetCheckboxShown(bool shown) { m_checkboxShown = shown; }
    void SelectCash() { Select(PaymentScreenState::Cash); }
    void SelectCard() { Select(PaymentScreenState::Card); }
    void SelectApp() { Select(PaymentScreenState::App); }
    void GoBack();

    CExperienceDriver_56* GetDriver() const { return m_driver; }
    PaymentScreenState GetState() const { return m_state; }
    bool IsCheckboxShown() const { return m_checkboxShown; }
    int32_t GetTotal() const { return m_total; }
    int32_t GetAmountDue() const { return m_amountDue; }
    int32_t GetAmountPaid() const { return m_amountPaid; }
    int32_t GetVoidAmount() const { return m_voidAmount; }
    int32_t GetCardBalance() const { return m_cardBalance; }
    bool IsMobileEnabled() const { return m_mobileEnabled; }
    bool IsValkoPayEnabled() const { return m_valkoPayEnabled; }
    bool IsMenuActive() const { return m_menuActive; }
    bool IsModeActive() const { return m_modeActive; }
    bool IsCustomerCheckedIn() const { return m_customerCheckedIn; }
    bool IsTaskbarVisible() const { return m_taskbarVisible; }
    // The driver holds a receipt of two or more sections.
    bool IsOrderSplit() const;

private:
    void Select(PaymentScreenState state);
    void HandlePaymentEvent(const PaymentEventRecord& event, bool handledBefore);
    void OnAmountChanged(const PaymentEventRecord& event, bool newAppCustomer);
    void OnCardSwipe();
    void OnMobileSwipe();
    void OnBadSwipe();
    void OnPaymentError();
    void UpdateActiveControls();
    void SwitchMainControl(const char* from, const char* to);

    PaymentScreenState m_state = PaymentScreenState::None;
    CExperienceDriver_56* m_driver;
    bool m_checkboxShown = false;
    int32_t m_total = 0;
    int32_t m_amountDue = 0;
    int32_t m_amountPaid = 0;
    int32_t m_voidAmount = 0;
    int32_t m_cardBalance = -1;
    bool m_mobileEnabled = true;
    bool m_valkoPayEnabled = false;
    bool m_menuActive = false;
    bool m_modeActive = false;
    bool m_customerCheckedIn = false;
    bool m_taskbarVisible = false;
    // The driver's count of the held event when this showing handled it; 0 for none.
    uint64_t m_handledEventCount = 0;
};

}  // namespace Exp56
