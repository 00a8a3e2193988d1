/*
 * Checks how items form a tree and how attachment, invalidation, layout, events, properties and
 * controllers work along it. RecordingItem and RecordingController write their callbacks into a
 * shared Journal, so a test can compare the exact order of calls, and it clears the journal
 * between steps. A parent owns its children; an item taken out of the tree belongs to the test,
 * which puts it into a unique_ptr.
 */
#include "RecordingItem.h"

#include "lumenkraft/core/LKItemGraph.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ItemTreeTest, RectContainsLowerEdgesAndTouchingRectanglesIntersect)
{
    const LKRect rect(10, 20, 30, 40);
    // A point on the lower edges is inside and one on the far edges is not: x runs from 10 to
    // below 40, y from 20 to below 60. Intersects is looser and counts touching, so a rectangle
    // starting at (40, 60) still meets this one.
    EXPECT_TRUE(rect.Contains(LKPoint(10, 20)));
    EXPECT_FALSE(rect.Contains(LKPoint(40, 20)));
    EXPECT_FALSE(rect.Contains(LKPoint(10, 60)));
    EXPECT_EQ(rect.GetRight(), 40);
    EXPECT_EQ(rect.GetBottom(), 60);
    EXPECT_TRUE(rect.Intersects(LKRect(40, 60, 5, 5)));
    EXPECT_FALSE(rect.Intersects(LKRect(41, 30, 5, 5)));
    EXPECT_FALSE(rect.Intersects(LKRect(15, 61, 5, 5)));
}

TEST(ItemTreeTest, ChildrenAreAddedMovedAndFound)
{
    std::unique_ptr<RecordingItem> parent(NewItem());
    std::unique_ptr<RecordingItem> other(NewItem());
    RecordingItem* a = NewItem();
    RecordingItem* b = NewItem();
    EXPECT_EQ(parent->AddChild("a", a), 0);
    EXPECT_EQ(parent->AddChild("b", b), 1);
    // An item that is already a child stays as it is: AddChild and InsertChild return its present
    // index and change neither its id nor its place.
    EXPECT_EQ(parent->AddChild("renamed", a), 0);
    EXPECT_EQ(a->GetId(), "a");

    RecordingItem* first = NewItem();
    // Positions out of range are clamped: -5 gives the front and 99 the end, which is index 3
    // after first, a and b.
    EXPECT_EQ(parent->InsertChild("first", first, -5), 0);
    RecordingItem* last = NewItem();
    EXPECT_EQ(parent->InsertChild("last", last, 99), 3);
    EXPECT_EQ(parent->InsertChild("x", first, 3), 0);
    EXPECT_EQ(parent->GetChildCount(), 4);

    RecordingItem* grandchild = NewItem();
    a->AddChild("b", grandchild);
    // An empty path means the item itself, but an empty part between two dots finds nothing.
    EXPECT_EQ(parent->FindItem(""), parent.get());
    EXPECT_EQ(parent->FindItem("a.b"), grandchild);
    EXPECT_EQ(parent->FindItem("a.x"), nullptr);
    EXPECT_EQ(parent->FindItem("a..b"), nullptr);

    // Adding an item to a second parent takes it from the first, whose count falls to three.
    // IndexOf answers with that count for an item that is no child.
    other->AddChild("moved", b);
    EXPECT_EQ(parent->FindChild("b"), nullptr);
    EXPECT_EQ(b->GetParent(), other.get());
    EXPECT_EQ(parent->GetChildAt(3), nullptr);
    EXPECT_EQ(parent->GetChildAt(-1), nullptr);
    EXPECT_EQ(parent->IndexOf(b), parent->GetChildCount());

    // RemoveChildById hands the item to the caller, who must delete it; DeleteChildById destroys
    // it and tells whether it was found.
    std::unique_ptr<CLKBaseItem> removed(parent->RemoveChildById("a"));
    EXPECT_EQ(removed.get(), a);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_TRUE(parent->DeleteChildById("last"));
    EXPECT_FALSE(parent->DeleteChildById("last"));
}

