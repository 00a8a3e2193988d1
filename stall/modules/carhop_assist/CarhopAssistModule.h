#pragma once

#include "stall/modules/PaymentDriver.h"
#include "stall/modules/PaymentModule.h"
#include "stall/modules/WebImageRetriever.h"
#include "utilities/Timer.h"

#include <cstdint>
#include <memory>
#include <string>

class CCustomerInfo;
class CCustomerServiceMessage;

enum class CarhopAssistState : int32_t {
    Login = 0,
    LoginWait = 1,
    TicketSelect = 2,
    TicketConfirm = 3,
    TicketWait = 4,
    SubticketSelect = 5,
    WaitForReadyForSwipe = 6,
    WaitForPayment = 7,
    FullyPaid = 8,
};

enum class CarhopConnectionState : int32_t {
    Disconnected = 0,
    Down = 1,
    Disconnecting = 2,
    Recovering = 3,
    Connected = 4,
};

// The module that lets a carhop log in at the store, retrieve a ticket by its number, choose the whole ticket
// or one subticket and take its card payment at the stall, while the stall keeps showing the checked-in
// customer. Its machines only step while it is the active module; inactivity hands the stall back to retail.
class CCarhopAssistModule : public CPaymentModule {
public:
    // The clock of the login, ticket and idle timers; replaceable for tests.
    explicit CCarhopAssistModule(CTimer::Clock clock = &MonotonicSeconds);
    ~CCarhopAssistModule() override;

    void Initialize() override;
    void Shutdown() override;
    void OnSetActive() override;
    bool ProposeInactive() override { return m_paymentDriver.CanSetInactive(); }
    void OnSetInactive() override;
    void HandlePacket(std::unique_ptr<CAppBusPacket> packet) override;
    void SetMode(ComponentMode mode) override;
    void TickIdle() override;
    void TickBoot() override;
    void TickRun() override;
    void TickShutdown() override;
    uint64_t ProgressMark() const override;
    void SetManagerWake(const std::shared_ptr<CWorkerWake>& wake) override;

    // The payment driver's questions; GetTicket hands out a copy the caller owns.
    std::unique_ptr<CVOLM4_Ticket> GetTicket() override;
    int32_t GetTicketSequence() override { return m_ticketSequence; }
    std::string GetSubticketId() override { return m_subticketSelection; }
    bool HasOpenTicket() override { return true; }
    bool AllowsSubticketPayment() override { return true; }
    bool IsTicketReadyForPayment() override;

    // "/reload/config": the four time-outs read again, each timer given its own and restarted.
    void ReloadConfig();

    // Whether the current selection may be paid; a refusal leaves its reason as the subticket error.
    bool CanPaySelection();

    CPaymentDriver& GetPaymentDriver() { return m_paymentDriver; }
    CarhopAssistState GetAssistState() const { return m_assistState; }
    CarhopConnectionState GetConnectionState() const { return m_connectionState; }
    const CVOLM4_Ticket* GetHeldTicket() const { return m_ticket.get(); }
    const std::string& GetSubticketError() const { return m_subticketError; }
    const std::string& GetCarhopName() const { return m_carhopName; }
    const CCustomerInfo* GetCustomer() const { return m_customer.get(); }
    int64_t GetLoginTimeoutSeconds() const { return m_loginTimer.GetTimeout(); }
    int64_t GetTicketTimeoutSeconds() const { return m_ticketTimer.GetTimeout(); }
    int64_t GetIdleTimeoutSeconds() const { return m_idleTimer.GetTimeout(); }

private:
    void TickCommon();
    void DrainQueues();
    void HandleChannelPacket(std::unique_ptr<CAppBusPacket> packet);
    void HandlePaymentServicePacket(std::unique_ptr<CAppBusPacket> packet);
    void DrainImageRetriever();
    void HandleImageRetrieverPacket(std::unique_ptr<CAppBusPacket> packet);
    void SendImageRetrieverCommand(const char* resource);
    void ReadTimeouts();

    // Store link.
    void StepConnection();
    void Reconnect(const char* line);
    void ResetTicketInformation();

