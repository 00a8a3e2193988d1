/*
 * Tests how an item graph routes input, key focus, pointer capture and notifications. Each test
 * builds a small tree under one root, sends events through the graph and compares the journal,
 * which shows which items were asked and in what order. Presses are routed by position, keys go
 * along the responder chain, and moves go to items that captured the pointer. An event stops at
 * the first item that handles it, and the dispatch result says whether one did. Notifications
 * leave through the graph's sink, where the host recorder picks them up.
 */
#include "RecordingItem.h"

#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/core/LKResponderChain.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A graph with one root screen of 100 x 100 that records what reaches the host.
class ResponderChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the root is added, so notifications posted from then on reach the
        // recorder.
        host.Install(*graph.GetNotificationSink());
        graph.SetSize(LKPoint(100, 100));
        root = NewItem(&journal);
        root->SetFrame(LKRect(0, 0, 100, 100));
        graph.AddRoot("root", root);
        // Drops the entries made while the root was attached, so a test starts with an empty
        // journal.
        journal.clear();
    }

    // Adds an item whose frame and key acceptance are set before it joins the tree. The journal is
    // emptied on return, so entries a test still needs must be checked before calling this.
    RecordingItem* AddItem(CLKBaseItem* parent, const char* id, const LKRect& frame, bool focusable = false,
                           bool handles = false)
    {
        RecordingItem* item = NewItem(&journal, handles);
        item->SetFrame(frame);
        item->SetAcceptsKeyEvents(focusable);
        parent->AddChild(id, item);
        journal.clear();
        return item;
    }

    bool Press(float x, float y)
    {
        LKPointerData data;
        data.kind = LKPointerData::PrimaryButton;
        data.position = LKPoint(x, y);
        return graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Pointer, &data));
    }

    // The kind can be replaced so that a Leave event takes the same path as a move.
    bool Move(float x, float y, int kind = LKPointerData::Move)
    {
        LKPointerData data;
        data.kind = kind;
        data.position = LKPoint(x, y);
        return graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Pointer, &data));
    }

    // Asks the graph for its current chain each time, because adding or removing a root can change
    // it. The result is null when nothing has key focus.
    CLKBaseItem* Focus() { return graph.GetResponderChain()->GetKeyFocus(); }

    // Members are destroyed in reverse order, so the journal and the host recorder outlive the
    // graph and its items.
    Journal journal;
    HostRecorder host;
    CLKItemGraph graph;
    RecordingItem* root = nullptr;
};

TEST_F(ResponderChainTest, KeyFocusMovesOnlyToItemsThatAcceptKeys)
{
    RecordingItem* field = AddItem(root, "field", LKRect(0, 0, 10, 10), true);
    RecordingItem* plain = AddItem(root, "plain", LKRect(0, 0, 10, 10));
    field->SetKeyFocus();
    EXPECT_EQ(Focus(), field);
    bool hasFocus = false;
    field->GetProperty("has-key-focus", hasFocus);
    EXPECT_TRUE(hasFocus);
    journal.clear();

    // An item that refuses keys still becomes the first responder, but the key focus stays where
    // it was.
    plain->SetKeyFocus();
    EXPECT_EQ(Focus(), field);
    EXPECT_EQ(graph.GetResponderChain()->GetResponders().front(), plain);

    // The field already has the key focus, so no focus callback runs; it only moves back to the
    // front of the responders.
    field->SetKeyFocus();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(graph.GetResponderChain()->GetResponders().front(), field);

    RecordingItem* other = AddItem(root, "other", LKRect(0, 0, 10, 10), true);
    other->SetKeyFocus();
    // The old item hears of its loss before the new one hears of its gain.
    EXPECT_EQ(journal, (Journal { "field:OnKeyFocusLost", "other:OnKeyFocus" }));

    other->ReleaseKeyFocus();
    EXPECT_EQ(Focus(), nullptr);
    EXPECT_FALSE(graph.HasKeyFocusItem());
}

TEST_F(ResponderChainTest, DetachingTheFocusItemClearsFocusAndCapture)
{
    RecordingItem* field = AddItem(root, "field", LKRect(0, 0, 10, 10), true);
    field->SetKeyFocus();
    field->CapturePointer(CLKResponderChain::TrackEnterLeave);
    // The removed item is handed back to the caller, and the unique pointer deletes it at the end
    // of the test.
    std::unique_ptr<CLKBaseItem> removed(root->RemoveChildById("field"));
    EXPECT_EQ(Focus(), nullptr);
    EXPECT_TRUE(graph.GetResponderChain()->GetTrackers().empty());
    // With the field gone, the root is the first responder again.
    EXPECT_EQ(graph.GetResponderChain()->GetResponders().front(), root);
}

