// The admin screens in the real stall's window, compared with the project's reference screenshots in
// references/ (remade with LK_REMAKE_REFERENCES=1, as the other screenshots). Each screen is brought up by the
// admin module's own layout packet; the texts are those of a stall without a diagnostics record.

#include "stall/ui/program/StallWindowFixture.h"
#include "stall/ui/program/WindowScreenshot.h"

#include <csignal>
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
        return stall_window_test::WindowMatchesReference(reference);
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
