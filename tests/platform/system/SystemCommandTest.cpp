/*
 * Runs two commands and one empty argument list through RunSystemCommand in dry-run mode against a
 * temporary root, and checks that the commands return 0 and land in the root's record file in call
 * order, while the empty list returns -1 and is only logged.
 */
#include "platform/system/SystemCommand.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

TEST(SystemCommandTest, ADryRunRecordsEachCommandAsOneLineAndSucceeds)
{
    ASSERT_TRUE(IsSystemDryRun());
    LogCapture log;
    TempDir root;
    EXPECT_EQ(RunSystemCommand(root.Str(), { "systemctl", "reboot" }), 0);
    EXPECT_EQ(RunSystemCommand(root.Path().string(), { "timedatectl", "set-timezone", "America/Chicago" }), 0);
    EXPECT_EQ(RunSystemCommand(root.Str(), {}), -1);

    EXPECT_EQ(DryRunFilePath(root.Str()), root.Str() + "data/system/dry-run.txt");
    EXPECT_EQ(root.Read("data/system/dry-run.txt"), "systemctl reboot\ntimedatectl set-timezone America/Chicago\n");
    EXPECT_TRUE(log.Has("Dry run: systemctl reboot\n")) << log.Text();
    EXPECT_TRUE(log.Has("No command to run\n")) << log.Text();
}

}  // namespace
