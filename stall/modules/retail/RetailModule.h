#pragma once

#include "stall/modules/PaymentDriver.h"
#include "stall/modules/PaymentModule.h"
#include "stall/modules/WebImageRetriever.h"
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"
#include "stall/modules/retail/Drivers/RetailOrderDriver.h"
#include "stall/modules/retail/Drivers/RetailSuggestiveSellDriver.h"
#include "stall/modules/retail/Experience/RetailVisitMgmt_Stall.h"
#include "stall/modules/retail/RetailTicketLines.h"
#include "utilities/Timer.h"

#include <cstdint>
#include <memory>
#include <string>

class CCustomerInfo;
class CCustomerServiceMessage;
class CVOLM4_Ticket;

enum class RetailConnectionState : int32_t {
    Disconnected = 0,
    Down = 1,
    Disconnecting = 2,
    Recovering = 3,
    Connected = 4,
};

enum class RetailTicketPhase : int32_t {
    IDLE = 0,
    ACTIVE = 1,
    RECALLED = 2,
    TOTALED = 3,
    PAID = 4,
    DELIVERED = 5,
};

// The module of the customer's visit: it follows the store's ticket for the stall, the customer checked in
// with the phone app and the store link, hosts the retail drivers and the visit manager, and fetches
// customer pictures on its image retriever's thread. Its ticket, connection and visit machines step in every
// Run step, active or not, so that the retail screens find them current when they come back.
class CRetailModule : public CPaymentModule {
public:
    CRetailModule();
    ~CRetailModule() override;

    void SetMarketingManagerQueues(CAppBusQueue* toMarketing, CAppBusQueue* fromMarketing);
    void SetCarDetectionQueues(CAppBusQueue* toCarDetection, CAppBusQueue* fromCarDetection);
    void SetRedButtonQueues(CAppBusQueue* toRedButton, CAppBusQueue* fromRedButton);

    void Initialize() override;
    void Shutdown() override;
    void OnSetActive() override;
    bool CanUpgrade() override;
    bool ProposeInactive() override;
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
    std::string GetSubticketId() override { return "0"; }
    bool HasOpenTicket() override;
    bool AllowsSubticketPayment() override { return false; }
    bool IsTicketReadyForPayment() override;
    void LockTicket() override;
    void UnlockTicket() override;

    virtual void HandleChannelPacket(std::unique_ptr<CAppBusPacket> packet);
    virtual void HandlePaymentServicePacket(std::unique_ptr<CAppBusPacket> packet);
    // One answer of the image retriever.
    void HandleImageRetrieverPacket(std::unique_ptr<CAppBusPacket> packet);

    // "/reload/config".
    void ReloadConfig();

    // For the drivers and the visit manager. The current ticket stays the module's; null when none.
    // Virtual so that a test module can stand in for the module behind its drivers.
    virtual const CVOLM4_Ticket* GetCurrentTicket() const { return m_currentTicket.get(); }
    virtual RetailTicketPhase GetTicketPhase() const { return m_ticketPhase; }
    // A copy of the lines of the current ticket.
    virtual RetailTicketLines GetTicketLines() const { return m_ticketLines; }
    virtual bool IsDisconnected() const;
    virtual bool IsStallDown() const { return m_connectionState == RetailConnectionState::Down; }
    RetailConnectionState GetConnectionState() const { return m_connectionState; }
    bool IsTicketLocked() const { return m_ticketLocked; }
    bool IsTicketCacheRecovered() const { return m_ticketCacheRecovered; }
    virtual CRetailMktgDriver& GetMktgDriver() { return m_mktgDriver; }
    CPaymentDriver& GetPaymentDriver() { return m_paymentDriver; }
    RetailVisitMgmt_Stall* GetVisitManager() { return m_visitManager.get(); }
    bool PostToMarketingManager(std::unique_ptr<CAppBusPacket> packet);

    virtual int32_t GetRedButtonCount() const { return m_redButtonCount; }
    virtual int32_t GetCarInCount() const { return m_carInCount; }
    virtual int32_t GetCarOutCount() const { return m_carOutCount; }
    virtual int32_t GetCarUnknownCount() const { return m_carUnknownCount; }

    const CCustomerInfo* GetCustomer() const { return m_customer.get(); }
    bool IsCustomerCheckedIn() const { return m_checkedIn == 1; }
    bool IsBffConnected() const { return m_bffConnected; }
    int32_t GetMobileCode() const { return m_mobileCode; }
    bool IsMobileCodeDynamic() const { return m_mobileCodeDynamic; }

    // The visit's UI events.
    void PostBffConnected();
    void PostBffDisconnected();
    void PostCancel();
    void PostCar();
    void PostConnected();
    void PostCustomerCheckin();
    void PostCustomerCheckout(int32_t reason);
    void PostDelivery();
    void PostDisconnected();
    void PostDown();
    void PostEatTimeout();
    void PostPaid();
    void PostOrderStart();
    void PostVisitPhase(int32_t phase);
    void PostPreOrderTimeout();
    void PostRedButton();
    void PostReset();
    void PostShakeUI();
    void PostTotal();

private:
    void TickCommon();
    void DrainQueues();
    void DrainImageRetriever();
    void HandleMarketingPacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleCarDetectionPacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleRedButtonPacket(std::unique_ptr<CAppBusPacket> packet);
    void ReadStallDownTimeout();
    void SendImageRetrieverCommand(const char* resource);

