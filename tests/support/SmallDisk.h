#pragma once

#include <functional>
#include <string>

namespace testing_support {

// Runs body in a child process with a mount namespace of its own in which a tmpfs of the size ("1m") is mounted
// at folder (made first): nothing outside the child sees it. The child prints its own failures and they fail the
// test; skipped where no mount namespace can be had. Programs body starts must have ended when it returns.
void RunOnSmallDisk(const std::string& folder, const std::string& size, const std::function<void()>& body);

}  // namespace testing_support
