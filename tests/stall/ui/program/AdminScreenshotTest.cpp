// The admin screens in the real stall's window, compared with the project's reference screenshots in
// references/ (remade with LK_REMAKE_REFERENCES=1, as the other screenshots). Each screen is brought up by the
// admin module's own layout packet; the texts are those of a stall without a diagnostics record.

#include "lumenkraft/support/ReferenceImage.h"
#include "stall/ui/program/StallWindowFixture.h"
#include "support/BuildPaths.h"
#include "support/X11Screenshot.h"

#include <cairo.h>

#include <csignal>
#include <optional>
#include <string>

namespace {

class AdminScreenshotTest : public stall_window_test::StallWindowFixture {
protected:
    Json::Value AdminPacket(const std::string& verb, const std::string& resource, const std::string& text)
    {
        Json::Value packet;
        packet["verb"] = verb;
        packet["resource"] = resource;
        packet["to"] = "UI Mgr|Admin";
        packet["payloads"].append(text);
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return m_hook.Ask("packet " + Json::writeString(builder, packet));
    }

    ::testing::AssertionResult Shows(const std::string& reference)
    {
        // Nothing moves on these screens: once idle, the window holds still.
        m_hook.Ask("idle");
        FramesAfter(3);
        const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
        if (!image) {
            return ::testing::AssertionFailure() << "no window to capture";
        }
        cairo_surface_t* surface = testing_support::ToSurface(*image);
        ::testing::AssertionResult result = testing_support::MatchesReference(
            surface, testing_support::SourceFolder() + "/tests/stall/ui/program/references", reference);
        cairo_surface_destroy(surface);
        return result;
    }
};

// The bubbles' step animates and is left out.
TEST_F(AdminScreenshotTest, EachAdminScreenLooksAsItsReference)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainLayer());
    ASSERT_TRUE(m_hook.Packet("PUT", "/ui/mode", "Admin")["ok"].asBool());
    const std::pair<const char*, const char*> screens[] = {
        { "/layout/admin/enterlogincredentials", "admin-login" },
        { "/layout/admin/diagnosticinfo", "admin-diagnostics" },
        { "/layout/admin/sonaranalysis", "admin-sonar" },
        { "/layout/setup/orientation", "admin-setup-orientation" },
        { "/layout/setup/hardware", "admin-setup-hardware" },
        { "/layout/setup/identity", "admin-setup-identity" },
        { "/layout/setup/timezone", "admin-setup-timezone" },
        { "/layout/setup/redbtn/manual", "admin-setup-redbutton-manual" },
        { "/layout/setup/summary", "admin-setup-summary" },
    };
    for (const auto& [layout, reference] : screens) {
        ASSERT_TRUE(AdminPacket("PUT", "/ui/layout", layout)["ok"].asBool()) << layout;
        EXPECT_TRUE(Shows(reference)) << layout;
    }
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