TEST(ItemTreeTest, AttachAndDetachRunInTheirOrder)
{
    Journal journal;
    CLKItemGraph graph;
    RecordingItem* top = NewItem(&journal);
    RecordingItem* child = NewItem(&journal);
    top->AddChild("child", child);
    EXPECT_EQ(journal, (Journal { "child:OnParentSet" }));
    journal.clear();

    graph.AddChild("top", top);
    // Attaching goes from the top down, with the layout of an item before its OnAttached.
    // OnParentSet of the added item comes last, when the whole subtree is attached.
    EXPECT_EQ(journal,
              (Journal { "top:Layout", "top:OnAttached", "child:Layout", "child:OnAttached", "top:OnParentSet" }));
    EXPECT_TRUE(child->IsAttached());
    EXPECT_EQ(child->GetNotificationSink(), graph.GetNotificationSink());
    journal.clear();

    std::unique_ptr<CLKBaseItem> removed(graph.RemoveChildById("top"));
    // The parent link is cleared first, then the items are detached from the top down. The child
    // keeps its parent, so the subtree stays whole for its new owner.
    EXPECT_EQ(journal, (Journal { "top:OnParentCleared", "top:OnDetached", "child:OnDetached" }));
    EXPECT_FALSE(child->IsAttached());
    EXPECT_EQ(child->GetParent(), top);
    EXPECT_EQ(child->GetNotificationSink(), nullptr);
}

TEST(ItemTreeTest, InvalidationPassesUpOnlyWhenTheFrameChanged)
{
    HostRecorder host;
    CLKItemGraph graph;
    host.Install(*graph.GetNotificationSink());
    graph.SetSize(LKPoint(100, 100));
    RecordingItem* parent = NewItem();
    parent->SetFrame(LKRect(0, 0, 50, 50));
    graph.AddChild("parent", parent);
    const size_t redraws = host.posted.size();

    RecordingItem* child = NewItem();
    parent->AddChild("child", child);
    const int before = parent->invalidations;
    // The child's frame has not changed, so the request stops there. After SetFrame the first
    // request passes up, and a second one with the same frame is dropped.
    child->Invalidate();
    EXPECT_EQ(parent->invalidations, before);
    child->SetFrame(LKRect(1, 1, 5, 5));
    child->Invalidate();
    EXPECT_EQ(parent->invalidations, before + 1);
    child->Invalidate();
    EXPECT_EQ(parent->invalidations, before + 1);
    EXPECT_EQ(host.posted.size(), redraws);

    // The root posts a redraw once the request reaches it with a new frame.
    graph.SetSize(LKPoint(200, 100));
    parent->SetFrame(LKRect(0, 0, 60, 60));
    parent->Invalidate();
    ASSERT_EQ(host.posted.size(), redraws + 1);
    EXPECT_EQ(host.posted.back(), "REDRAW");
}

TEST(ItemTreeTest, LayoutFollowsAnchorsAndPaddings)
{
    // The item is 40 x 30 in a 200 x 100 parent, and y grows upwards. A top padding of 20 gives y
    // = 100 - 20 - 30 = 50, and a right padding of 5 gives x = 200 - 5 - 40 = 155. Centring gives
    // x = 80 + 4 - 2 = 82 and y = 35 + 10 = 45. Left together with horizontal-center leaves the
    // frame alone, as no anchor does.
    const struct {
        const char* anchors;
        float left, top, right, bottom;
        LKRect expected;
    } cases[] = {
        { "left|top", 10, 20, 0, 0, LKRect(10, 50, 40, 30) },
        { "right|bottom", 0, 0, 5, 7, LKRect(155, 7, 40, 30) },
        { "fill", 1, 2, 3, 4, LKRect(1, 4, 196, 94) },
        { "horizontal-center|vertical-center", 4, 10, 2, 0, LKRect(82, 45, 40, 30) },
        { "left|horizontal-center", 9, 0, 0, 0, LKRect(3, 4, 40, 30) },
        { "", 9, 9, 9, 9, LKRect(3, 4, 40, 30) },
    };
    for (const auto& c : cases) {
        std::unique_ptr<RecordingItem> parent(NewItem());
        parent->SetSize(LKPoint(200, 100));
        RecordingItem* item = NewItem();
        item->SetFrame(LKRect(3, 4, 40, 30));
        item->SetProperty("anchors", CTString(c.anchors));
        item->SetProperty("padding-left", c.left);
        item->SetProperty("padding-top", c.top);
        item->SetProperty("padding-right", c.right);
        item->SetProperty("padding-bottom", c.bottom);
        parent->AddChild("item", item);
        parent->LayoutTree();
        EXPECT_EQ(item->GetFrame(), c.expected) << c.anchors;
    }
}

TEST(ItemTreeTest, SetVisibleInvalidatesBeforeTellingTheItem)
{
    Journal journal;
    std::unique_ptr<RecordingItem> item(NewItem(&journal));
    item->SetFrame(LKRect(0, 0, 10, 10));
    item->ClearInvalidated();
    item->SetVisible(true);
    EXPECT_TRUE(journal.empty());
    item->SetVisible(false);
    // The suffix shows that the item was already invalidated when it was told. The name before the
    // colon is empty because the item has no id.
    EXPECT_EQ(journal, (Journal { ":OnVisibilityChanged(invalidated)" }));
    bool visible = true;
    EXPECT_TRUE(item->GetProperty("visible", visible));
    EXPECT_FALSE(visible);
}

