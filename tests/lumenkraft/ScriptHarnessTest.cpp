// The framework headless: package folders on disk, script types made into item trees, input, focus,
// layout, animation and the gathering of layers and clips, with a recording compositor for the device.

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/core/LKProperty.h"
#include "lumenkraft/core/LKResponderChain.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/LKClipOperation.h"
#include "lumenkraft/render/LKLayer.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "lumenkraft/support/TestImages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using Calls = std::vector<std::string>;

// What the fields saw, shared by every item of a test.
std::vector<std::string> g_journal;
// The item factories take no arguments, so the items find the compositor here. SetUp points it at
// the fixture's recorder and TearDown clears it, so layers and clips can be gathered only in
// between.
ILKCompositor* g_compositor = nullptr;

// The key data the harness's host hands in.
struct KeyData {
    // Travels as an untyped pointer in the event; HandleEvent casts it back after checking that
    // the event is a keyboard one.
    int key = 0;
    bool shift = false;
};
constexpr int kTab = 9;

// A position is in the parent's coordinates, so the parent converts it; an item without a parent
// is already at the root. The badge at (1, 2) in the panel at (495, 7) gives (496, 9).
LKPoint RootOrigin(const CLKBaseItem& item)
{
    return item.GetParent() ? item.GetParent()->ToRootCoordinates(item.GetPosition()) : item.GetPosition();
}

// A focusable field with a text: a press on it takes the focus, Tab and Shift+Tab move it on.
class FieldItem : public Core::CLKItem {
public:
    // The inherited properties come first, then "text", bound straight to the member, so scripts
    // and forwarded properties read and write m_text.
    void RegisterProperties(CLKPropertyMap& properties) override
    {
        CLKItem::RegisterProperties(properties);
        properties.Add("text", CLKPropertyT<CTString>::NewForMember("text", &m_text));
    }
    // Returns true when the field took the event, which is what Press reports back from the
    // dispatch.
    bool HandleEvent(const CLKInputEvent& event) override
    {
        // The cast comes before the type is known, but the pointer is read only after the check
        // for a pointer event has passed.
        const auto* pointer = static_cast<const LKPointerData*>(event.data);
        if (event.type == CLKInputEvent::Pointer && pointer->kind == LKPointerData::PrimaryButton &&
            HitTestLocal(FromRootCoordinates(pointer->position))) {
            // Journalled before the focus moves, so the journal shows which field took the press
            // whatever SetKeyFocus does.
            g_journal.push_back(GetId() + ":press");
            SetKeyFocus();
            return true;
        }
        if (event.type == CLKInputEvent::Keyboard && static_cast<const KeyData*>(event.data)->key == kTab) {
            g_journal.push_back(GetId() + ":tab");
            return static_cast<const KeyData*>(event.data)->shift ? FocusPrevious() : FocusNext();
        }
        return false;
    }

private:
    CTString m_text;
};

// A layer the size of the item, placed in root coordinates.
class LayerItem : public Core::CLKItem {
public:
    bool IsLayer() const override { return true; }
    // Adds the layer only when Create succeeds. The list gets a pointer to a member, so it must
    // not be used after the item is gone.
    void AddRenderables(LKRenderList& list) override
    {
        m_layer.SetId(GetId());
        // Sizes are rounded up so that a fractional size keeps its last partial pixel: 30.2
        // becomes 31.
        if (m_layer.Create(g_compositor, static_cast<int>(std::ceil(GetWidth())),
                           static_cast<int>(std::ceil(GetHeight())), true)) {
            // The render list is flat and knows no parents, so the layer must carry its place in
            // root coordinates.
            m_layer.SetPosition(RootOrigin(*this));
            list.push_back(&m_layer);
        }
    }

private:
    CLKLayer m_layer;
};

// Brackets its subtree's renderables with its rectangle in root coordinates.
class ClipItem : public Core::CLKItem {
public:
    bool IsLayer() const override { return true; }
    // Overrides the whole gathering and not just AddRenderables, because it must add something
    // both before and after the children. Whatever the subtree adds lies between the two
    // operations, so each opened clip is closed after its contents.
    void CollectRenderables(LKRenderList& list) override
    {
        const LKRect rect(RootOrigin(*this), GetSize());
        m_open.Set(g_compositor, rect, CLKClipOperation::kOpen);
        m_close.Set(g_compositor, rect, CLKClipOperation::kClose);
        list.push_back(&m_open);
        CLKItem::CollectRenderables(list);
        list.push_back(&m_close);
    }

private:
    // Two objects, because the list holds pointers and both ends are in it at once with different
    // modes.
    CLKClipOperation m_open;
    CLKClipOperation m_close;
};

