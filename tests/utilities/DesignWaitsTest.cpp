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
    // A whole-second timer may fire up to a second early: a shortened whole-second wait keeps two, so it
    // never passes at once.
    EXPECT_EQ(DesignWaitSeconds(DesignWait::SoftwareScan), 2);
    EXPECT_EQ(DesignWaitSeconds(DesignWait::PaymentStatusRecheck), 2);

    SetDesignWaitPercent(0);
    EXPECT_EQ(DesignWaitTime(DesignWait::TransferBlockAnswer), milliseconds(1));
    EXPECT_EQ(DesignWaitSeconds(DesignWait::StoreHandshake), 2);
    SetDesignWaitPercent(250);  // out of range: never longer than designed
    EXPECT_EQ(DesignWaitSeconds(DesignWait::StoreHandshake), 10);
}

}  // namespace
