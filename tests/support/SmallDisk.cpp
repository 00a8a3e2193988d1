/*
 * Forks so that the mount stays with a child, then reads the child's exit code as the test's
 * result: 0 passes, 77 skips, anything else fails.
 */
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

namespace testing_support {

void RunOnSmallDisk(const std::string& folder, const std::string& size, const std::function<void()>& body)
{
    std::filesystem::create_directories(folder);
    // Output still buffered would be printed twice, by the child as well.
    std::cout.flush();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The copied mounts may still be shared with the parent's namespace, so they are made
        // private first; otherwise the tmpfs could propagate out.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            _exit(77);
        }
        body();
        std::cout.flush();
        // _exit skips the exit handlers copied from the parent, hence the flush by hand.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks on the small disk failed (above)";
}

}  // namespace testing_support
