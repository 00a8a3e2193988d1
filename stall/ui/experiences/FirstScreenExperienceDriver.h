#pragma once

#include "stall/ui/experiences/BaseExperienceDriver.h"

#include <string>

// An experience that so far has only its first state: one screen made of one script item of its package. It
// takes and frees every record it is given and always allows a switch.
class CFirstScreenExperienceDriver : public CBaseExperienceDriver {
public:
    // The screen's name, the script item type that fills it and the log category of the experience.
    CFirstScreenExperienceDriver(std::string screenName, std::string itemType, std::string category);
    ~CFirstScreenExperienceDriver() override;

    void OnReceipt(std::unique_ptr<CReceipt> receipt) override;
    void OnReceiptTotaled() override {}
    void OnPaymentPrompt(std::unique_ptr<CPaymentPrompt> prompt) override;
    void OnPaymentEvent(std::unique_ptr<PaymentEventRecord> event) override;
    void OnTipEvent(std::unique_ptr<PaymentEventRecord> event) override;
    void OnPaymentShow() override {}
    void OnPaymentHide() override {}
    void OnDaypart(const CDaypart*) override {}
    void OnLoyaltyData(const CMarketingDataHandle*) override {}
    void OnSuggestiveSell(std::unique_ptr<CExperiencePlaylistItemSet> suggestion) override;
    void DiscardEvent(std::unique_ptr<CAppBusPacket> packet) override;
    void ResetOverlays() override {}
    // Rebuilds the one screen; the campaign's own content is not read yet.
    void Configure(const StandardMarketingRecord* record) override;
    void Activate() override;
    void ReshowCurrentScreen() override;
    void OnUIModeDeactivated() override;
    void Stop() override;
    void Teardown() override;
    void Update() override {}
    bool CanSwitchExperience() override { return true; }
    void OnStateChanged() override {}
    void OnStarting() override {}
    void OnTimersReset() override {}
    void RestartIdleTimer() override {}
    // Hides the current screen and shows the named one; an unknown name leaves no screen current.
    void ShowScreen(const std::string& name) override;

    const std::string& GetFirstScreenName() const { return m_screenName; }

private:
    void HideCurrentScreen();

    std::string m_screenName;
    std::string m_itemType;
    std::string m_category;
};
