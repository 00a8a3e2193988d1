#include "utilities/BackgroundFileSync.h"

#include "support/TempDir.h"
#include "utilities/FileSystem.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using testing_support::TempDir;

// Each writer's Flush returns once its own paths are synced, whatever the others request meanwhile; a missing
// path is passed over and the thread goes on.
TEST(BackgroundFileSyncTest, FlushWaitsForTheRequestsBeforeIt)
{
    TempDir dir;
    CBackgroundFileSync sync;
    sync.Flush();
    EXPECT_EQ(0u, sync.SyncsDone());

    sync.Request(dir.Str() + "missing.json");
    sync.Flush();
    EXPECT_EQ(1u, sync.SyncsDone());

    std::vector<std::thread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        writers.emplace_back([&, writer] {
            const std::string path = dir.Str() + "w" + std::to_string(writer) + ".json";
            for (int round = 0; round < 20; ++round) {
                EXPECT_TRUE(WriteFileAtomicallyUnsynced(path, std::to_string(round), 0600));
                sync.Request(path);
                sync.Flush();
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    const uint64_t done = sync.SyncsDone();
    EXPECT_GE(done, 1u + 4u);
    EXPECT_LE(done, 1u + 4u * 20u);
    EXPECT_EQ("19", dir.Read("w3.json"));
}
