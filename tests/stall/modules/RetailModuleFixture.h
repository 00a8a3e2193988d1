#pragma once

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/VOLM4_Ticket.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/modules/retail/RetailModule.h"
#include "utilities/JsonRead.h"
#include "utilities/configuration/Configuration.h"

#include "TicketJson.h"
#include "support/LogCapture.h"
#include "support/MarketingPaths.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace retail_test {

using Slot = CAppBusPacket::PayloadIndex;

// A ticket of one subticket with one entry per id (quantity 1, price "1.00").
inline std::unique_ptr<CVOLM4_Ticket> Ticket(const std::string& id, const std::string& state,
                                             const std::string& amountDue = "5.00",
                                             const std::vector<std::string>& entries = {})
{
    std::string list;
    for (const std::string& entry : entries) {
        list += (list.empty() ? "" : ",") + std::string(R"({"Id":")") + entry + R"(","MktgDescription":")" + entry +
                R"(","Quantity":1,"Price":"1.00"})";
    }
    return TicketFrom(
        R"({"Id":")" + id + R"(","State":")" + state + R"(","AmountDue":")" + amountDue +
        R"(","Total":"5.00","Tax":"0.40","SelectedSubticketID":"0","SubTicketList":[{"Id":"0","EntryList":[)" + list +
        "]}]}");
}

inline std::unique_ptr<CCustomerServiceMessage> CustomerMessage(const std::string& json)
{
    Json::Value value;
    EXPECT_TRUE(ParseJsonText(json, value)) << json;
    auto message = std::make_unique<CCustomerServiceMessage>();
    EXPECT_TRUE(message->FromJson(value));
    return message;
}

// The retail module stepped on the test's thread, with the test on the other end of every queue.
class RetailModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        m_module = std::make_unique<CRetailModule>();
        m_module->SetUIQueue(&m_toUI);
        m_module->SetStallDeviceQueue(&m_toDevice);
        m_module->SetChannelQueues(&m_toChannel, &m_fromChannel);
        m_module->SetPaymentServiceQueues(&m_toPayment, &m_fromPayment);
        m_module->SetMarketingManagerQueues(&m_toMarketing, &m_fromMarketing);
        m_module->SetCarDetectionQueues(&m_toCarDetection, &m_fromCarDetection);
        m_module->SetRedButtonQueues(&m_toRedButton, &m_fromRedButton);
        m_module->StartModule();
    }

    void TearDown() override
    {
        m_module->Shutdown();
        m_module.reset();
        DeleteConfiguration();
    }

    // Boots the module to Run; its image retriever answers on its own thread, the test answers the marketing
    // driver's path request with no campaign.
    void Boot()
    {
        m_module->RequestBoot();
        ASSERT_TRUE(testing_support::WaitFor([&] {
            m_module->Tick();
            AnswerMarketingPaths();
            return m_module->IsRunning();
        }));
    }

    void AnswerMarketingPaths()
    {
        for (std::unique_ptr<CAppBusPacket>& request : m_toMarketing.PopAll()) {
            if (request->Matches("GET", "/marketing/path")) {
                Push(m_fromMarketing, testing_support::MarketingPathsAnswer());
            }
        }
    }

    // Booted, online, with the two cache requests taken off the channel queue and the ticket cache answered.
    void BootOnline(std::unique_ptr<CVOLM4_Ticket> cached = nullptr)
    {
        Boot();
        m_module->SetStallOnline();
        m_module->Tick();
        Drain(m_toChannel);
        FromStore("GET", "/retail/TicketCache", std::move(cached));
        m_module->Tick();
        ASSERT_EQ(m_module->GetConnectionState(), RetailConnectionState::Connected);
        Drain(m_toUI);
    }

    void Push(CAppBusQueue& queue, std::unique_ptr<CAppBusPacket> packet) { ASSERT_TRUE(queue.Push(packet)); }

    // A store packet on the retail channel, with the record in the first slot.
    template <class T = CVOLM4_Ticket>
    void FromStore(const std::string& verb, const std::string& resource, std::unique_ptr<T> record = nullptr)
    {
        auto packet = MakePacket(verb, resource);
        packet->SetPayload(Slot::First, std::move(record));
        Push(m_fromChannel, std::move(packet));
    }

    void TicketUpdate(std::unique_ptr<CVOLM4_Ticket> ticket) { FromStore("POST", "/retail/ticket", std::move(ticket)); }

    std::vector<std::unique_ptr<CAppBusPacket>> Drain(CAppBusQueue& queue) { return queue.PopAll(); }

    // "verb resource" of each packet.
    static std::vector<std::string> Commands(const std::vector<std::unique_ptr<CAppBusPacket>>& packets)
    {
        std::vector<std::string> commands;
        for (const auto& packet : packets) {
            commands.push_back(packet->GetVerb() + " " + packet->GetResource());
        }
        return commands;
    }

    // The log lines of the retail module since the last call, "Level | message".
    std::vector<std::string> Lines() { return m_log.Messages(); }

    static bool Contains(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    testing_support::LogCapture m_log;
    CAppBusQueue m_toUI, m_toDevice, m_toChannel, m_fromChannel, m_toPayment, m_fromPayment;
    CAppBusQueue m_toMarketing, m_fromMarketing, m_toCarDetection, m_fromCarDetection, m_toRedButton, m_fromRedButton;
    std::unique_ptr<CRetailModule> m_module;
};

}  // namespace retail_test
