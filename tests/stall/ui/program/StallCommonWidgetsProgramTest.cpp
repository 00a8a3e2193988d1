// The common widgets in the real stall, driven by packets through the UI test hook: the boot screen's
// message lines and the busy pop-ups of the admin and carhop modes with their stepping picture.

#include "lumenkraft/support/ReferenceImage.h"
#include "stall/ui/program/StallWindowFixture.h"
#include "support/X11Screenshot.h"

#include <cairo.h>

#include <csignal>
#include <optional>
#include <string>
#include <tuple>
#include <vector>
#include "support/BuildPaths.h"

namespace {

using stall_window_test::ItemProperty;
using stall_window_test::ShownScriptNames;
using stall_window_test::TreeHasId;

class StallCommonWidgetsProgramTest : public stall_window_test::StallWindowFixture {
protected:
    // A packet for a UI mode (the hook's own helper sends to the UI manager).
    Json::Value ModePacket(const std::string& mode, const std::string& verb, const std::string& resource)
    {
        Json::Value packet;
        packet["verb"] = verb;
        packet["resource"] = resource;
        packet["to"] = "UI Mgr|" + mode;
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return m_hook.Ask("packet " + Json::writeString(builder, packet));
    }

    std::string BootText() { return ItemProperty(m_hook.Ask("tree"), "TextArea", "text"); }

    // The busy picture's sources as they change, until count changes were seen. Only the pop-up's root is
    // described when it is one: the admin layout beside it is too large to sample once a second.
    std::vector<std::string> BusyPictures(size_t count, const std::string& root)
    {
        std::vector<std::string> seen;
        m_run.WaitUntil(
            [&] {
                const std::string source = ItemProperty(m_hook.Ask("tree " + root), "frame", "image-src");
                if (!source.empty() && (seen.empty() || seen.back() != source)) {
                    seen.push_back(source);
                }
                return seen.size() > count;
            },
            "the busy picture's steps");
        return seen;
    }

    // The window against the reference once the admin busy picture shows the frame, still after the capture.
    ::testing::AssertionResult ShowsBusyFrame(const std::string& frame, const std::string& reference)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_run.WaitUntil([&] { return ItemProperty(m_hook.Ask("tree BusyScreen"), "frame", "image-src") == frame; },
                            frame);
            FramesAfter(3);
            const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
            if (!image) {
                return ::testing::AssertionFailure() << "no window to capture";
            }
            if (ItemProperty(m_hook.Ask("tree BusyScreen"), "frame", "image-src") != frame) {
                continue;
            }
            cairo_surface_t* surface = testing_support::ToSurface(*image);
            ::testing::AssertionResult result = testing_support::MatchesReference(
                surface, testing_support::SourceFolder() + "/tests/stall/ui/program/references", reference);
            cairo_surface_destroy(surface);
            return result;
        }
        return ::testing::AssertionFailure() << "the picture stepped during every capture";
    }
};

// Each message is a line ending in CR LF; the boot screen shown again lists the last 25 of its own. Shown
// again once the stall has left it, the boot screen gets no lines of the stall's own start.
TEST_F(StallCommonWidgetsProgramTest, TheBootScreenListsItsLastMessagesEachEndingInCrLf)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainLayer());
    ASSERT_TRUE(m_hook.Packet("SHOW", "/boot", "")["ok"].asBool());
    ASSERT_TRUE(TreeHasId(m_hook.Ask("tree"), "BootId"));
    std::string expected;
    for (int index = 1; index <= 30; ++index) {
        const std::string line = "Boot message " + std::to_string(index);
        ASSERT_TRUE(m_hook.Packet("POST", "/boot/message", line)["ok"].asBool());
        if (index == 1) {
            EXPECT_EQ(BootText(), line + "\r\n");
        }
        if (index >= 6) {
            expected += line + "\r\n";
        }
    }
    EXPECT_EQ(BootText(), expected);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The pop-up each mode shows while it is current steps its picture 2, 3, 4, 1 about once a second.
TEST_F(StallCommonWidgetsProgramTest, EachModesBusyPopUpStepsThroughTheFourFramesInOrder)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainLayer());
    struct Case {
        const char* mode;
        const char* resource;
        const char* popup;
        const char* root;  // the window's root that holds it: a whole tree of the real screens takes too long
    };
    for (const Case& c : { Case { "Admin", "/popup/admin/busy", "BusyScreen", "BusyScreen" },
                           Case { "Carhop", "/popup/carhopassist/busy", "BusyModalID", "BusyModalID" } }) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(m_hook.Packet("PUT", "/ui/mode", c.mode)["ok"].asBool());
        ASSERT_TRUE(ModePacket(c.mode, "SHOW", c.resource)["ok"].asBool());
        ASSERT_TRUE(m_run.WaitUntil([&] { return TreeHasId(m_hook.Ask("tree"), c.popup); }, c.popup));
        const std::vector<std::string> seen = BusyPictures(5, c.root);
        // The first source seen may be the script's own picture or any step; from the first step on, the
        // frames follow 2, 3, 4, 1.
        const std::vector<std::string> cycle = { "/Images/Loading-Nibbo-2.png", "/Images/Loading-Nibbo-3.png",
                                                 "/Images/Loading-Nibbo-4.png", "/Images/Loading-Nibbo-1.png" };
        size_t at = 0;
        while (at < cycle.size() && cycle[at] != seen[1]) {
            ++at;
        }
        ASSERT_LT(at, cycle.size()) << seen[1];
        for (size_t i = 1; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i], cycle[(at + i - 1) % cycle.size()]) << i;
        }
    }
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(StallCommonWidgetsProgramTest, TheBusyPopUpLooksAsItsReference)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainLayer());
    ASSERT_TRUE(m_hook.Packet("PUT", "/ui/mode", "Admin")["ok"].asBool());
    ASSERT_TRUE(ModePacket("Admin", "SHOW", "/popup/admin/busy")["ok"].asBool());
    EXPECT_TRUE(ShowsBusyFrame("/Images/Loading-Nibbo-3.png", "admin-busy-popup"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The backdrop behind every mode's screens, the boot screen and both busy pop-ups carry no script's name as a
// title: a customer or carhop never reads one.
TEST_F(StallCommonWidgetsProgramTest, NoCommonScreenShowsAScriptsName)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainLayer());
    EXPECT_EQ(ShownScriptNames(m_hook.Ask("tree")), std::vector<std::string>()) << "the main layer";
    ASSERT_TRUE(m_hook.Packet("SHOW", "/boot", "")["ok"].asBool());
    ASSERT_TRUE(m_run.WaitUntil([&] { return TreeHasId(m_hook.Ask("tree"), "BootId"); }, "the boot screen"));
    EXPECT_EQ(ShownScriptNames(m_hook.Ask("tree")), std::vector<std::string>()) << "the boot screen";
    const std::tuple<const char*, const char*, std::string> popups[] = {
        { "Admin", "/popup/admin/busy", "BusyScreen" },
        { "Carhop", "/popup/carhopassist/busy", "BusyModalID" },
    };
    for (const auto& [mode, resource, id] : popups) {
        const std::string popup = id;
        ASSERT_TRUE(m_hook.Packet("PUT", "/ui/mode", mode)["ok"].asBool());
        ASSERT_TRUE(ModePacket(mode, "SHOW", resource)["ok"].asBool());
        ASSERT_TRUE(m_run.WaitUntil([&] { return TreeHasId(m_hook.Ask("tree"), popup); }, popup));
        EXPECT_EQ(ShownScriptNames(m_hook.Ask("tree " + popup)), std::vector<std::string>()) << popup;
    }
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
