#include "ValkoButtonLib/ValkoButtonSerialCtrl.h"

#include "platform/registry/Registry.h"

#include "ButtonBoardSim.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Runs the parser over the bytes as the receive path does: until it reports nothing left to take.
void ParseAll(CValkoButtonSerialCtrl& controller, std::string& buffer)
{
    for (int pass = 1; pass < 100 && controller.ParseData(buffer); ++pass) {
    }
}

TEST(ValkoButtonSerialCtrlTest, ParsesBoardFrames)
{
    struct Case {
        const char* what;
        std::string bytes;
        int status;        // after parsing, starting from 0
        std::string left;  // what stays in the buffer
    };
    const std::string pressed = ButtonBoardSim::StatusReply(true);
    const Case cases[] = {
        { "acknowledgement", std::string("\x02\x02\x06\x03", 4), 0, "" },
        { "loader acknowledgement", std::string("\x02\x02\x15\x03", 4), 0, "" },
        { "status reply, pressed", pressed, 1, "" },
        { "status reply with another byte 3", ButtonBoardSim::Frame("ABCXDEFGHIJKLMNOPQ"), 0, "" },
        { "noise before the frame goes with it", "zz" + pressed, 1, "" },
        { "wrong LEN dropped through its ETX, the next frame parsed", std::string("\x02\x09\x45\x03", 4) + pressed, 1,
          "" },
        // A LEN of 3 has the ETX's value: the frame must still be taken out.
        { "frame with LEN 3 then a status reply", ButtonBoardSim::kVersionQuery + pressed, 1, "" },
        { "an incomplete frame waits",
          std::string("\x02\x13"
                      "ABC0",
                      4),
          0,
          std::string("\x02\x13"
                      "ABC0",
                      4) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CValkoButtonSerialCtrl controller;
        std::string buffer = c.bytes;
        ParseAll(controller, buffer);
        EXPECT_EQ(controller.GetStatus(), c.status);
        EXPECT_EQ(buffer, c.left);
    }
}

TEST(ValkoButtonSerialCtrlTest, BytesThatNeverFormAFrameAreBounded)
{
    CValkoButtonSerialCtrl controller;
    std::string buffer(600, 'x');
    EXPECT_FALSE(controller.ParseData(buffer));
    EXPECT_TRUE(buffer.empty());
    buffer = std::string(1, '\x02') + std::string(600, 'x');
    EXPECT_FALSE(controller.ParseData(buffer));
    EXPECT_TRUE(buffer.empty());
}

// The board on port 0 of the serial list, through a registry file in a folder of the test's own.
class SerialBoardPort {
public:
    explicit SerialBoardPort(const std::string& boardPath)
    {
        SetRegistryRootFolder(m_root.Str());
        m_root.Write("data/system/registry.json", testing_support::SerialCommRegistryJson(boardPath));
    }
    ~SerialBoardPort() { SetRegistryRootFolder("/opt/valko"); }
    SerialBoardPort(const SerialBoardPort&) = delete;
    SerialBoardPort& operator=(const SerialBoardPort&) = delete;

private:
    testing_support::TempDir m_root;
};

// Its wait for a status reply lasts until the reply has come: a reply crossing a pseudo-terminal on a loaded
// machine can take longer than the designed wait, and the test must not depend on how fast it crosses. A
// guard ends the wait should no reply ever come.
class ControllerWaitingForTheReply : public CValkoButtonSerialCtrl {
protected:
    bool KeepWaitingForReply(int waitedMs) override
    {
        std::this_thread::sleep_for(1ms);
        return waitedMs < 10000;
    }
};

// The reply can only come after the board has read the query, so a controller that read the status without
// waiting for it would report the status before it.
TEST(ValkoButtonSerialCtrlTest, AStatusQueryReportsTheBoardsReplyToIt)
{
    ButtonBoardSim board;
    SerialBoardPort port(board.Path());
    ControllerWaitingForTheReply controller;
    ASSERT_TRUE(controller.OpenPort());
    board.SetPressed(true);
    EXPECT_EQ(controller.QueryStatus(), 1);
    board.SetPressed(false);
    EXPECT_EQ(controller.QueryStatus(), 0);
}

// A board that never answers costs a status query only its bounded wait.
TEST(ValkoButtonSerialCtrlTest, AStatusQueryToASilentBoardEndsWithTheLastStatus)
{
    testing_support::PseudoTerminal silentBoard;
    SerialBoardPort port(silentBoard.SlavePath());
    CValkoButtonSerialCtrl controller;
    ASSERT_TRUE(controller.OpenPort());
    EXPECT_EQ(controller.QueryStatus(), 0);
    EXPECT_EQ(silentBoard.Receive(1s), ButtonBoardSim::kStatusQuery);
}

}  // namespace
