// The experiences' "Text" item in the real stall's window: the 5.6 experience's ticket alert is the rich-text
// test package's screen, and the window's corner that holds it matches the project's reference.
// To remake the reference after an intended change, run this test with LK_REMAKE_REFERENCES=1, look at the
// new file and commit it.

#include "lumenkraft/support/ReferenceImage.h"
#include "stall/ui/program/StallWindowFixture.h"
#include "support/BuildPaths.h"
#include "support/X11Screenshot.h"

#include <cairo.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The test package's items sit in this corner at the bottom left.
constexpr int kWidth = 640;
constexpr int kHeight = 400;

class RichTextScreenshotTest : public stall_window_test::StallWindowFixture {
protected:
    // The program's own packages beside it, but for the 5.6 experience, which is the test package with its screen
    // as the ticket alert, a modal the store can bring up at any time.
    void SetUp() override
    {
        const fs::path resources = m_dir.Path() / "prog" / "LKResources";
        const fs::path built = testing_support::BuildFolder() + "/stall/LKResources";
        fs::create_directories(resources / "Experiences");
        for (const char* entry : { "Admin", "Carhop", "StallCommon", "Fonts" }) {
            fs::create_directory_symlink(built / entry, resources / entry);
        }
        for (const char* entry : { "Evergreen_56", "DriveThru" }) {
            fs::create_directory_symlink(built / "Experiences" / entry, resources / "Experiences" / entry);
        }
        const fs::path data = testing_support::SourceFolder() + "/tests/stall/ui/experiences/RichTextItem/data/5.6";
        const fs::path package = resources / "Experiences" / "5.6";
        fs::create_directories(package / "Scripts");
        fs::create_directory_symlink(data / "Images", package / "Images");
        fs::create_symlink(data / "Scripts" / "Exp56EmptyScreen.ss", package / "Scripts" / "Exp56EmptyScreen.ss");
        m_dir.Write(fs::relative(package / "Scripts" / "TicketAssignFailureAlert.ss", m_dir.Path()).string(),
                    "Layer { id: base anchors: fill Exp56EmptyScreen { id: screen anchors: fill } }\n");
        StallWindowFixture::SetUp();
    }
};

TEST_F(RichTextScreenshotTest, TheTestPackagesTextItemsLookAsTheirReference)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainLayer());
    ASSERT_TRUE(m_hook.Packet("PUT", "/ui/mode", "Retail")["ok"].asBool());
    ASSERT_TRUE(m_run.WaitUntil([&] { return ReadLog().find("Activated experience (5.6)") != std::string::npos; },
                                "the 5.6 experience"));
    ASSERT_TRUE(m_hook.Ask(R"(packet {"verb": "ASSIGN", "resource": "/ticket/failure", "to": "UI Mgr|Retail"})")["ok"]
                    .asBool());
    ASSERT_TRUE(stall_window_test::TreeHasId(m_hook.Ask("tree"), "scripts"));
    // Past the alert's fade-in: its layer fully opaque.
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const Json::Value tree = m_hook.Ask("tree");
            for (const Json::Value& root : tree["roots"]) {
                if (root["id"].asString() != "TicketAssignFailureAlertID") {
                    continue;
                }
                return stall_window_test::AnyItem(root, [](const Json::Value& item) {
                    const std::string opacity = item["properties"]["opacity"].asString();
                    return item["id"].asString() == "base" && !opacity.empty() && std::stof(opacity) >= 0.999f;
                });
            }
            return false;
        },
        "the alert faded in"));
    FramesAfter(3);
    const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
    ASSERT_TRUE(image);
    ASSERT_GE(image->height, kHeight);
    cairo_surface_t* corner = testing_support::ToSurface(*image, 0, image->height - kHeight, kWidth, kHeight);
    EXPECT_TRUE(testing_support::MatchesReference(
        corner, testing_support::SourceFolder() + "/tests/stall/ui/program/references", "rich-text-window"));
    cairo_surface_destroy(corner);
    // The broken markup drew nothing and said so (the log is written behind the frames).
    EXPECT_TRUE(m_run.WaitUntil(
        [&] {
            return ReadLog().find("Parsing Rich Text Markup failed. Error: Received invalid value: 20 for attribute: "
                                  "size.") != std::string::npos;
        },
        "the broken markup's warning"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
