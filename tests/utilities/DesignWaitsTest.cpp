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

    SetDesignWaitPercent(10);
    EXPECT_EQ(DesignWaitTime(DesignWait::SoftwareScan), milliseconds(1500));
    EXPECT_EQ(DesignWaitSeconds(DesignWait::SoftwareScan), 1);
    // A whole-second wait shortened below a second still waits one: zero would mean "at once".
    EXPECT_EQ(DesignWaitSeconds(DesignWait::PaymentStatusRecheck), 1);

    SetDesignWaitPercent(0);
    EXPECT_EQ(DesignWaitTime(DesignWait::TransferBlockAnswer), milliseconds(1));
    SetDesignWaitPercent(250);  // out of range: never longer than designed
    EXPECT_EQ(DesignWaitSeconds(DesignWait::StoreHandshake), 10);
}

}  // namespace
