/*
 * Turns a picture's duration into whole seconds and keeps one process-wide set of the media paths
 * reported as failed.
 */
#include "stall/ui/experiences/MediaExpiry.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ExperienceMedia {

namespace {

// Main thread only, like every control.
std::set<std::string>& FailedPaths()
{
    static std::set<std::string> paths;
    return paths;
}

}  // namespace

int32_t DisplaySeconds(int32_t durationMs)
{
    return static_cast<int32_t>(std::ceil(static_cast<float>(durationMs) / 1000.0f));
}

int32_t FailedMediaSeconds(int32_t durationMs) { return std::max(1, DisplaySeconds(durationMs)); }

// The insertion itself tells whether the path was new, so asking also records it.
bool FirstFailure(const std::string& path) { return FailedPaths().insert(path).second; }

void ResetFailures() { FailedPaths().clear(); }

}  // namespace ExperienceMedia