// Gives scripts the C++ types above. Layer and Clip are also names in the core package; this one
// is pushed on top, so its versions are the ones that talk to g_compositor.
class KioskPackage : public CLKGenericPackage {
public:
    void RegisterItemTypes() override
    {
        RegisterItemType("Field", LKItemFactory::FromFunction([]() -> CLKBaseItem* { return new FieldItem; }));
        RegisterItemType("Layer", LKItemFactory::FromFunction([]() -> CLKBaseItem* { return new LayerItem; }));
        RegisterItemType("Clip", LKItemFactory::FromFunction([]() -> CLKBaseItem* { return new ClipItem; }));
    }
};

// The title goes to the button's caption, which the button's script passes on to its label's text.
// The fields that take keys come in the order header.label, name, code, unseen, and the last is
// hidden so that moving the focus has something to skip.
constexpr char kScreenScript[] = R"(// The kiosk's screen.
property title main.header.caption
Layer {
    id: main
    anchors: fill
    Button { id: header anchors: left|top padding-left: 10 padding-top: 20 width: 200 height: 50 caption: 'Welcome' }
    Field { id: name x: 10 y: 300 width: 300 height: 40 enable-accepts-key-events: yes }
    Clip {
        id: panel
        anchors: right|bottom padding-right: 5 padding-bottom: 7
        width: 300 height: 200
        Layer { id: badge x: 1 y: 2 width: 30 height: 20 }
        Field { id: code x: 10 y: 10 width: 100 height: 40 enable-accepts-key-events: on }
    }
    Field { id: unseen visible: off enable-accepts-key-events: yes }
}
)";

// The field is a child that fills the button, so the label's frame is (0, 0, 200, 50) in the 200
// by 50 header, and its path is "main.header.label".
constexpr char kButtonScript[] = R"(property caption label.text
Field { id: label anchors: fill enable-accepts-key-events: true }
)";

// The kiosk package on disk, stacked above the core package, and its screen as the graph's root.
class ScriptHarnessTest : public ::testing::Test {
protected:
    // The order matters: the files are written before the package is loaded, Core goes below
    // Kiosk, and the screen is created once both are pushed, since its script uses types from the
    // stack.
    void SetUp() override
    {
        // The journal is global, so entries from an earlier test would otherwise be compared too.
        g_journal.clear();
        g_compositor = &m_compositor;
        m_dir.Write("Kiosk/Scripts/Screen.ss", kScreenScript);
        m_dir.Write("Kiosk/Scripts/widgets/Button.ss", kButtonScript);
        m_dir.Write("Kiosk/Images/icons/ok.png", MakePng(4, 2, Rgba { 255, 0, 0, 128 }));
        m_dir.Write("Kiosk/Images/sheets/sheet.png", MakePng(8, 8, Rgba { 0, 0, 255, 255 }));
        m_dir.Write("Kiosk/Images/sheets/atlas.json", R"({"Textures": ["sheet.png"], "Images": [{"Name": "btn.png",
            "X": 1, "Y": 2, "Width": 3, "Height": 4, "TextureID": 0}]})");
        m_dir.Write("Kiosk/Images/photo.jpg", MakeJpeg(6, 3, Rgba { 0, 255, 0, 255 }));
        m_dir.Write("Kiosk/Cursors/pointer.cur", MakeCursor({ { 32, 32, 3, 4 } }, Rgba { 1, 2, 3, 255 }));

        CLKPackageManager& manager = GetPackageManager();
        manager.LoadPackage("Core", new CLKCorePackage);
        manager.PushPackage("Core");
        m_kiosk = new KioskPackage;
        // Set before loading, since the package's files are looked for under this folder.
        m_kiosk->SetRootFolder(m_dir.Str() + "Kiosk");
        manager.LoadPackage("Kiosk", m_kiosk);
        manager.PushPackage("Kiosk");

        m_screen = manager.CreateItem("Screen");
        ASSERT_TRUE(m_screen);
        m_screen->SetFrame(LKRect(0, 0, 800, 600));
        m_graph.SetSize(LKPoint(800, 600));
        m_graph.AddRoot("screen", m_screen);
        // Turns the anchors into frames; without it the presses and the gathering would meet items
        // not yet placed.
        m_screen->LayoutTree();
    }
    void TearDown() override
    {
        // The items go while their packages are still loaded, and the shared compositor pointer is
        // cleared before the recorder is destroyed with the fixture.
        m_graph.RemoveRoot("screen");
        GetPackageManager().UnloadAll();
        g_compositor = nullptr;
    }

    CLKBaseItem* Find(const char* path) const { return m_screen->FindItem(path); }

    // Takes root coordinates and returns whether an item took the press. The event only points at
    // the local data, so it must be handled before this returns.
    bool Press(float x, float y)
    {
        LKPointerData data;
        data.kind = LKPointerData::PrimaryButton;
        data.position = LKPoint(x, y);
        return m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Pointer, &data));
    }

    bool Tab(bool shift)
    {
        KeyData key { kTab, shift };
        return m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Keyboard, &key));
    }

    CLKBaseItem* Focus() { return m_graph.GetResponderChain()->GetKeyFocus(); }

    // Declared first and so removed last, after the graph and the compositor.
    TempDir m_dir;
    RecordingCompositor m_compositor;
    KioskPackage* m_kiosk = nullptr;
    CLKItemGraph m_graph;
    CLKBaseItem* m_screen = nullptr;
};