TEST(ItemTreeTest, EventsFireOnlyWhenDeclaredAndHandled)
{
    std::unique_ptr<RecordingItem> item(NewItem());
    int calls = 0;
    auto count = [](void* receiver, CLKBaseItem*, const LKEventArgument&) { ++*static_cast<int*>(receiver); };
    // A handler for an event not yet declared is dropped, so declaring has to come first.
    // Declaring the event again, further down, removes the handler that was set.
    item->SetEventHandler("onPress", &calls, count);
    item->FireEvent("onPress");
    EXPECT_FALSE(item->HasEventHandler("onPress"));
    item->DeclareEvent("onPress");
    item->SetEventHandler("onPress", &calls, count);
    item->FireEvent("onPress");
    EXPECT_EQ(calls, 1);
    item->DeclareEvent("onPress");
    EXPECT_FALSE(item->HasEventHandler("onPress"));
    item->FireEvent("onPress");
    EXPECT_EQ(calls, 1);
}

TEST(ItemTreeTest, DestroyObserversRunOnceEachEvenWhenTheyChangeTheList)
{
    struct Observers {
        std::vector<std::string> seen;
    } observers;
    auto* item = NewItem();
    // While the observers are being called, a removes c, which has not run yet, and adds d. So c
    // must be skipped and d still called.
    auto observe = [](void* receiver, const CTString& key, CLKBaseItem* destroyed) {
        auto* self = static_cast<Observers*>(receiver);
        self->seen.push_back(key);
        if (key == "a") {
            destroyed->RemoveDestroyObserver("c");
            destroyed->AddDestroyObserver("d",
                                          LKDestroyDelegate { receiver, [](void* r, const CTString& k, CLKBaseItem*) {
                                                                 static_cast<Observers*>(r)->seen.push_back(k);
                                                             } });
        }
    };
    item->AddDestroyObserver("a", LKDestroyDelegate { &observers, observe });
    item->AddDestroyObserver("b", LKDestroyDelegate { &observers, observe });
    item->AddDestroyObserver("c", LKDestroyDelegate { &observers, observe });
    delete item;
    EXPECT_EQ(observers.seen, (std::vector<std::string> { "a", "b", "d" }));
}

TEST(ItemTreeTest, ForwardedPropertiesReachTheirTargetAnew)
{
    std::unique_ptr<RecordingItem> outer(NewItem());
    RecordingItem* inner = NewItem();
    RecordingItem* label = NewItem();
    outer->AddChild("inner", inner);
    inner->AddChild("label", label);
    // width-of-label on outer leads to text-width on inner, and that to width on label. An alias
    // to a child that does not exist is accepted here and fails only when it is used.
    inner->AddForwardedProperty("text-width", "label", "width");
    outer->AddForwardedProperty("width-of-label", "inner", "text-width");
    outer->AddForwardedProperty("missing", "nowhere", "width");

    EXPECT_TRUE(outer->SetProperty("width-of-label", 42.0));
    EXPECT_EQ(label->GetWidth(), 42);
    float width = 0;
    EXPECT_TRUE(outer->GetProperty("width-of-label", width));
    EXPECT_EQ(width, 42);
    EXPECT_FALSE(outer->SetProperty("missing", 1));
    EXPECT_FALSE(outer->SetProperty("no-such-property", 1));

    std::unique_ptr<CLKPropertyMemento> memento(outer->CreateMemento("width-of-label", CTString("7")));
    ASSERT_NE(memento, nullptr);
    // The memento carries the alias it was asked for by, not the name of the target property, so
    // it can be applied through the same alias.
    EXPECT_EQ(memento->GetName(), "width-of-label");
    EXPECT_TRUE(outer->ApplyMemento("width-of-label", *memento));
    EXPECT_EQ(label->GetWidth(), 7);

    // A replaced target is found on the next use.
    inner->DeleteChildById("label");
    // An alias has to look its target up by id at each use; a kept pointer would now lead to the
    // deleted label.
    RecordingItem* newLabel = NewItem();
    inner->AddChild("label", newLabel);
    outer->SetProperty("width-of-label", 3);
    EXPECT_EQ(newLabel->GetWidth(), 3);
}

