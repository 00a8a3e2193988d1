// The real headless stall installing a marketing package from its inbox when the inbox is not what it should
// be and when the disk is small: the installed content is never lost, a cut copy never takes a medium's name,
// a package that fits once on the disk installs, and one that does not fit is given up after a few spaced tries.

#include "stall/marketing_program/MarketingInstallFixture.h"

#include <filesystem>

namespace marketing_install_test {

namespace {

namespace fs = std::filesystem;

// "package.done" left with nothing of its package (the stop of an earlier stall cut the clearing of the inbox)
// must not replace the installed campaigns and catalogs by none.
TEST_F(MarketingInstallTest, AnInboxMarkedCompleteWithoutCampaignsOrCatalogsLeavesTheInstalledContent)
{
    WriteSet(Data(), kOld);
    WriteFile(Inbox() + "package.done", "");
    WriteFile(Inbox() + "media/stray.png", "left over");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_run.WaitUntil([&] { return !fs::exists(Inbox() + "package.done"); }, "the inbox handled"));
    EXPECT_TRUE(Holds(kOld));
    EXPECT_FALSE(fs::exists(Inbox() + "media"));
    EXPECT_EQ(Count("Received new marketing paths (Campaign: , Menu: , Media: )"), 0);
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// A medium that does not fit the data disk: the cut copy is deleted, never named, and the step is tried again
// later; once there is room the medium arrives whole.
TEST_F(MarketingInstallTest, AMediumCutByAFullDiskIsNeverNamedAndIsCopiedWholeOnceThereIsRoom)
{
    const ContentSet package { "new", { { "promo5.mp4", Filler(2600000, 'p') } } };
    WithSmallDisk(Root() + "/data", "20m", [&] {
        LayPackage(kOld, package);
        WriteFile(Root() + "/data/filler", Filler(FreeBytes(Root() + "/data") - 1024 * 1024, 'f'));
        ASSERT_TRUE(Start());
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                return Count("Unable to copy media file from " + Inbox() + "media/promo5.mp4 to " + Data() +
                             "media/promo5.mp4... will try again.") +
                           Count("Copied media file " + Inbox() + "media/promo5.mp4 to " + Data() +
                                 "media/promo5.mp4") >
                       0;
            },
            "the first copy of the medium"));
        EXPECT_FALSE(fs::exists(Data() + "media/promo5.mp4"))
            << fs::file_size(Data() + "media/promo5.mp4") << " of 2600000 bytes named promo5.mp4";
        EXPECT_FALSE(fs::exists(Data() + "media/promo5.mp4.part"));
        EXPECT_TRUE(Holds(kOld));

        fs::remove(Root() + "/data/filler");
        ASSERT_TRUE(WaitForLog(kFinished));
        EXPECT_TRUE(Holds(package));
        ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
    });
}

// Inbox and data on one small disk with room for the package once, not twice: the install takes no second copy.
TEST_F(MarketingInstallTest, APackageThatFitsOnceInstallsWhereInboxAndDataShareTheDisk)
{
    const ContentSet package { "new", { { "big.mp4", Filler(8 * 1024 * 1024, 'b') } } };
    WithSmallDisk(Root(), "20m", [&] {
        LayPackage(kOld, package);
        WriteFile(Root() + "/filler", Filler(FreeBytes(Root()) - 6 * 1024 * 1024, 'f'));
        ASSERT_TRUE(Start());
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                return Count(kFinished) + Count("Unable to copy media file from " + Inbox() + "media/big.mp4 to " +
                                                Data() + "media/big.mp4... will try again.") >
                       0;
            },
            "the install's end or its first failed copy"));
        EXPECT_EQ(Count(kFinished), 1);
        EXPECT_TRUE(Holds(package));
        ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
    });
}

// A package that never fits the data disk, by a medium or by a campaign file.
struct NeverFits {
    const char* name;
    const char* failure;  // the line of each failed try; none for the medium's copy
    bool bigCampaignFile;
};

void PrintTo(const NeverFits& item, std::ostream* out) { *out << item.name; }

class MarketingGiveUpTest : public MarketingInstallTest, public ::testing::WithParamInterface<NeverFits> {};

// Each failed try is logged once, the tries are spaced, and after a few of them the package is given up: the
// inbox is cleared, the installed content stays and nothing of the package is left in the data folder.
TEST_P(MarketingGiveUpTest, APackageThatNeverFitsIsGivenUpAfterAFewSpacedTriesKeepingTheInstalledContent)
{
    const NeverFits& item = GetParam();
    const std::string failure = item.failure ? std::string(item.failure)
                                             : "Unable to copy media file from " + Inbox() + "media/promo5.mp4 to " +
                                                   Data() + "media/promo5.mp4... will try again.";
    const ContentSet package { "new", { { "promo5.mp4", item.bigCampaignFile ? "small" : Filler(3000000, 'p') } } };
    WithSmallDisk(Root() + "/data", "20m", [&] {
        LayPackage(kOld, package);
        if (item.bigCampaignFile) {
            WriteFile(Inbox() + "Campaigns/new/intro.mp4", Filler(3000000, 'c'));
        }
        WriteFile(Root() + "/data/filler", Filler(FreeBytes(Root() + "/data") - 1024 * 1024, 'f'));
        ASSERT_TRUE(Start());
        ASSERT_TRUE(m_run.WaitUntil([&] { return Count(kFinished) > 0 || Count(failure) >= 50; },
                                    "the package given up, or 50 failed tries", std::chrono::seconds(120)));
        EXPECT_EQ(Count(failure), 4);
        EXPECT_EQ(Count("Giving up the marketing pkg in the inbox after 4 failed tries... keeping the installed "
                        "campaigns, catalogs and media."),
                  1);
        EXPECT_TRUE(Holds(kOld));
        EXPECT_FALSE(fs::exists(Data() + "media/promo5.mp4"));
        EXPECT_FALSE(fs::exists(Data() + ".Campaigns.staged/new"));
        EXPECT_FALSE(fs::exists(Inbox() + "package.done"));
        EXPECT_FALSE(fs::exists(Inbox() + "Campaigns"));
        EXPECT_FALSE(fs::exists(Inbox() + "media"));
        ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Disk, MarketingGiveUpTest,
    ::testing::Values(NeverFits { "Medium", nullptr, false },
                      NeverFits { "CampaignFile",
                                  "(Run StagePkgs -> Run ClearStagingArea) Pkgs failed to copy... going to clean up "
                                  "and try again.",
                                  true }),
    [](const ::testing::TestParamInfo<NeverFits>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace marketing_install_test