TEST_F(ResponderChainTest, TrackersGetOneEnterAndOneLeave)
{
    RecordingItem* button = AddItem(root, "button", LKRect(10, 10, 20, 20));
    int enters = 0, leaves = 0;
    button->DeclareEvent("onEnter");
    button->DeclareEvent("onLeave");
    button->SetEventHandler("onEnter", &enters,
                            [](void* r, CLKBaseItem*, const LKEventArgument&) { ++*static_cast<int*>(r); });
    button->SetEventHandler("onLeave", &leaves,
                            [](void* r, CLKBaseItem*, const LKEventArgument&) { ++*static_cast<int*>(r); });
    button->CapturePointer(CLKResponderChain::TrackEnterLeave);

    // The button covers 10 to 30 on both axes: 5,5 is outside, 15,15 enters, 20,20 is still inside
    // and gives no second enter, and 50,50 leaves.
    Move(5, 5);
    Move(15, 15);
    Move(20, 20);
    Move(50, 50);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);

    Move(15, 15);
    // A Leave event ends the stay just as a move outside does.
    Move(0, 0, LKPointerData::Leave);
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(leaves, 2);

    // With the root hidden, a position over the button no longer counts as entering it.
    root->SetVisible(false);
    journal.clear();
    Move(15, 15);
    EXPECT_EQ(enters, 2);
    // Move and leave events never reach the responders.
    EXPECT_TRUE(journal.empty());
}

TEST_F(ResponderChainTest, MoveTrackersGetTheEventDispatched)
{
    RecordingItem* slider = AddItem(root, "slider", LKRect(10, 10, 20, 20), false, true);
    slider->CapturePointer(CLKResponderChain::TrackMoves);
    // The point 90,90 lies far outside the slider's 10 to 30, so the event arrives because of the
    // capture and not by hit testing.
    EXPECT_TRUE(Move(90, 90));
    EXPECT_EQ(journal, (Journal { "slider:HandleEvent" }));
}

TEST_F(ResponderChainTest, PressesGoToTheTopmostHitChildFirst)
{
    AddItem(root, "lower", LKRect(10, 10, 50, 50), false, true);
    RecordingItem* upper = AddItem(root, "upper", LKRect(20, 20, 50, 50));
    // Added last and covering the whole root, this item would take each press first if it were
    // visible.
    AddItem(root, "hidden", LKRect(0, 0, 100, 100), false, true)->SetVisible(false);
    journal.clear();
    // Nested positions are mapped anew at each level.
    AddItem(upper, "inner", LKRect(0, 0, 10, 10));

    // In root coordinates inner covers 20 to 30, upper 20 to 70 and lower 10 to 60, so 25,25 hits
    // all three. Inner and upper decline, lower handles the press, and the root is not asked.
    EXPECT_TRUE(Press(25, 25));
    EXPECT_EQ(journal, (Journal { "inner:HandleEvent", "upper:HandleEvent", "lower:HandleEvent" }));
    journal.clear();
    // Only upper reaches 65,65. It declines, then the root does, so the press stays unhandled.
    EXPECT_FALSE(Press(65, 65));
    EXPECT_EQ(journal, (Journal { "upper:HandleEvent", "root:HandleEvent" }));
}

TEST_F(ResponderChainTest, ChildEventOrderDecidesWhoIsAskedFirst)
{
    RecordingItem* panel = AddItem(root, "panel", LKRect(0, 0, 50, 50), false, true);
    AddItem(panel, "child", LKRect(0, 0, 50, 50), false, true);
    // The panel is asked before its child, and since it handles the press the child is never
    // reached.
    panel->SetChildEventOrder(CLKBaseItem::ItemFirst);
    EXPECT_TRUE(Press(5, 5));
    EXPECT_EQ(journal, (Journal { "panel:HandleEvent" }));
    journal.clear();

    RecordingItem* quiet = AddItem(root, "quiet", LKRect(60, 60, 30, 30));
    AddItem(quiet, "child", LKRect(0, 0, 30, 30), false, true);
    // With no order flag set the children are not asked at all: the child would have handled this
    // press, yet it comes back unhandled.
    quiet->SetChildEventOrder(0);
    EXPECT_FALSE(Press(70, 70));
    EXPECT_EQ(journal, (Journal { "quiet:HandleEvent", "root:HandleEvent" }));
}

TEST_F(ResponderChainTest, KeysGoOnlyToRespondersNewestFirst)
{
    RecordingItem* field = AddItem(root, "field", LKRect(0, 0, 10, 10), true);
    // This child would handle the key, but it is not a responder. The key goes from the field
    // straight to the root, and nobody takes it.
    AddItem(field, "child", LKRect(0, 0, 10, 10), false, true);
    field->SetKeyFocus();
    journal.clear();
    int key = 9;
    EXPECT_FALSE(graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Keyboard, &key)));
    EXPECT_EQ(journal, (Journal { "field:HandleEvent", "root:HandleEvent" }));
}

