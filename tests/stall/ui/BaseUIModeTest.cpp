/*
 * Checks how a UI mode and its manager pass packets: out through the manager's queue, and in
 * through the manager's update to the mode named in the address. A payload that reports its own
 * destruction shows that packets nobody handles, or that cannot be queued, are freed.
 */
#include "stall/ui/modes/BaseUIMode.h"

#include "stall/BusPost.h"
#include "stall/ui/UIManager.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Tells its flag when the packet that holds it frees it.
struct FreedFlag {
    // Keeps a reference, so the bool must outlive the packet.
    explicit FreedFlag(bool& freed)
        : m_freed(freed)
    {}
    ~FreedFlag() { m_freed = true; }
    bool& m_freed;
};

// A mode that sends a packet as soon as it is loaded and counts its loads.
class SendingMode : public CBaseUIMode {
public:
    void Load() override
    {
        ++loads;
        SendPacket(MakePacket("ACTIVATE", "/module"));
    }
    int loads = 0;
};

TEST(BaseUIModeTest, AModeSendsFromItsLoadOnAndIsActiveOnlyWhileCurrent)
{
    CAppBusQueue out;
    CUIManager manager;
    // The queue must be set before AddMode, which loads the mode and so sends its packet at once.
    manager.SetOutQueue(&out);
    auto sending = std::make_unique<SendingMode>();
    // The manager owns the mode after the move; this pointer only observes it.
    SendingMode* mode = sending.get();
    manager.AddMode("Carhop", std::move(sending));
    EXPECT_EQ(mode->loads, 1);
    EXPECT_EQ(mode->GetName(), "Carhop");
    std::unique_ptr<CAppBusPacket> sent = out.Pop();
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(sent->Matches("ACTIVATE", "/module"));

    EXPECT_FALSE(mode->IsActive());
    manager.ActivateMode("Carhop");
    EXPECT_TRUE(mode->IsActive());
    manager.DeactivateMode();
    EXPECT_FALSE(mode->IsActive());
    EXPECT_EQ(mode->loads, 1);
}

TEST(BaseUIModeTest, APacketForAModeThatDoesNotHandleThemIsDeleted)
{
    CAppBusQueue in;
    CAppBusQueue out;
    CUIManager manager;
    manager.SetInQueue(&in);
    manager.SetOutQueue(&out);
    manager.AddMode("Admin", std::make_unique<CBaseUIMode>());
    bool freed = false;
    std::unique_ptr<CAppBusPacket> packet = MakePacket("DATA", "/setup/summary");
    // The part after the bar is the name the mode was added under.
    packet->SetTo("UI Mgr|Admin");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<FreedFlag>(freed));
    ASSERT_TRUE(in.Push(packet));
    manager.Update(0.016f);
    EXPECT_TRUE(freed);
    // Nothing is sent back for a packet dropped this way.
    EXPECT_EQ(out.Count(), 0);
}

TEST(BaseUIModeTest, WithNoQueueTheModesPacketIsLoggedAndDeleted)
{
    testing_support::LogCapture log;
    CBaseUIMode mode;
    bool freed = false;
    std::unique_ptr<CAppBusPacket> packet = MakePacket("ACTIVATE", "/module");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<FreedFlag>(freed));
    mode.SendPacket(std::move(packet));
    // SendPacket took ownership, so the packet is freed even though it went nowhere.
    EXPECT_TRUE(freed);
    EXPECT_TRUE(log.Has("Unable to queue pkt ACTIVATE /module"));
}

}  // namespace
