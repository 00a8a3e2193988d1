// The DriveThru experience of a stall standing landscape: the sample campaign's screens must lie within the
// window. To remake the screenshots after an intended change, run with LK_REMAKE_REFERENCES=1, look at the new
// files and commit them.

#include "stall/ui/drivethru_program/DriveThruProgramFixture.h"

namespace {

using namespace drivethru_program_test;

class DriveThruLandscapeProgramTest : public DriveThruProgramFixture {
protected:
    DriveThruLandscapeProgramTest() { m_landscape = true; }
};

TEST_F(DriveThruLandscapeProgramTest, TheOrderAndItsLargestTotalShowWholeInTheLandscapeWindow)
{
    ASSERT_NO_FATAL_FAILURE(WalkOrderAndTotal("drivethru-landscape"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
