#pragma once

#include "stall/StallConfig.h"
#include "stall/modules/retail/RetailModule.h"
#include "utilities/configuration/Configuration.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace driver_test {

// A marketing driver whose publications the test makes.
class TestMktgDriver : public CRetailMktgDriver {
public:
    void Publish(const std::string& daypart)
    {
        ++m_publishCount;
        m_daypartName = daypart;
    }
    std::string GetCurrentDaypartName() const override { return m_daypartName; }

private:
    std::string m_daypartName;
};

// The retail module as its drivers and visit manager see it, every answer set by the test; what they post to
// the UI lands on the module's UI queue. The module itself is never initialised or stepped.
class TestRetailModule : public CRetailModule {
public:
    const CVOLM4_Ticket* GetCurrentTicket() const override { return ticket.get(); }
    int32_t GetTicketSequence() override { return sequence; }
    RetailTicketPhase GetTicketPhase() const override { return phase; }
    RetailTicketLines GetTicketLines() const override { return lines; }
    bool IsDisconnected() const override { return disconnected; }
    bool IsStallDown() const override { return false; }
    CRetailMktgDriver& GetMktgDriver() override { return marketing; }
    int32_t GetRedButtonCount() const override { return redButtons; }
    int32_t GetCarInCount() const override { return carIns; }
    int32_t GetCarOutCount() const override { return carOuts; }
    int32_t GetCarUnknownCount() const override { return carUnknowns; }

    // A new version of the ticket: the sequence moves on.
    void Change(RetailTicketPhase newPhase)
    {
        phase = newPhase;
        ++sequence;
    }

    std::unique_ptr<CVOLM4_Ticket> ticket;
    int32_t sequence = 0;
    RetailTicketPhase phase = RetailTicketPhase::IDLE;
    RetailTicketLines lines;
    bool disconnected = false;
    TestMktgDriver marketing;
    int32_t redButtons = 0;
    int32_t carIns = 0;
    int32_t carOuts = 0;
    int32_t carUnknowns = 0;
};

// The test module with its UI queue and the log, with the stall's configuration defaults.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        m_module.SetUIQueue(&m_toUI);
    }
    void TearDown() override { DeleteConfiguration(); }

    // "verb resource" of each packet posted to the UI since the last call; the packets are kept in m_posted.
    std::vector<std::string> Posted()
    {
        m_posted = m_toUI.PopAll();
        std::vector<std::string> commands;
        for (const auto& packet : m_posted) {
            commands.push_back(packet->GetVerb() + " " + packet->GetResource());
        }
        return commands;
    }

    // "Level | message" of every line logged since the last call.
    std::vector<std::string> Lines() { return m_log.Messages(); }

    testing_support::LogCapture m_log;
    CAppBusQueue m_toUI;
    TestRetailModule m_module;
    std::vector<std::unique_ptr<CAppBusPacket>> m_posted;
};

}  // namespace driver_test
