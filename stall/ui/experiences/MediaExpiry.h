#pragma once

#include <cstdint>
#include <string>

// How long a campaign picture stays before its control moves on; shared by both experiences' controls.
namespace ExperienceMedia {

// Whole seconds, rounded up: 5500 ms stays 6 s; 0 ms or less gives way at the first second.
int32_t DisplaySeconds(int32_t durationMs);
// Media that could not be shown still gives way after its duration, at least a second, so a broken entry
// cannot stop its carousel for good.
int32_t FailedMediaSeconds(int32_t durationMs);
// True the first time a path is reported in this process, so a broken entry is logged once, not at each turn.
bool FirstFailure(const std::string& path);
// Forgets the reported paths (a new campaign).
void ResetFailures();

}  // namespace ExperienceMedia
