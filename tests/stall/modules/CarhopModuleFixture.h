#pragma once

#include "RetailModuleFixture.h"
#include "stall/modules/carhop_assist/CarhopAssistModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace carhop_test {

using retail_test::CustomerMessage;

using Slot = CAppBusPacket::PayloadIndex;
using Packets = std::vector<std::unique_ptr<CAppBusPacket>>;
using Answer = CPaymentDriver::Question;

// A complete ticket with that amount due and one subticket per entry of `subtickets`: {AmountDue, AmountAuth}.
inline std::unique_ptr<CVOLM4_Ticket> SplitTicket(const std::string& id, const std::string& due,
                                                  const std::vector<std::pair<std::string, std::string>>& subtickets,
                                                  const std::string& authorisedWhole = "",
                                                  const std::string& state = "COMPLETE")
{
    std::string list;
    for (size_t i = 0; i < subtickets.size(); ++i) {
        list += (i ? "," : "") + std::string(R"({"Id":")") + std::to_string(i + 1) + R"(","AmountDue":")" +
                subtickets[i].first + R"(","AmountAuth":")" + subtickets[i].second + R"("})";
    }
    return TicketFrom(R"({"Id":")" + id + R"(","State":")" + state + R"(","AmountDue":")" + due +
                      R"(","AmountAuthSubTicketZero":")" + authorisedWhole +
                      R"(","SelectedSubticketID":"7","SubTicketList":[)" + list + "]}");
}

// The payload-1 text of every packet with that resource.
inline std::vector<std::string> TextsOf(const Packets& packets, const std::string& resource)
{
    std::vector<std::string> texts;
    for (const auto& packet : packets) {
        if (packet->GetResource() == resource) {
            texts.push_back(PayloadText(*packet, Slot::First));
        }
    }
    return texts;
}

inline std::vector<std::string> Commands(const Packets& packets)
{
    std::vector<std::string> commands;
    for (const auto& packet : packets) {
        commands.push_back(packet->GetVerb() + " " + packet->GetResource());
    }
    return commands;
}

inline bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The clock of the module's login, ticket and idle timers, moved by the tests.
inline int64_t g_carhopNow = 1000;
inline int64_t CarhopNow() { return g_carhopNow; }

// The carhop assist module stepped on the test's thread, with the test on the other end of every queue and
// the module's image retriever on its own thread.
class CarhopModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        g_carhopNow = 1000;
        m_module = std::make_unique<CCarhopAssistModule>(&CarhopNow);
        m_module->SetUIQueue(&m_toUI);
        m_module->SetChannelQueues(&m_toChannel, &m_fromChannel);
        m_module->SetPaymentServiceQueues(&m_toPayment, &m_fromPayment);
        m_module->StartModule();
    }

    void TearDown() override
    {
        m_module->Shutdown();
        m_module.reset();
        DeleteConfiguration();
    }

    // Before boot, which reads the time-outs.
    void SetTimeout(const char* group, const char* name, int seconds)
    {
        g_pConfiguration->SetInt(group, name, seconds, "Test");
    }

    void Boot()
    {
        m_module->RequestBoot();
        ASSERT_TRUE(testing_support::WaitFor([&] {
            m_module->Tick();
            return m_module->IsRunning();
        }));
    }

    // Booted, online and active, on the login screen, with every queue emptied.
    void BootActive()
    {
        Boot();
        m_module->SetStallOnline();
        m_module->Activate();
        Step();
        ASSERT_EQ(m_module->GetConnectionState(), CarhopConnectionState::Connected);
        Drain();
    }

    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            m_module->Tick();
        }
    }

    // A command of the carhop UI mode, as the module manager hands it on.
    void FromUI(const std::string& resource, const std::string* text = nullptr)
    {
        auto packet = MakePacket("POST", resource);
        packet->SetTo("CarhopAssistModule");
        if (text) {
            packet->SetPayload(Slot::First, std::make_unique<std::string>(*text));
        }
        m_module->HandlePacket(std::move(packet));
    }
    void FromUI(const std::string& resource, const std::string& text) { FromUI(resource, &text); }

    // A store packet on the carhop channel with up to two records.
    template <class First = std::string, class Second = std::string>
    void FromStore(const std::string& verb, const std::string& resource, bool success,
                   std::unique_ptr<First> first = nullptr, std::unique_ptr<Second> second = nullptr)
    {
        auto packet = MakePacket(verb, resource);
        packet->SetSuccess(success);
        packet->SetPayload(Slot::First, std::move(first));
        packet->SetPayload(Slot::Second, std::move(second));
        ASSERT_TRUE(m_fromChannel.Push(packet));
    }

    void LoginAnswer(const std::string& badge, bool success, const std::string& name = "Kim Park")
    {
        FromStore("GET", "/carhop/login", success, std::make_unique<std::string>(badge),
                  std::make_unique<std::string>(name));
    }

    void TicketAnswer(std::unique_ptr<CVOLM4_Ticket> ticket, bool success = true)
    {
        FromStore<CVOLM4_Ticket>("GET", "/carhop/ticket", success, std::move(ticket));
    }

    // From the login screen to the ticket screen.
    void LogIn()
    {
        FromUI("/login/credentials", "4711");
        Step();
        LoginAnswer("4711", true);
        Step();
        ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketSelect);
        m_toChannel.PopAll();
    }

    // From the ticket screen, the number typed twice: waiting for the store's answer.
    void AskForTicket(const std::string& number, const std::string& confirmation)
    {
        FromUI("/select/ticket", number);
        Step();
        FromUI("/confirm/ticket", confirmation);
        Step();
    }

    // Logged in and the ticket retrieved: one step later the module has judged it.
    void Retrieve(std::unique_ptr<CVOLM4_Ticket> ticket)
    {
        LogIn();
        const std::string id = ticket->GetId();
        AskForTicket(id, id);
        ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketWait);
        TicketAnswer(std::move(ticket));
        Step();
        m_toChannel.PopAll();
    }

    Packets Drain(CAppBusQueue& queue) { return queue.PopAll(); }
    // Every queue emptied; what went to the UI is returned.
    Packets Drain()
    {
        m_toChannel.PopAll();
        m_toPayment.PopAll();
        return m_toUI.PopAll();
    }

    std::vector<std::string> Lines() { return m_log.Messages(); }
    CPaymentDriver& Driver() { return m_module->GetPaymentDriver(); }

    testing_support::LogCapture m_log;
    CAppBusQueue m_toUI, m_toChannel, m_fromChannel, m_toPayment, m_fromPayment;
    std::unique_ptr<CCarhopAssistModule> m_module;
};

}  // namespace carhop_test
