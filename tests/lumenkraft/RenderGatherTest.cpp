/*
 * Checks how an item tree is turned into a flat render list and how that list is drawn in two
 * passes. Gathering walks the tree: a layer item adds its layer, a clip item puts an opening and a
 * closing operation around its subtree, and plain items add nothing of their own. The list holds
 * raw pointers to members of the items, so the tree must outlive it. A recording compositor turns
 * surface and drawing calls into strings, which the test compares after gathering and after each
 * pass.
 */
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/render/LKClipOperation.h"
#include "lumenkraft/render/LKLayer.h"
#include "lumenkraft/support/RecordingCompositor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;

namespace {

using Calls = std::vector<std::string>;

// A layer item as the primitive items make them: its layer sized to the item and placed in root
// coordinates, added to the list before its subtree.
class LayerItem : public Core::CLKItem {
public:
    explicit LayerItem(ILKCompositor* compositor)
        : m_compositor(compositor)
    {}
    bool IsLayer() const override { return true; }
    void AddRenderables(LKRenderList& list) override
    {
        m_layer.SetId(GetId());
        // Sides are rounded up so a fractional item is fully covered: 30.5 x 40 needs a 31 x 40
        // surface. If no surface can be made, the layer stays out of the list.
        if (m_layer.Create(m_compositor, static_cast<int>(std::ceil(GetWidth())),
                           static_cast<int>(std::ceil(GetHeight())), true)) {
            // The position is relative to the parent, so the parent does the mapping: 10,20 inside
            // a parent at 100,200 gives 110,220. An item without a parent uses its own position.
            m_layer.SetPosition(GetParent() ? GetParent()->ToRootCoordinates(GetPosition()) : GetPosition());
            list.push_back(&m_layer);
        }
    }

private:
    ILKCompositor* m_compositor;
    CLKLayer m_layer;
};

// A clip item: brackets the renderables of its subtree with its rectangle in root coordinates.
class ClipItem : public Core::CLKItem {
public:
    explicit ClipItem(ILKCompositor* compositor)
        : m_compositor(compositor)
    {}
    bool IsLayer() const override { return true; }
    void CollectRenderables(LKRenderList& list) override
    {
        const LKPoint origin = GetParent() ? GetParent()->ToRootCoordinates(GetPosition()) : GetPosition();
        const LKRect rect(origin, GetSize());
        m_open.Set(m_compositor, rect, CLKClipOperation::kOpen);
        m_close.Set(m_compositor, rect, CLKClipOperation::kClose);
        list.push_back(&m_open);
        // The base call gathers the subtree, so it must stand between the two pushes for the clip
        // to enclose it.
        CLKItem::CollectRenderables(list);
        list.push_back(&m_close);
    }

private:
    ILKCompositor* m_compositor;
    CLKClipOperation m_open;
    CLKClipOperation m_close;
};

// Builds an item from the extra arguments, initialises it and sets its frame before handing it to
// the parent under the given id.
template <typename Item, typename... Args>
Item* Add(CLKBaseItem& parent, const char* id, const LKRect& frame, Args... args)
{
    auto* item = new Item(args...);
    item->Initialize();
    item->SetFrame(frame);
    parent.AddChild(id, item);
    return item;
}

void RenderPass(const LKRenderList& list, int phase)
{
    for (size_t n = 0; n < list.size(); ++n) {
        // Phase 1 walks forwards and any other phase backwards, but the depth follows the list
        // position: the first entry gets depth 1 in both passes.
        const size_t i = phase == 1 ? n : list.size() - 1 - n;
        list[i]->Render(phase, static_cast<unsigned>(i + 1));
    }
}

}  // namespace

TEST(RenderGatherTest, LayersAndClipsComeInTreeOrderAndHiddenSubtreesGiveNothing)
{
    // Declared before the root so that it is destroyed after the items whose layers use it.
    RecordingCompositor compositor;
    Core::CLKItem root;
    root.Initialize();
    root.SetFrame(LKRect(0, 0, 1080, 1920));
    Add<LayerItem>(root, "main", LKRect(0, 0, 1080, 1920), &compositor);
    auto* plain = Add<Core::CLKItem>(root, "plain", LKRect(100, 200, 500, 500));
    // Layers below plain items are still found; the plain item gives nothing itself.
    Add<LayerItem>(*plain, "inner", LKRect(10, 20, 30.5f, 40), &compositor);
    auto* clip = Add<ClipItem>(root, "clip", LKRect(50, 60, 70, 80), &compositor);
    Add<LayerItem>(*clip, "clipped", LKRect(1, 2, 3, 4), &compositor);
    auto* hidden = Add<LayerItem>(root, "hidden", LKRect(0, 0, 10, 10), &compositor);
    Add<LayerItem>(*hidden, "below-hidden", LKRect(0, 0, 10, 10), &compositor);
    hidden->SetVisible(false);
    auto* hiddenPlain = Add<Core::CLKItem>(root, "hidden-plain", LKRect(0, 0, 10, 10));
    Add<LayerItem>(*hiddenPlain, "below-hidden-plain", LKRect(0, 0, 10, 10), &compositor);
    hiddenPlain->SetVisible(false);

    LKRenderList list;
    root.CollectRenderables(list);
    EXPECT_EQ((Calls { "CreateSurface 1080x1920 target", "MarkDirty #1", "CreateSurface 31x40 target", "MarkDirty #2",
                       "CreateSurface 3x4 target", "MarkDirty #3" }),
              compositor.TakeCalls());
    // The entries are main, inner, clip open, clipped and clip close; the two hidden branches add
    // none.
    ASSERT_EQ(5u, list.size());
    EXPECT_EQ(CLKClipOperation::kOpen, dynamic_cast<CLKClipOperation*>(list[2])->GetMode());
    EXPECT_EQ(LKRect(50, 60, 70, 80), dynamic_cast<CLKClipOperation*>(list[2])->GetRect());

    RenderPass(list, 1);
    // The clip operations take up depths too, so the clipped layer at position four draws at depth
    // 4. Its place is 50+1, 60+2, which is 51,62.
    EXPECT_EQ(
        (Calls { "DrawSurface #1 at 0,0 scale 1,1 depth 1 rotation 0,0,0 opacity 1",
                 "DrawSurface #2 at 110,220 scale 1,1 depth 2 rotation 0,0,0 opacity 1", "PushClipRect 50,60,70,80",
                 "DrawSurface #3 at 51,62 scale 1,1 depth 4 rotation 0,0,0 opacity 1", "PopClipRect" }),
        compositor.TakeCalls());
    RenderPass(list, 0);
    // The reverse walk meets the closing operation first, yet the clip is still pushed before the
    // layer and popped after it.
    EXPECT_EQ((Calls { "PushClipRect 50,60,70,80", "DrawSurface #3 at 51,62 scale 1,1 depth 4 rotation 0,0,0 opacity 1",
                       "PopClipRect", "DrawSurface #2 at 110,220 scale 1,1 depth 2 rotation 0,0,0 opacity 1",
                       "DrawSurface #1 at 0,0 scale 1,1 depth 1 rotation 0,0,0 opacity 1" }),
              compositor.TakeCalls());

    // A second gathering keeps the surfaces of unchanged sizes.
    list.clear();
    root.CollectRenderables(list);
    EXPECT_EQ(5u, list.size());
    EXPECT_TRUE(compositor.TakeCalls().empty());
}