TEST_F(ResponderChainTest, RemovingTheTopRootRestoresTheChainBelow)
{
    RecordingItem* field = AddItem(root, "field", LKRect(0, 0, 10, 10), true);
    field->SetKeyFocus();
    CLKResponderChain* first = graph.GetResponderChain();

    RecordingItem* overlay = NewItem(&journal, true);
    overlay->SetFrame(LKRect(0, 0, 100, 100));
    graph.AddRoot("overlay", overlay);
    // A new root brings a responder chain of its own, which becomes the current one.
    EXPECT_NE(graph.GetResponderChain(), first);
    journal.clear();
    EXPECT_TRUE(Press(5, 5));
    EXPECT_EQ(journal, (Journal { "overlay:HandleEvent" }));

    graph.RemoveRoot("overlay");
    // The same chain object is current again, with its key focus intact.
    EXPECT_EQ(graph.GetResponderChain(), first);
    EXPECT_EQ(Focus(), field);
    EXPECT_EQ(graph.GetRootCount(), 1);

    // Added as an ordinary child of the graph and not through AddRoot. RemoveRoot still takes it
    // out, and the current chain must not change.
    AddItem(&graph, "loose", LKRect(0, 0, 1, 1));
    graph.RemoveRoot("loose");
    EXPECT_EQ(graph.FindChild("loose"), nullptr);
    EXPECT_EQ(graph.GetResponderChain(), first);

    graph.ClearKeyFocus();
    EXPECT_EQ(Focus(), nullptr);
}

TEST_F(ResponderChainTest, TabTraversalVisitsFocusableItemsInTreeOrder)
{
    // Empty frames are enough, because the traversal does not depend on size.
    RecordingItem* a = AddItem(root, "a", LKRect(), true);
    RecordingItem* group = AddItem(root, "group", LKRect());
    RecordingItem* b = AddItem(group, "b", LKRect(), true);
    // Accepts keys but is hidden, so the traversal has to step from b to c.
    AddItem(group, "hidden", LKRect(), true)->SetVisible(false);
    RecordingItem* c = AddItem(root, "c", LKRect(), true);

    EXPECT_TRUE(graph.FocusFirst());
    EXPECT_EQ(Focus(), a);
    EXPECT_TRUE(a->FocusNext());
    // The group does not take keys itself, but the search goes down into it and finds b.
    EXPECT_EQ(Focus(), b);
    EXPECT_TRUE(b->FocusNext());
    EXPECT_EQ(Focus(), c);
    // There is no wrapping round: at either end the call fails, and here the focus stays on c.
    EXPECT_FALSE(c->FocusNext());
    EXPECT_EQ(Focus(), c);

    EXPECT_TRUE(c->FocusPrevious());
    EXPECT_EQ(Focus(), b);
    EXPECT_TRUE(b->FocusPrevious());
    EXPECT_EQ(Focus(), a);
    EXPECT_FALSE(a->FocusPrevious());
}

TEST_F(ResponderChainTest, NotificationsAreReleasedWhenNobodyTakesThem)
{
    struct Released {
        int count = 0;
    } released;
    // Counts the releases in its context; the second argument is not needed.
    LKReleaseDelegate release { &released, [](void* context, void*) { ++static_cast<Released*>(context)->count; } };
    // Never joins a graph, so there is no sink to post to, and the data must be released at once.
    std::unique_ptr<RecordingItem> detached(NewItem());
    detached->PostNotification("X", "", nullptr, release);
    EXPECT_EQ(released.count, 1);

    // Now there is a sink, but its post delegate is empty; the data must be released in this case
    // too.
    graph.GetNotificationSink()->postDelegate = LKNotificationDelegate();
    root->PostNotification("X", "", nullptr, release);
    EXPECT_EQ(released.count, 2);
}

TEST_F(ResponderChainTest, CursorsAndInvokesReachTheHost)
{
    RecordingItem* button = AddItem(root, "button", LKRect(0, 0, 10, 10));
    host.posted.clear();
    button->SetCursor("hand");
    // Setting the same cursor again posts nothing, so a single entry is expected.
    button->SetCursor("hand");
    EXPECT_EQ(host.posted, (std::vector<std::string> { "SETCURSOR" }));
    EXPECT_EQ(host.lastClass, "CLKCursor");
    std::unique_ptr<CLKBaseItem> removed(root->RemoveChildById("button"));
    // Removing the item that set the cursor gives a second cursor notification, this time sent and
    // not posted.
    EXPECT_EQ(host.sent, (std::vector<std::string> { "SETCURSOR" }));

    auto* controller = new RecordingController(&journal);
    root->SetController(controller);
    LKPointerData data;
    // The event is not declared yet and has no handler, so this call posts nothing. The count of
    // one at the end confirms that only the later call reached the host.
    controller->InvokeEvent("onPrimaryClick", &data);
    root->DeclareEvent("onPrimaryClick");
    root->SetEventHandler("onPrimaryClick", nullptr, [](void*, CLKBaseItem*, const LKEventArgument&) {});
    controller->InvokeEvent("onPrimaryClick", &data);
    EXPECT_EQ(host.posted.back(), "INVOKE");
    EXPECT_EQ(host.lastClass, "InvokeNotificationData");
    EXPECT_EQ(std::count(host.posted.begin(), host.posted.end(), "INVOKE"), 1);
}

}  // namespace
