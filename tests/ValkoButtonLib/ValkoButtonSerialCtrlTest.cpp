#include "ValkoButtonLib/ValkoButtonSerialCtrl.h"

#include "ButtonBoardSim.h"

#include <gtest/gtest.h>

namespace {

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

}  // namespace
