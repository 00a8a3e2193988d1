#pragma once

#include "data/volm4/PaymentInfo.h"
#include "data/volm4/VOLM4_SwipeInfo.h"
#include "data/volm4/VOLM4_Ticket.h"
#include "data/volm4/VOLM4_TransactionInfo.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/modules/PaymentDriver.h"
#include "stall/modules/PaymentModule.h"
#include "utilities/JsonRead.h"
#include "utilities/configuration/Configuration.h"

#include "TicketJson.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace payment_test {

using Slot = CAppBusPacket::PayloadIndex;
using Packets = std::vector<std::unique_ptr<CAppBusPacket>>;

// The driver's clock: whole seconds the test moves on.
inline int64_t g_now = 1000;
inline int64_t Now() { return g_now; }

// A payment module whose ticket and answers the test sets; what the driver sends lands on its queues.
class TestPaymentModule : public CPaymentModule {
public:
    TestPaymentModule()
        : CPaymentModule("PaymentTestModule", "retail")
    {}

    std::unique_ptr<CVOLM4_Ticket> GetTicket() override { return ticket ? ticket->Clone() : nullptr; }
    int32_t GetTicketSequence() override { return sequence; }
    std::string GetSubticketId() override { return ticket ? ticket->GetSelectedSubticketID() : "0"; }
    bool HasOpenTicket() override { return openTicket; }
    bool AllowsSubticketPayment() override { return subticketPayment; }
    bool IsTicketReadyForPayment() override { return ticket && ticket->GetState() == "TOTALED"; }
    void LockTicket() override { ++locks; }
    void UnlockTicket() override { ++unlocks; }

    // A new ticket (or none): the sequence moves on.
    void SetTicket(std::unique_ptr<CVOLM4_Ticket> newTicket)
    {
        ticket = std::move(newTicket);
        ++sequence;
    }

    std::unique_ptr<CVOLM4_Ticket> ticket;
    int32_t sequence = 1;
    bool openTicket = true;
    bool subticketPayment = false;
    int locks = 0;
    int unlocks = 0;
};

// A ticket of one subticket; `subtickets` adds that many more, each with its own amount due.
inline std::unique_ptr<CVOLM4_Ticket> Ticket(const std::string& id, const std::string& state, const std::string& due,
                                             const std::string& selected = "0",
                                             const std::vector<std::string>& subticketDues = {})
{
    std::string list;
    for (size_t i = 0; i < subticketDues.size(); ++i) {
        list += std::string(i ? "," : "") + R"({"Id":")" + std::to_string(i + 1) + R"(","AmountDue":")" +
                subticketDues[i] + R"(","Total":")" + subticketDues[i] + R"(","Tax":"0.00"})";
    }
    if (list.empty()) {
        list = R"({"Id":"0","AmountDue":")" + due + R"("})";
    }
    return TicketFrom(R"({"Id":")" + id + R"(","State":")" + state + R"(","AmountDue":")" + due + R"(","Total":")" +
                      due + R"(","Tax":"0.40","SelectedSubticketID":")" + selected + R"(","SubTicketList":[)" + list +
                      "]}");
}

