#pragma once

#include "stall/ui/modes/BaseUIMode.h"
#include "stall/ui/packages/CustomerProfilePackage.h"
#include "utilities/FileSystem.h"
#include "utilities/Timer.h"

#include <memory>
#include <string>

class CCarhopPackage;
class CCustomerInfo;
class CLKBaseItem;
class CPaymentPrompt;

namespace Carhop {
class CCarhopController;
}

// The carhop's screens while the carhop assist module runs: keeps what the module pushes for the screens, shows
// the busy and disconnected pop-ups on request and sends the carhop's inputs to the module. The screens read
// the state through the accessors and call the senders from their handlers.
class CCarhopAssistUIMode : public CBaseUIMode {
public:
    enum CarhopLayout { Login = 0, Ticket = 1, Subticket = 2, Payment = 3 };

    // The "Carhop" package folder is read below the program's folder; the clock paces the busy animation. Tests
    // replace both.
    explicit CCarhopAssistUIMode(std::string programFolder = GetModuleDirectory(),
                                 CTimer::Clock clock = &MonotonicSeconds);
    ~CCarhopAssistUIMode() override;

    void Load() override;
    void Activate() override;
    void Deactivate() override;
    void Unload() override;
    void Tick() override;
    void HandlePacket(std::unique_ptr<CAppBusPacket> packet) override;

    int GetCurrentLayout() const { return m_layout; }
    // The carhop's selection as the module last posted it.
    const std::string& GetCarhopName() const { return m_carhopName; }
    int GetSelectedTicketNumber() const { return m_selectedTicketNumber; }
    // 0 for the entire ticket.
    int GetSelectedSubticketNumber() const { return m_selectedSubticketNumber; }
    const CPaymentPrompt* GetPaymentPrompt() const { return m_paymentPrompt.get(); }
    bool HasLoginError() const { return m_loginError; }
    const std::string& GetLoginErrorText() const { return m_loginErrorText; }
    bool HasTicketError() const { return m_ticketError; }
    const std::string& GetTicketErrorText() const { return m_ticketErrorText; }
    bool HasSubticketError() const { return m_subticketError; }
    const std::string& GetSubticketErrorText() const { return m_subticketErrorText; }
    bool IsLoginResetRequested() const { return m_loginResetRequested; }
    bool IsTicketResetRequested() const { return m_ticketResetRequested; }
    bool IsSubticketResetRequested() const { return m_subticketResetRequested; }
    bool IsPaymentNavigationEnabled() const { return m_paymentNavigationEnabled; }
    bool GetMobileCodeFlag() const { return m_mobileFlag; }
    int GetMobileCode() const { return m_mobileCode; }
    bool IsCustomerPresent() const { return m_customerPresent; }
    const CCustomerInfo* GetCustomer() const { return m_customer.get(); }
    bool UsesDefaultProfileImage() const { return m_useDefaultProfileImage; }
    const std::string& GetProfileImageName() const { return m_profileImageName; }
    // A customer's picture is decoding, or decoded and not yet stored.
    bool IsProfileImagePending() const { return m_profilePicture.IsPending(); }
    std::string GetCustomerFirstName() const;
    // The mobile code when there is one (above 0), else the stall's number.
    int GetDisplayNumber() const;
    std::string GetDisplayNumberText() const;
    bool IsBusyShowing() const { return m_busyShowing; }
    bool IsDisconnectedShowing() const { return m_disconnectedShowing; }
    CLKBaseItem* GetRoot() const { return m_root; }

    void ClearLoginError();
    void ClearTicketError();
    void ClearSubticketError();

    void SendActivity();
    void SendLoginCredentials(const std::string& text);
    void SendSelectTicket(const std::string& text);
    void SendConfirmTicket(const std::string& text);
    void SendSelectSubticket(const std::string& text);
    void SendSubticketBack();
    // False, and nothing sent, while payment navigation is disabled.
    bool SendPaymentBack();
    void SendCustomerCheckout();
    void RequestRetailMode();
    // False, and nothing sent, while payment navigation is disabled.
    bool LeavePayment();
    void RequestAdminDiagnostics();

    // The pop-ups the flags ask for, then the screens of the current layout.
    void Refresh();

private:
    void HidePopups();
    void ShowPopups();
    void RefreshWhenShown();
    Carhop::CCarhopController* GetController() const;
    void ResetScreenState();
    void SendToModule(const std::string& verb, const std::string& resource, const std::string* text = nullptr);

    void OnLayout(const CAppBusPacket& packet);
    void OnHello(CAppBusPacket& packet);
    void OnCustomerGone();
    void OnProfileImage(CAppBusPacket& packet);
    void FinishProfileImage();
    void OnMobileCode(const CAppBusPacket& packet);

    CarhopLayout m_layout = Login;
    std::string m_carhopName;
    int m_selectedTicketNumber = 0;
    int m_selectedSubticketNumber = 0;
    std::unique_ptr<CPaymentPrompt> m_paymentPrompt;
    bool m_loginError = false;
    std::string m_loginErrorText;
    bool m_ticketError = false;
    std::string m_ticketErrorText;
    bool m_subticketError = false;
    std::string m_subticketErrorText;
    bool m_busyShowing = false;
    // Between Activate and Deactivate: only then may the mode draw its pop-ups over the window.
    bool m_onScreen = false;
    bool m_busyRequested = false;
    bool m_disconnectedShowing = false;
    bool m_disconnectedRequested = false;
    bool m_paymentNavigationEnabled = true;
    bool m_loginResetRequested = false;
    bool m_ticketResetRequested = false;
    bool m_subticketResetRequested = false;
    std::string m_programFolder;
    CTimer m_busyTimer;
    int m_stallNumber = -1;
    CLKBaseItem* m_root = nullptr;
    std::unique_ptr<CCarhopPackage> m_package;
    std::unique_ptr<CCustomerInfo> m_customer;
    bool m_customerPresent = false;
    std::string m_profileImageName = "empty_profile.png";
    // The customer's picture while it decodes; stored by the tick (or the activation) that finds it decoded.
    CProfilePictureDecoder m_profilePicture;
    bool m_useDefaultProfileImage = true;
    int m_mobileCode = -1;
    bool m_mobileFlag = false;
};