    // Store link.
    void StepConnection();
    void Connect();

    // Tickets.
    void ResetTicketState();
    void DeleteTickets();
    void RequestTicketCache();
    void OnTicketUpdate(std::unique_ptr<CVOLM4_Ticket> ticket);
    void OnTicketCache(std::unique_ptr<CVOLM4_Ticket> ticket);
    bool IsSameTicket(const CVOLM4_Ticket& ticket) const;
    void DropWaitingNextTicket(const std::string& id);
    void SetCurrentTicket(std::unique_ptr<CVOLM4_Ticket> ticket);
    void PromoteTicketUpdate();
    void PromoteNextTicket();
    void ReportNewTicket(const CVOLM4_Ticket& ticket);
    void ReportTicketChange(const CVOLM4_Ticket& current, const CVOLM4_Ticket& update);
    void StepTicket();
    void MoveTicketPhase(RetailTicketPhase phase);

    // Customers.
    void HoldCustomer(std::unique_ptr<CCustomerInfo> customer);
    void DropCustomer();
    void ResetCustomer();
    void RequestCustomerCache();
    void OnCustomerCache(std::unique_ptr<CAppBusPacket> packet);
    void OnCustomerCheckin(std::unique_ptr<CAppBusPacket> packet);
    void OnCustomerCheckout(std::unique_ptr<CAppBusPacket> packet);
    void SignalCheckin(bool replacing);
    void OnCustomerWorkItem(std::unique_ptr<CAppBusPacket> packet);
    void SendResetTimers();
    void RequestCheckout();
    void OnMobileCode(std::unique_ptr<CAppBusPacket> packet);
    void SendMobileCode();
    void UpdateDriverMobileCode();
    void OnBffStatus(std::unique_ptr<CAppBusPacket> packet);
    void OnTicketFailure();
    void RequestProfileImage(const std::string& id, const std::string& url);
    void OnProfileImage(std::unique_ptr<CAppBusPacket> packet);
    void PostUIEvent(const char* trace, const std::string& verb, const std::string& resource);

    int32_t m_stallDownTimeoutSeconds = 60;
    CAppBusQueue* m_toMarketing = nullptr;
    CAppBusQueue* m_fromMarketing = nullptr;
    // Wired, but the module never sends anything to either service.
    CAppBusQueue* m_toCarDetection = nullptr;
    CAppBusQueue* m_fromCarDetection = nullptr;
    CAppBusQueue* m_toRedButton = nullptr;
    CAppBusQueue* m_fromRedButton = nullptr;
    CPaymentDriver m_paymentDriver;
    CRetailOrderDriver m_orderDriver;
    CRetailMktgDriver m_mktgDriver;
    CRetailSuggestiveSellDriver m_suggestiveSellDriver;
    RetailConnectionState m_connectionState = RetailConnectionState::Disconnected;

    RetailTicketPhase m_ticketPhase = RetailTicketPhase::IDLE;
    std::unique_ptr<CVOLM4_Ticket> m_currentTicket;
    std::unique_ptr<CVOLM4_Ticket> m_ticketUpdate;
    // The lines of the waiting update; they become the ticket lines when it is taken over.
    RetailTicketLines m_updateLines;
    // The lines of the current ticket, which the drivers pair with it.
    RetailTicketLines m_ticketLines;
    RetailTicketLines m_previousTicketLines;
    std::unique_ptr<CVOLM4_Ticket> m_nextTicket;
    // The lines of the waiting next ticket; they become the ticket lines when it is taken over.
    RetailTicketLines m_nextTicketLines;
    bool m_ticketLocked = false;
    bool m_ticketCacheRecovered = false;
    int32_t m_ticketSequence = 0;

    int32_t m_checkedIn = 0;
    std::unique_ptr<CCustomerInfo> m_customer;
    bool m_bffConnected = false;
    int32_t m_mobileCode = -1;
    bool m_mobileCodeDynamic = false;

    // Declared before the retriever, which stops (and stops using them) when it goes first.
    // Shared with the retriever's thread, which may outlive this module when it misses its stop.
    std::shared_ptr<CAppBusQueue> m_toImageRetriever = std::make_shared<CAppBusQueue>(10000);
    std::shared_ptr<CAppBusQueue> m_fromImageRetriever = std::make_shared<CAppBusQueue>(10000);
    WebImageRetriever m_imageRetriever;
    bool m_imageRetrieverBooted = false;
    bool m_imageRetrieverShutDown = false;
    std::unique_ptr<RetailVisitMgmt_Stall> m_visitManager;
    int32_t m_redButtonCount = 0;
    int32_t m_carInCount = 0;
    int32_t m_carOutCount = 0;
    int32_t m_carUnknownCount = 0;
};
