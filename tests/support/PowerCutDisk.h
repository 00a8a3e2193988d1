#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A power cut, for tests that start the real programs (tools/power_cut/power-cut.sh does the work): a small
// file-backed ext4 disk, mounted with its default options at Mount(), holds the programs' root folder; the test
// stops them at a step, takes images of what the disk holds a few seconds later without a sync, unplugs the
// disk and boots each image in turn (after `e2fsck -fy`) at the same mount point, so every path holds again.
//
// The disk lives in a mount namespace of the test process's own, entered on the first use: its mounts and loop
// devices go when the process ends, a failed or crashed test included. Needs root and loop devices; without
// them Ready() is false and Why() tells what is missing, for the test to fail with.
class PowerCutDisk {
public:
    // The disk's files go below folder (a test's temporary folder).
    explicit PowerCutDisk(const std::string& folder, int sizeMegabytes = 512);
    ~PowerCutDisk();
    PowerCutDisk(const PowerCutDisk&) = delete;
    PowerCutDisk& operator=(const PowerCutDisk&) = delete;

    bool Ready() const { return m_ready; }
    // What failed, for the test's message.
    const std::string& Why() const { return m_why; }
    // The mount point with a trailing "/": the disk, or the image booted in its place.
    std::string Mount() const { return m_folder + "disk/"; }

    // Everything written on the disk so far reaches it, as on a stall long in use: for laying out a test's
    // start, never between the step and the cut.
    bool Settle();
    // One image per delay, taken that many seconds after the call, without a sync; the images' names in order.
    // Call it the moment the programs stopped.
    std::vector<std::string> TakeImages(const std::vector<int>& delaySeconds);
    // Unmounts the disk; every program that has files open on it must have ended.
    bool Unplug();
    // The power is back: the image is checked and mended with `e2fsck -fy` and mounted at Mount().
    bool Boot(const std::string& image);
    // Boot, and the image becomes the disk: later images are taken of what the programs write on it from now on.
    bool BootForGood(const std::string& image);
    // What `e2fsck -fy` said of the image.
    std::string FsckReport(const std::string& image) const;
    // Unmounts the booted image.
    bool Eject();

private:
    bool Run(const std::vector<std::string>& arguments);

    std::string m_folder;
    bool m_ready = false;
    std::string m_why;
};

// What a table of power cuts runs (the tools/power_cut scripts set them): VALKO_POWER_CUT_RUNS runs per point
// (1 when unset), and images at VALKO_POWER_CUT_DELAYS seconds after each cut ("0 6 15"; the fallback when unset).
int PowerCutRunsPerPoint();
std::vector<int> PowerCutDelays(const std::vector<int>& fallback);

}  // namespace testing_support
