#include "utilities/DesignWaits.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

class DesignWaitsTest : public ::testing::Test {
protected:
    void TearDown() override { SetDesignWaitPercent(100); }
};

TEST_F(DesignWaitsTest, AreAsDesignedUnlessATestShortensThem)
{
    EXPECT_EQ(DesignWaitSeconds(DesignWait::SoftwareScan), 15);
    EXPECT_EQ(DesignWaitTime(DesignWait::PaymentProcessorStartWait), milliseconds(5000));

    // Shortened, every wait keeps 2 s: a loaded machine still starts a program within it, and a whole-second
    // timer, which may fire up to a second early, still waits.
    SetDesignWaitPercent(50);
    EXPECT_EQ(DesignWaitTime(DesignWait::SoftwareScan), milliseconds(7500));
    EXPECT_EQ(DesignWaitSeconds(DesignWait::SoftwareScan), 7);
    EXPECT_EQ(DesignWaitTime(DesignWait::PaymentProcessorStartWait), milliseconds(2500));
    SetDesignWaitPercent(10);
    EXPECT_EQ(DesignWaitTime(DesignWait::SoftwareScan), milliseconds(2000));
    EXPECT_EQ(DesignWaitSeconds(DesignWait::PaymentStatusRecheck), 2);
    SetDesignWaitPercent(0);
    EXPECT_EQ(DesignWaitTime(DesignWait::TransferBlockAnswer), milliseconds(2000));
    EXPECT_EQ(DesignWaitSeconds(DesignWait::StoreHandshake), 2);

    SetDesignWaitPercent(250);  // out of range: never longer than designed
    EXPECT_EQ(DesignWaitSeconds(DesignWait::StoreHandshake), 10);
}

}  // namespace
