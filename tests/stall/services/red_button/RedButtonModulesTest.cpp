/*
 * Boots the retail and admin modules one at a time and checks what a single Tick makes of packets
 * waiting in the queue from the red button service. Each test hands its module the fixture's two
 * queues before booting, pushes its packets once the module runs, empties the captured log and
 * then ticks once. The counts and log lines checked afterwards therefore belong to that one step.
 * The global configuration is set up before each test and deleted after it.
 */
#include "stall/StallConfig.h"
#include "stall/modules/admin/AdminModule.h"
#include "stall/modules/retail/RetailModule.h"
#include "utilities/configuration/Configuration.h"

#include "support/MarketingPaths.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ::testing::Contains;
using ::testing::Not;

std::unique_ptr<CAppBusPacket> Packet(const std::string& verb, const std::string& resource)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource(verb, resource);
    return packet;
}

// Runs a module from Idle to Run, as the module manager's steps would (the retail module waits for its image
// retriever's thread).
void BootModule(CBaseModule& module)
{
    module.StartModule();
    module.RequestBoot();
    // The outcome of the wait is not returned, so callers assert IsRunning() themselves before
    // they push anything.
    testing_support::WaitFor([&] {
        module.Tick();
        return module.IsRunning();
    });
}

class RedButtonModulesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterConfigDefaults(); }
    void TearDown() override { DeleteConfiguration(); }

    testing_support::LogCapture m_log;
    CAppBusQueue m_toService, m_fromService;
};

TEST_F(RedButtonModulesTest, TheRetailModuleCountsRedButtonEvents)
{
    CRetailModule retail;
    retail.SetRedButtonQueues(&m_toService, &m_fromService);
    CAppBusQueue toMarketing, fromMarketing;
    retail.SetMarketingManagerQueues(&toMarketing, &fromMarketing);
    testing_support::MarketingPathsResponder marketing(toMarketing, fromMarketing);
    BootModule(retail);
    ASSERT_TRUE(retail.IsRunning());

    for (int event = 0; event < 2; ++event) {
        std::unique_ptr<CAppBusPacket> packet = Packet("POST", "/service/redbutton/evnt");
        ASSERT_TRUE(m_fromService.Push(packet));
    }
    std::unique_ptr<CAppBusPacket> other = Packet("POST", "/service/redbutton/other");
    ASSERT_TRUE(m_fromService.Push(other));
    // Takes out the lines logged while booting, so that lines[0] below is the first line of the
    // Tick.
    m_log.Messages();
    retail.Tick();

    // Three packets were waiting and one Tick empties the queue, but the one for another resource
    // is not counted.
    EXPECT_EQ(retail.GetRedButtonCount(), 2);
    EXPECT_FALSE(m_fromService.HasItems());
    // The visit manager takes the presses in the same step; this module has no queue to the UI.
    const std::vector<std::string> lines = m_log.Messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Warning | Unhandled Red Button Service Pkt POST, /service/redbutton/other");
    // Two presses give one transition: the first takes the visit out of Empty, so the second no
    // longer finds it there.
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "Info | event=RedButton visitPhaseTransition=Empty->PreOrder_RedBtn"),
        1);
}

TEST_F(RedButtonModulesTest, TheAdminModuleTracesEachRedButtonEvent)
{
    CAdminModule admin;
    admin.SetRedButtonQueues(&m_toService, &m_fromService);
    BootModule(admin);
    ASSERT_TRUE(admin.IsRunning());

    std::unique_ptr<CAppBusPacket> event = Packet("POST", "/service/redbutton/evnt");
    ASSERT_TRUE(m_fromService.Push(event));
    // Same resource with another verb: the admin module takes it from the queue without a trace or
    // a warning, hence one trace for two packets.
    std::unique_ptr<CAppBusPacket> other = Packet("GET", "/service/redbutton/evnt");
    ASSERT_TRUE(m_fromService.Push(other));
    m_log.Messages();
    admin.Tick();

    EXPECT_FALSE(m_fromService.HasItems());
    const std::vector<std::string> messages = m_log.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Trace | Red button pressed"), 1);
    EXPECT_THAT(messages, Not(Contains(::testing::StartsWith("Warning"))));
}

}  // namespace