TEST(ItemTreeTest, AnAliasThatNamesItselfEnds)
{
    std::unique_ptr<RecordingItem> item(NewItem());
    // An empty target id means the item itself, so these aliases form a loop of one and a loop of
    // two. Following them must stop: set and get still report true, but no memento is made.
    item->AddForwardedProperty("loop", "", "loop");
    item->AddForwardedProperty("ping", "", "pong");
    item->AddForwardedProperty("pong", "", "ping");
    EXPECT_TRUE(item->SetProperty("loop", 1));
    CTString text;
    EXPECT_TRUE(item->GetProperty("ping", text));
    std::unique_ptr<CLKPropertyMemento> memento(item->CreateMemento("pong", 1));
    EXPECT_EQ(memento, nullptr);
}

TEST(ItemTreeTest, ItemPropertiesReplaceTheControllersAndControllerRunsOnAttach)
{
    Journal journal;
    CLKItemGraph graph;
    auto* item = new RecordingItem(&journal);
    auto* controller = new RecordingController(&journal);
    item->SetController(controller);
    item->Initialize();
    EXPECT_EQ(journal, (Journal { "RegisterProperties", "DeclareEvents(1)", "CreateChildren" }));
    EXPECT_TRUE(item->SetProperty("level", 3));
    EXPECT_EQ(controller->level, 3);
    item->SetProperty("x", 5);
    EXPECT_EQ(item->GetX(), 5);
    EXPECT_EQ(controller->level, 3);
    journal.clear();

    graph.AddRoot("root", item);
    EXPECT_EQ(journal, (Journal { "root:Layout", "root:OnAttached", "Connect(1)", "C.OnAttached", "root:OnParentSet",
                                  "OnShow" }));
    journal.clear();

    item->SetController(nullptr);
    // Taking the controller from an attached item destroys it. Connect(false) runs twice, the
    // second time after the events were undeclared, so a controller's disconnect code must bear
    // both.
    EXPECT_EQ(journal,
              (Journal { "Connect(0)", "DeclareEvents(0)", "OnHide", "Connect(0)", "C.OnDetached", "~Controller" }));
}

}  // namespace

namespace {

// A controller that wires an event of a descendant to one of its own member functions.
class ButtonController : public Core::CLKItemController {
public:
    void CreateChildren() override
    {
        // Runs within Initialize and so before Connect, which finds the button by its id. The
        // event must be declared by then, or the handler would be lost.
        auto* button = new RecordingItem;
        button->Initialize();
        button->DeclareEvent("onClicked");
        GetItem()->AddChild("button", button);
    }
    void Connect(bool connect) override
    {
        if (connect) {
            ConnectEvent("button", "onClicked", this, &ButtonController::OnClicked);
        } else {
            DisconnectEvent("button", "onClicked");
        }
    }
    void OnClicked(CLKBaseItem* sender, const LKEventArgument&) { clickedBy = sender->GetId(); }

    std::string clickedBy;
};

TEST(ItemTreeTest, ControllersConnectMemberFunctionsWhileAttached)
{
    CLKItemGraph graph;
    auto* item = new RecordingItem;
    auto* controller = new ButtonController;
    item->SetController(controller);
    item->Initialize();
    graph.AddRoot("screen", item);
    CLKBaseItem* button = item->FindItem("button");
    ASSERT_NE(button, nullptr);
    button->FireEvent("onClicked");
    EXPECT_EQ(controller->clickedBy, "button");

    controller->clickedBy.clear();
    // Removal detaches the item, which disconnects the handler. The button lives on as its child
    // and can still fire, now with nobody listening.
    graph.RemoveChild(item);
    std::unique_ptr<CLKBaseItem> removed(item);
    button->FireEvent("onClicked");
    EXPECT_TRUE(controller->clickedBy.empty());
}

TEST(ItemTreeTest, PropertiesAreReachedWithTheirTypeNamed)
{
    std::unique_ptr<RecordingItem> item(NewItem());
    EXPECT_TRUE(item->SetProperty<float>("width", 12.5f));
    EXPECT_TRUE(item->SetProperty<std::string>("id", "named"));
    EXPECT_TRUE(item->SetProperty("visible", false));
    // Values are converted on the way: the text 7px is taken as 7, and the width 12.5 read as an
    // int is cut to 12.
    EXPECT_TRUE(item->SetProperty("x", "7px"));
    std::string id;
    EXPECT_TRUE(item->GetProperty("id", id));
    EXPECT_EQ(id, "named");
    int width = 0;
    EXPECT_TRUE(item->GetProperty<int>("width", width));
    EXPECT_EQ(width, 12);
    EXPECT_EQ(item->GetX(), 7);
    EXPECT_FALSE(item->IsVisible());
    EXPECT_FALSE(item->SetProperty("has-key-focus", true) && item->HasKeyFocus());
}

}  // namespace