    // The carhop's steps.
    void StepAssist();
    void EnterLogin();
    void EnterLoginWait();
    void EnterTicketSelect();
    void EnterTicketConfirm() { m_assistState = CarhopAssistState::TicketConfirm; }
    void EnterTicketWait();
    void EnterSubticketSelect();
    void EnterWaitForReadyForSwipe();
    void EnterWaitForPayment();
    void EnterFullyPaid();
    void StepLoginWait();
    void StepTicketConfirm();
    void StepTicketWait();
    void StepSubticketSelect();
    void StepWaitForReadyForSwipe();
    // The processor has not been ready since the start, and the carhop has not waited for it longer than for a
    // ticket.
    bool IsProcessorGettingReady();
    void StepWaitForPayment();
    void StepFullyPaid();
    // The payment navigation is off while the driver processes a card, on otherwise: on entering a payment
    // state (sent whatever it was), then on every change.
    void ShowPaymentNavigation();
    void FollowPaymentNavigation();
    // A back request is taken unless a card is being processed, when it is dropped; true when the carhop left.
    bool TakePaymentBack(const char* state);
    // Back from a payment: the subticket screen again for a split ticket (fetched afresh), else a new ticket.
    void LeavePayment(const char* state);
    bool IsSplitTicket() const;
    // A selection was accepted and is being paid (WaitForReadyForSwipe, WaitForPayment, FullyPaid).
    bool IsPayingSelection() const;
    // "/select/subticket": taken until a selection is being paid.
    void SelectSubticket(const std::string& selection);

    // Answers from the store.
    void OnLogin(const CAppBusPacket& packet);
    void OnTicket(CAppBusPacket& packet);
    void OnTicketUpdate(CAppBusPacket& packet);
    void HoldTicket(std::unique_ptr<CVOLM4_Ticket> ticket);

    // What the carhop's screens show.
    void ShowLayout(const char* layout);
    void ShowPaymentScreen();
    // `kind`: "login", "ticket" or "subticket".
    void ShowError(std::string& error, const char* kind, const char* resource, const char* route);
    void ShowBusy();
    void HideBusy();
    void ShowDisconnected();
    void HideDisconnected();
    void EnablePaymentNavigation();
    void DisablePaymentNavigation();
    void PostUI(const char* verb, const char* resource, const char* from = "");
    void PostUIText(const char* resource, const std::string& text, const char* route);
    void PostSelectionData(const char* resource, bool withTicket, bool withSelection);

    // Customers.
    void DropCustomer() { m_customer.reset(); }
    void RequestCustomerCache();
    void OnCustomerCache(CAppBusPacket& packet);
    void OnCustomerCheckin(CAppBusPacket& packet);
    void OnCustomerCheckout(CAppBusPacket& packet);
    void OnCustomerWorkItem(CAppBusPacket& packet);
    void OnMobileCode(const CAppBusPacket& packet);
    void PostCustomerCheckin();
    void PostCustomerCheckout(int32_t reason);
    void RequestProfileImage(const std::string& id, const std::string& url);
    void OnProfileImage(CAppBusPacket& packet);

    int32_t m_stallDownTimeoutSeconds = 60;
    CPaymentDriver m_paymentDriver;
    std::string m_credential;
    std::string m_carhopName;
    std::string m_loginError;
    // 0 waiting for the store, 1 accepted, 2 refused.
    int32_t m_loginResult = 2;
    std::unique_ptr<CVOLM4_Ticket> m_ticket;
    bool m_ticketFailed = false;
    std::string m_ticketNumber;
    std::string m_confirmNumber;
    std::string m_ticketError;
    // "0" the whole ticket, "n" the n-th subticket; empty while none is chosen.
    std::string m_subticketSelection;
    std::string m_subticketError;
    bool m_paymentBackRequested = false;
    bool m_subticketBackRequested = false;
    int32_t m_ticketSequence = 0;
    CarhopConnectionState m_connectionState = CarhopConnectionState::Disconnected;
    CarhopAssistState m_assistState = CarhopAssistState::Login;
    // Time since the login request.
    CTimer m_loginTimer;
    // Time since the ticket request, and in WaitForReadyForSwipe since the subticket was sent.
    CTimer m_ticketTimer;
    bool m_waitForProcessorLogged = false;
    // Time since the carhop's last activity.
    CTimer m_idleTimer;
    bool m_paymentNavigationEnabled = true;
    std::unique_ptr<CCustomerInfo> m_customer;
    int32_t m_mobileCode = -1;
    bool m_mobileCodeDynamic = false;

    // Declared before the retriever, which stops (and stops using them) when it goes first.
    // Shared with the retriever's thread, which may outlive this module when it misses its stop.
    std::shared_ptr<CAppBusQueue> m_toImageRetriever = std::make_shared<CAppBusQueue>(10000);
    std::shared_ptr<CAppBusQueue> m_fromImageRetriever = std::make_shared<CAppBusQueue>(10000);
    WebImageRetriever m_imageRetriever;
    bool m_imageRetrieverBooted = false;
    bool m_imageRetrieverShutDown = false;
};