TEST_F(ScriptHarnessTest, ThePackageStackFindsImagesAtlasFramesJpegsAndCursors)
{
    CLKPackageManager& manager = GetPackageManager();
    const LKImageSlice icon = manager.GetImage("Images/icons/ok.png");
    ASSERT_TRUE(icon.image);
    EXPECT_EQ(icon.image->GetWidth(), 4);
    // Found by its name in the atlas and not by a path: the slice is the frame's rectangle within
    // sheet.png.
    const LKImageSlice frame = manager.GetImage("btn.png");
    ASSERT_TRUE(frame.image);
    EXPECT_EQ(LKRect(frame.x, frame.y, frame.width, frame.height), LKRect(1, 2, 3, 4));
    // JPEGs are loaded when first asked for.
    EXPECT_FALSE(manager.GetImage("Images/photo.jpg").image);
    // Asks the package itself, with loading requested. After that the plain lookup through the
    // manager, which failed just before, finds the image.
    const LKImageSlice photo = m_kiosk->GetImage("Images/photo.jpg", true);
    ASSERT_TRUE(photo.image);
    EXPECT_EQ(photo.width, 6);
    EXPECT_TRUE(manager.GetImage("Images/photo.jpg").image);
    // The caller owns the cursor. This path starts with a slash, unlike those of the images.
    const std::unique_ptr<CLKCursor> cursor(manager.GetCursor("/Cursors/pointer.cur"));
    EXPECT_TRUE(cursor);
}

TEST_F(ScriptHarnessTest, ScriptTypesBuildTheTreeAndForwardTheirProperties)
{
    CTString text;
    ASSERT_TRUE(Find("main.header.label"));
    ASSERT_TRUE(Find("main.header.label")->GetProperty("text", text));
    EXPECT_EQ(text, "Welcome");
    // The screen's own alias reaches through the button's alias to the label.
    EXPECT_TRUE(m_screen->SetProperty("title", "Order here"));
    Find("main.header.label")->GetProperty("text", text);
    EXPECT_EQ(text, "Order here");
    EXPECT_TRUE(m_screen->GetProperty("title", text));
    EXPECT_EQ(text, "Order here");
    EXPECT_FALSE(Find("main.unseen")->IsVisible());
}

// The origin is at the bottom left. The header's top is 20 below the screen's, so its y is 600 -
// 20 - 50 = 530; the panel's right edge is 5 from the side, so its x is 800 - 5 - 300 = 495.
TEST_F(ScriptHarnessTest, LayoutGivesTheAnchoredRectangles)
{
    const struct {
        const char* path;
        LKRect frame;
    } cases[] = {
        { "main", LKRect(0, 0, 800, 600) },
        { "main.header", LKRect(10, 530, 200, 50) },
        { "main.header.label", LKRect(0, 0, 200, 50) },
        { "main.name", LKRect(10, 300, 300, 40) },
        { "main.panel", LKRect(495, 7, 300, 200) },
        { "main.panel.code", LKRect(10, 10, 100, 40) },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Find(c.path)) << c.path;
        EXPECT_EQ(Find(c.path)->GetFrame(), c.frame) << c.path;
    }
    // The layout follows the screen when it changes size.
    m_screen->SetSize(LKPoint(1000, 700));
    // Setting the size is followed by an explicit layout. With 1000 by 700 the panel's x becomes
    // 1000 - 5 - 300 = 695 and the header's y 700 - 20 - 50 = 630.
    m_screen->LayoutTree();
    EXPECT_EQ(Find("main.panel")->GetFrame(), LKRect(695, 7, 300, 200));
    EXPECT_EQ(Find("main.header")->GetFrame(), LKRect(10, 630, 200, 50));
}

