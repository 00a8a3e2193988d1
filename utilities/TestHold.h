#pragma once

// Test hook, off unless the environment variable `atVariable` names `point`: the calling thread creates the file
// the variable `signVariable` names (when set) and stops there for good, so that a test can cut the power at that
// very point.
void HoldAtTestPoint(const char* atVariable, const char* signVariable, const char* point);

// HoldAtTestPoint for a point a program passes again and again: only the thread that creates the sign file (the
// variable `signVariable` names it, and must be set) stops; with the file there, threads go on until the test
// removes it.
void HoldOnceAtTestPoint(const char* atVariable, const char* signVariable, const char* point);

// Test hook, off unless the environment variable `atVariable` names `point`: the program ends there at once by
// SIGKILL, as it would at a power cut (what it wrote stays in the page cache).
void KillAtTestPoint(const char* atVariable, const char* point);

// Test hook, off unless the environment variable `atVariable` names `point`: the calling thread waits there for as
// long as the file the variable `fileVariable` names exists, so that a test can make that step late.
void PauseWhileTestFileExists(const char* atVariable, const char* fileVariable, const char* point);
