// The general form of a controller's queued event: owned data of any kind, freed by its deleter exactly once.

#include "lumenkraft/core/LKItemController.h"
#include "lumenkraft/support/InputHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Global because FreeText is passed as a plain function pointer and can carry no state. SetUp
// resets it for each test.
int g_freed = 0;

void FreeText(void* data)
{
    delete static_cast<std::string*>(data);
    ++g_freed;
}

// The item's controller declares "onNumber" but no handler is set, so each test decides whether
// the event is heard.
class InvokeEventTest : public testing_support::InputHarness {
protected:
    void SetUp() override
    {
        InputHarness::SetUp();
        g_freed = 0;
        m_item = Add("Item", "sender", LKRect(0, 0, 10, 10));
        m_controller = new Core::CLKItemController;
        m_item->SetController(m_controller);
        m_controller->DeclareEvent("onNumber");
    }

    Core::CLKItem* m_item = nullptr;
    Core::CLKItemController* m_controller = nullptr;
};

TEST_F(InvokeEventTest, TheHandlerGetsTheDataOnALaterPassAndTheRecordFreesIt)
{
    std::string seen;
    LKEventDelegate handler;
    handler.method = [&](CLKBaseItem*, const LKEventArgument& argument) {
        // Copies the text, since the data is freed once the event has been served.
        seen = *static_cast<const std::string*>(argument.data);
    };
    m_item->SetEventHandler("onNumber", handler);
    m_controller->InvokeEvent("onNumber", new std::string("7"), &FreeText);
    EXPECT_EQ(seen, "");
    EXPECT_EQ(g_freed, 0);
    m_host.RunPosted();
    EXPECT_EQ(seen, "7");
    EXPECT_EQ(g_freed, 1);
}

// InvokeEvent takes ownership even when nothing is posted, so the deleter must run on both paths
// that drop the event.
TEST_F(InvokeEventTest, DataForAnUnheardOrDetachedEventIsFreedAtOnce)
{
    m_controller->InvokeEvent("onNumber", new std::string("1"), &FreeText);
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(m_host.PendingPosts(), 0);
    m_controller->InvokeEventWith("onNumber", std::string("not copied"));
    EXPECT_EQ(m_host.PendingPosts(), 0);

    // With a handler in place, only the item's removal from the tree can explain why the second
    // event is dropped.
    m_item->SetEventHandler("onNumber", nullptr, [](void*, CLKBaseItem*, const LKEventArgument&) {});
    m_root->RemoveChild(m_item);
    m_controller->InvokeEvent("onNumber", new std::string("2"), &FreeText);
    EXPECT_EQ(g_freed, 2);
    // Once removed from the root, the item belongs to the test.
    delete m_item;
}

}  // namespace