TEST_F(ScriptHarnessTest, PointerAndKeyEventsReachTheirItemsAndTabMovesTheFocus)
{
    EXPECT_TRUE(Press(20, 310));
    // The code field covers (505, 17) to (605, 57) at the root, so this press lands at (5, 5)
    // within it.
    EXPECT_TRUE(Press(510, 22));
    // No field lies here, so nobody takes the press, and the focus must stay on the code field,
    // where the steps below start.
    EXPECT_FALSE(Press(600, 400));
    EXPECT_EQ(g_journal, (std::vector<std::string> { "name:press", "code:press" }));
    EXPECT_EQ(Focus(), Find("main.panel.code"));

    // Tree order, hidden fields skipped; the ends do not wrap.
    const struct {
        bool shift;
        const char* focus;
    } steps[] = {
        { true, "main.name" },        { true, "main.header.label" }, { false, "main.name" },
        { false, "main.panel.code" }, { false, "main.panel.code" },
    };
    for (const auto& step : steps) {
        // The return value is left unchecked, since the last step finds no further field; where
        // the focus ends up is what counts.
        Tab(step.shift);
        EXPECT_EQ(Focus(), Find(step.focus)) << step.focus;
    }
}

// The first keyframe is at 50 percent of two seconds, so half a second is halfway to it. There the
// value is 40 times the easing at 0.5: 0.25 for quad in gives 10, 0.75 for quad out gives 30, and
// back in dips below zero first, to about -3.5079.
TEST_F(ScriptHarnessTest, AnimationsReachTheirKeyframesWithEachEasing)
{
    const struct {
        const char* name;
        LKEasingFunction easing;
        float halfwayToFirst;
    } cases[] = {
        { "linear", EaseLinear, 20 },           { "quad in", EaseQuadIn, 10 },       { "quad out", EaseQuadOut, 30 },
        { "cubic in-out", EaseCubicInOut, 20 }, { "back in", EaseBackIn, -3.5079f },
    };
    CLKBaseItem* badge = Find("main.panel.badge");
    ASSERT_TRUE(badge);
    // A manager of its own, so the ticks here advance nothing but this test's animation.
    CLKAnimationManager animations;
    for (const auto& c : cases) {
        // The stretch to the first keyframe starts from the value x has, and the previous case
        // left it at 100.
        badge->SetProperty("x", 0.0f);
        CLKAnimation* animation = animations.CreateAnimation("slide", 2.0f);
        ASSERT_TRUE(animation->AddTrack("x", badge, "x", false));
        ASSERT_TRUE(animation->AddFloatKeyframe("x", 50, 40, c.easing));
        ASSERT_TRUE(animation->AddFloatKeyframe("x", 100, 100, c.easing));
        animations.Tick(0.5f);
        EXPECT_NEAR(badge->GetX(), c.halfwayToFirst, 1e-3) << c.name;
        animations.Tick(0.5f);
        EXPECT_NEAR(badge->GetX(), 40, 1e-3) << c.name;
        animations.Tick(1.0f);
        // Compared exactly, unlike the steps before it: the end must be the last keyframe's value
        // itself.
        EXPECT_EQ(badge->GetX(), 100) << c.name;
        // A finished animation leaves the manager, so the next case starts with none running.
        EXPECT_EQ(animations.GetCount(), 0) << c.name;
    }
}

TEST_F(ScriptHarnessTest, GatheringYieldsTheLayersAndClipsOfTheScreen)
{
    LKRenderList list;
    m_screen->CollectRenderables(list);
    // Two surfaces for the two layers, main and badge; the clip and the fields need none.
    EXPECT_EQ(m_compositor.TakeCalls(),
              (Calls { "CreateSurface 800x600 target", "MarkDirty #1", "CreateSurface 30x20 target", "MarkDirty #2" }));
    // The order is main, the clip's opening, badge, the clip's closing.
    ASSERT_EQ(list.size(), 4u);
    const auto* open = dynamic_cast<CLKClipOperation*>(list[1]);
    const auto* close = dynamic_cast<CLKClipOperation*>(list[3]);
    ASSERT_TRUE(open && close);
    EXPECT_EQ(open->GetMode(), CLKClipOperation::kOpen);
    EXPECT_EQ(close->GetMode(), CLKClipOperation::kClose);
    EXPECT_EQ(open->GetRect(), LKRect(495, 7, 300, 200));

    for (size_t index = 0; index < list.size(); ++index) {
        list[index]->Render(1, static_cast<unsigned>(index + 1));
    }
    // The calls taken above are gone from the record, so these are the drawing alone. The badge is
    // third in the list and so has depth 3, the opening clip having used 2. Its place is the
    // panel's (495, 7) plus its own (1, 2).
    EXPECT_EQ(m_compositor.TakeCalls(),
              (Calls { "DrawSurface #1 at 0,0 scale 1,1 depth 1 rotation 0,0,0 opacity 1", "PushClipRect 495,7,300,200",
                       "DrawSurface #2 at 496,9 scale 1,1 depth 3 rotation 0,0,0 opacity 1", "PopClipRect" }));
}

}  // namespace
