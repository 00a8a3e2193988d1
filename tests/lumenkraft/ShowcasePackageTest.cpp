// The showcase package of the host window's end-to-end tests, loaded from its folder and drawn headless
// through the image compositor: every item it names is made and its frame matches its reference.

#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/host/LKHeadlessHost.h"
#include "lumenkraft/host/LKPangoTextMeasurer.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/LKRenderable.h"
#include "lumenkraft/support/ImageCompositor.h"
#include "lumenkraft/support/ReferenceImage.h"

#include <gtest/gtest.h>
#include "support/BuildPaths.h"

namespace showcase_package_test {

using namespace testing_support;

namespace {

// Compositor, graph and screen frame use the same size, so one unit of the package is one pixel of
// the reference.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

}  // namespace

class ShowcasePackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLKPackageManager& manager = GetPackageManager();
        manager.LoadPackage("Core", new CLKCorePackage);
        manager.PushPackage("Core");
        auto* showcase = new CLKGenericPackage;
        showcase->SetRootFolder((testing_support::SourceFolder() + "/tests/lumenkraft") + "/data/showcase");
        manager.LoadPackage("Showcase", showcase);
        manager.PushPackage("Showcase");
        // Host, text measurer and compositor are connected before the screen is made and laid out,
        // so text can be measured during layout.
        m_host.Connect(*m_graph.GetNotificationSink());
        m_host.SetTextMeasurer(&m_measurer);
        m_graph.SetCompositor(&m_compositor);
        m_graph.SetSize(LKPoint(kWidth, kHeight));
        m_screen = manager.CreateItem("Showcase");
        ASSERT_TRUE(m_screen);
        m_screen->SetFrame(LKRect(0, 0, kWidth, kHeight));
        m_graph.AddRoot("screen", m_screen);
        m_screen->LayoutTree();
    }
    void TearDown() override
    {
        // The screen leaves the graph before the packages that supplied its types are unloaded.
        m_graph.RemoveRoot("screen");
        GetPackageManager().UnloadAll();
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    CanvasImage m_pinFonts { 1, 1 };
    ImageCompositor m_compositor { kWidth, kHeight };
    CLKItemGraph m_graph;
    CLKHeadlessHost m_host;
    CLKPangoTextMeasurer m_measurer;
    CLKBaseItem* m_screen = nullptr;
};

TEST_F(ShowcasePackageTest, EveryItemIsMadeAndTheScreenLooksAsItsReference)
{
    // Dotted paths descend through nested items. Failures do not stop the loop, so one run lists
    // each missing path.
    for (const char* path :
         { "screen.gradient", "screen.corners", "screen.tahoma", "screen.helvetica", "screen.round", "screen.frame",
           "screen.masked", "screen.tilted.label", "screen.clip.inside.disc", "screen.field", "screen.button.area" }) {
        EXPECT_TRUE(m_screen->FindItem(path)) << path;
    }
    // Rendering follows the collected order, with the frame begun first and items numbered from 1.
    // The reference is compared only after the whole list is drawn.
    LKRenderList list;
    m_graph.CollectRenderables(list);
    m_compositor.BeginFrame();
    for (size_t i = 0; i < list.size(); ++i) {
        list[i]->Render(1, static_cast<unsigned>(i + 1));
    }
    EXPECT_TRUE(MatchesReference(m_compositor.Frame(), "showcase-headless"));
}

}  // namespace showcase_package_test