// The driver in a test module, stepped by the test, with its root folder in a temporary folder.
class PaymentDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        g_pConfiguration->SetString("App", "RootFolder", m_root.Str() + "root", "Test");
        g_pConfiguration->SetInt("Setup", "StallNumber", 7, "Test");
        g_now = 1000;
        m_module.SetUIQueue(&m_toUI);
        m_module.SetChannelQueues(&m_toStore, nullptr);
        m_module.SetPaymentServiceQueues(&m_toProcessor, nullptr);
        RestartOnTheSameRoot();
    }
    void TearDown() override { DeleteConfiguration(); }

    // The driver's start; again, the stall stopped at once (a kill) and started on the same root folder, where only
    // the files are left.
    void RestartOnTheSameRoot()
    {
        m_driver.Initialize();
        m_driver.SetModule(&m_module);
        m_driver.SetName("Retail");
        m_driver.SetUIModeName("Retail");
        m_driver.SetMobileCode(42);
        m_driver.RequestBoot();
        Tick(2);
        m_driver.OnSetActive();
    }

    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            m_driver.Tick();
        }
    }
    void Advance(int64_t seconds)
    {
        g_now += seconds;
        Tick();
    }

    // What the driver sent to the store, the processor and the UI since the last call.
    Packets ToStore() { return m_toStore.PopAll(); }
    Packets ToUI() { return m_toUI.PopAll(); }
    // The operations of the records sent to the payment service since the last call; the last record is kept.
    std::vector<std::string> Requests()
    {
        std::vector<std::string> operations;
        for (const auto& packet : m_toProcessor.PopAll()) {
            const CPaymentInfo* record = packet->GetPayload<CPaymentInfo>(Slot::First);
            operations.push_back(record ? record->GetOperation() : "?");
            if (record) {
                m_lastRequest = *record;
            }
        }
        return operations;
    }

    // The processor's answer to the last request of the same operation, as the payment service posts it.
    void Answer(const std::string& operation, const std::string& errorCode = "SUCCESS",
                const std::function<void(CPaymentInfo&)>& fill = {})
    {
        auto record = std::make_unique<CPaymentInfo>(m_lastRequest);
        record->SetOperation(operation);
        record->SetErrorCode(errorCode);
        if (fill) {
            fill(*record);
        }
        SendProcessorRecord(std::move(record));
    }
    void SendProcessorRecord(std::unique_ptr<CPaymentInfo> record)
    {
        auto packet = MakePacket("POST", "/receive/packet");
        packet->SetPayload(Slot::First, std::move(record));
        EXPECT_TRUE(m_driver.HandleProcessorPacket(packet));
        EXPECT_EQ(packet, nullptr);
    }
    void StatusAnswer(const std::string& state)
    {
        Answer("QUERY_STATUS", "SUCCESS", [&](CPaymentInfo& r) { r.SetState(state); });
    }

    // A store packet offered to the driver as the module offers it; true when the driver took it.
    bool FromStore(std::unique_ptr<CAppBusPacket> packet)
    {
        const bool taken = m_driver.HandlePosPacket(packet);
        EXPECT_EQ(taken, packet == nullptr);
        return taken;
    }
    template <class T>
    bool FromStore(const std::string& resource, std::unique_ptr<T> first, bool success = true,
                   std::unique_ptr<CVOLM4_Ticket> second = nullptr)
    {
        auto packet = MakePacket("POST", resource, "RQST");
        packet->SetSuccess(success);
        packet->SetPayload(Slot::First, std::move(first));
        packet->SetPayload(Slot::Second, std::move(second));
        return FromStore(std::move(packet));
    }
    // The store's acknowledgement of a payment resolution with that EPS number, with its updated ticket. The store
    // answers with the record it was sent: the held one, with the EPS number given.
    void AcknowledgePayment(const std::string& eps, std::unique_ptr<CVOLM4_Ticket> ticket = nullptr)
    {
        const CVOLM4_PaymentInfo* held = m_driver.GetPaymentResolution();
        auto record = held ? held->Clone() : std::make_unique<CVOLM4_PaymentInfo>();
        record->SetEpsNumber(eps);
        FromStore("/retail/PaymentResolved", std::move(record), true, std::move(ticket));
    }
    void AcknowledgeVoid(const std::string& eps)
    {
        const CVOLM4_VoidInfo* held = m_driver.GetVoidResolution();
        auto record = held ? held->Clone() : std::make_unique<CVOLM4_VoidInfo>();
        record->SetEpsNumber(eps);
        FromStore("/retail/VoidResolved", std::move(record));
    }
    void ClaimAnswer(bool success, const std::string& id = "T1", const std::string& state = "TOTALED")
    {
        FromStore("/retail/TicketClaim", Ticket(id, state, "8.00"), success);
    }
    static std::unique_ptr<CVOLM4_VoidInfo> VoidRequest(const std::string& ticket, const std::string& eps)
    {
        auto request = std::make_unique<CVOLM4_VoidInfo>();
        request->SetTicket(ticket);
        request->SetSubticket("0");
        request->SetEpsNumber(eps);
        request->SetVoidAmountAuthorized(800);
        return request;
    }

    // Both links up and the processor idle: Active, Idle.
    void BringActive()
    {
        m_driver.SetStallConnected(true);
        m_driver.SetProcessorOnline(true);
        Tick(2);
        ASSERT_EQ(m_driver.GetState(), PaymentDriverState::QueryingProcessor);
        Requests();
        StatusAnswer("Idle");
        ASSERT_EQ(m_driver.GetState(), PaymentDriverState::Active);
        ToStore();
        ToUI();
    }
    // A totaled ticket of 8.00 on the stall; the payment starts and the processor waits for the card.
    void StartPayment(std::unique_ptr<CVOLM4_Ticket> ticket = Ticket("T1", "TOTALED", "8.00"))
    {
        m_module.SetTicket(std::move(ticket));
        Tick();
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
        Answer("BEGIN_PAYMENT");
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::WaitingForSwipe);
    }
    // A card read for the payment; the driver claims the ticket at the store.
    void SwipeCard()
    {
        Answer("PAYMENT_SWIPE", "SUCCESS", [](CPaymentInfo& r) {
            r.SetCardType("VISA");
            r.SetCardNumber("************1111");
        });
    }
    // The card payment up to the claim's success: the processor runs it.
    void RunToProcessing()
    {
        StartPayment();
        SwipeCard();
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket);
        ClaimAnswer(true);
        ASSERT_EQ(Requests(), (std::vector<std::string> { "RUN_PAYMENT_AUTO" }));
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::PaymentProcessing);
    }
    // A case of a table starts afresh: the last case's ticket leaves the stall, the driver is active again and the
    // 8.00 ticket's card payment gets the processor's result.
    void ChargeAfresh(const std::string& state, int authorised, const std::string& eps)
    {
        m_module.SetTicket(nullptr);
        BringActive();
        Tick();
        RunToProcessing();
        PaymentResult(state, authorised, eps);
    }
    // Steps the driver until it claims the ticket, answering with success each request it sends meanwhile: the
    // operations of those requests, in order.
    std::vector<std::string> StepToClaim()
    {
        std::vector<std::string> answered;
        for (int i = 0; i < 10 && m_driver.GetSubState() != PaymentSubState::ClaimingTicket; ++i) {
            Tick();
            const std::vector<std::string> requests = Requests();
            if (!requests.empty()) {
                answered.insert(answered.end(), requests.begin(), requests.end());
                Answer(requests.back());
            }
        }
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket);
        return answered;
    }
    // The processor's result of the running payment, with its EPS number.
    void PaymentResult(const std::string& state, int authorised, const std::string& eps = "E100")
    {
        Answer(m_lastRequest.GetOperation(), "SUCCESS", [&](CPaymentInfo& r) {
            r.SetTransactionState(state);
            r.SetAmountAuthorized(authorised);
            r.SetSequenceNumber(eps);
            r.SetAuthNumber("A1");
        });
    }

    bool Logged(const std::string& line)
    {
        for (const std::string& message : m_log.Messages()) {
            m_lines.push_back(message);
        }
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
    std::string PaymentFile() { return m_root.Read("root/data/stall/payment/paymentresolution.json"); }

    testing_support::TempDir m_root;
    testing_support::LogCapture m_log;
    std::vector<std::string> m_lines;
    CAppBusQueue m_toUI;
    CAppBusQueue m_toStore;
    CAppBusQueue m_toProcessor;
    TestPaymentModule m_module;
    CPaymentDriver m_driver { &Now };
    CPaymentInfo m_lastRequest;
};

}  // namespace payment_test
