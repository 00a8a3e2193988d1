// The experiences' "Text" item in the real stall's window: the 5.6 experience's first screen is the rich-text
// test package's, and the window's corner that holds it matches the project's reference.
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
    // The program's own packages beside it, but for the 5.6 experience, which is the test package.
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
        fs::create_directory_symlink(testing_support::SourceFolder() +
                                         "/tests/stall/ui/experiences/RichTextItem/data/5.6",
                                     resources / "Experiences" / "5.6");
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
    ASSERT_TRUE(stall_window_test::TreeHasId(m_hook.Ask("tree"), "scripts"));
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
