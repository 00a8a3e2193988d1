#pragma once

// Test hook, off unless the environment variable `atVariable` names `point`: the calling thread creates the file
// the variable `signVariable` names (when set) and stops there for good, so that a test can cut the power at that
// very point.
void HoldAtTestPoint(const char* atVariable, const char* signVariable, const char* point);
