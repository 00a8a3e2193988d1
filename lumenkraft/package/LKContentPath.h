#pragma once

#include <string>

// True when path ("/" separators) lies below folder once "." and ".." are taken into account. Names taken
// from package content (scripts, atlases) must not reach files outside their package; an empty folder
// holds nothing.
bool IsPathInsideFolder(const std::string& path, const std::string& folder);
