#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/X11Screenshot.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

namespace {

using testing_support::CountLogMessage;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::TempDir;

// A client of the stall's UI test hook: one line out, one line of JSON back.
class HookClient {
public:
    HookClient() = default;
    ~HookClient() { Reset(); }
    HookClient(const HookClient&) = delete;
    HookClient& operator=(const HookClient&) = delete;

    void Reset()
    {
        if (m_socket >= 0) {
            close(m_socket);
        }
        m_socket = -1;
    }

    bool Connect(int port)
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            return true;
        }
        close(m_socket);
        m_socket = -1;
        return false;
    }

    Json::Value Ask(const std::string& line)
    {
        const std::string out = line + "\n";
        if (send(m_socket, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
            return Json::Value();
        }
        std::string in;
        char byte;
        while (recv(m_socket, &byte, 1, 0) == 1 && byte != '\n') {
            in += byte;
        }
        Json::Value value;
        std::istringstream stream(in);
        Json::CharReaderBuilder builder;
        std::string errors;
        Json::parseFromStream(builder, stream, &value, &errors);
        return value;
    }

    Json::Value Packet(const std::string& verb, const std::string& resource, const std::string& payload)
    {
        Json::Value packet;
        packet["verb"] = verb;
        packet["resource"] = resource;
        packet["payloads"].append(payload);
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return Ask("packet " + Json::writeString(builder, packet));
    }

private:
    int m_socket = -1;
};

// Whether an item of the tree (or below it) satisfies the test.
bool AnyItem(const Json::Value& item, const std::function<bool(const Json::Value&)>& test)
{
    if (test(item)) {
        return true;
    }
    for (const Json::Value& child : item["children"]) {
        if (AnyItem(child, test)) {
            return true;
        }
    }
    return false;
}

bool TreeHasId(const Json::Value& tree, const std::string& id)
{
    for (const Json::Value& root : tree["roots"]) {
        if (AnyItem(root, [&id](const Json::Value& item) { return item["id"].asString() == id; })) {
            return true;
        }
    }
    return false;
}

bool TreeHasText(const Json::Value& tree, const std::string& text)
{
    for (const Json::Value& root : tree["roots"]) {
        if (AnyItem(root, [&text](const Json::Value& item) {
                for (const std::string& name : item["properties"].getMemberNames()) {
                    if (item["properties"][name].asString().find(text) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            })) {
            return true;
        }
    }
    return false;
}

// The real stall with its window, windowed (no kiosk) unless a test says otherwise, with the test hook on.
class StallWindowProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog");
        std::filesystem::create_directories(m_dir.Path() / "hid");
        setenv("VALKO_FAKE_HID_FOLDER", (m_dir.Path() / "hid").c_str(), 1);
        m_port = testing_support::FreeLoopbackPort();
        setenv("VALKO_UI_TEST_PORT", std::to_string(m_port).c_str(), 1);
    }

    void TearDown() override
    {
        unsetenv("VALKO_FAKE_HID_FOLDER");
        unsetenv("VALKO_UI_TEST_PORT");
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string ReadLog() const { return ReadDayLog(Root() + "/logs/stall"); }

    bool Start(const std::string& appSettings = "")
    {
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": false, "KioskMode": false, )" +
                                                R"("AbleToChangeComputerSettings": false )" + appSettings + " } }");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(testing_support::FreeLoopbackPort()) + " } }");
        if (!m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt")) {
            return false;
        }
        return m_run.WaitUntil([this] { return m_hook.Connect(m_port); }, "the UI test hook");
    }

    // Frames the loop composed and its passes, once it has run that many more passes.
    Json::Value FramesAfter(int passes)
    {
        const int start = m_hook.Ask("frames")["passes"].asInt();
        Json::Value frames;
        m_run.WaitUntil(
            [&] {
                frames = m_hook.Ask("frames");
                return frames["passes"].asInt() >= start + passes;
            },
            "passes of the frame loop");
        return frames;
    }

    TempDir m_dir;
    ProgramRun m_run;
    HookClient m_hook;
    int m_port = 0;
};

TEST_F(StallWindowProgramTest, BootMessagesThenModeSwitchesThenTheWindowClosesTheOrderlyWay)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(TreeHasId(m_hook.Ask("tree"), "BootId"));
    EXPECT_TRUE(m_hook.Packet("POST", "/boot/message", "Checking the sample line")["ok"].asBool());
    EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), "Checking the sample line"));

    for (const char* mode : { "Admin", "Carhop", "Admin" }) {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(m_hook.Packet("PUT", "/ui/mode", mode)["ok"].asBool());
        const Json::Value tree = m_hook.Ask("tree");
        EXPECT_FALSE(TreeHasId(tree, "BootId"));
        EXPECT_TRUE(TreeHasId(tree, "MainId"));
        // The admin layout is shown while the admin mode is current and removed when it is left.
        EXPECT_EQ(TreeHasId(tree, "StallDiagnostics"), std::string(mode) == "Admin");
    }

    ASSERT_TRUE(testing_support::RequestX11WindowClose());
    const std::optional<int> status = m_run.WaitForEnd();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string log = ReadLog();
    for (const char* banner :
         { "*** Stall STARTING ***********************", "*** Stall STOPPING ***********************",
           "*** Stall STOPPED ************************" }) {
        EXPECT_EQ(CountLogMessage(log, banner), 1) << banner;
    }
}

// Left alone, the stall boots on its boot screen and then shows the mode its module manager asks for.
TEST_F(StallWindowProgramTest, BootsIntoTheModeTheModulesAskFor)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_run.WaitUntil([this] { return TreeHasId(m_hook.Ask("tree"), "MainId"); }, "the main layer"));
    EXPECT_FALSE(TreeHasId(m_hook.Ask("tree"), "BootId"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// A still screen is composed once and then only at the still refresh, not on every pass of the loop.
TEST_F(StallWindowProgramTest, AStillScreenIsNotComposedOnEveryPass)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_hook.Packet("PUT", "/ui/mode", "Admin")["ok"].asBool());
    const Json::Value before = FramesAfter(5);
    const Json::Value after = FramesAfter(120);
    const int passes = after["passes"].asInt() - before["passes"].asInt();
    const int presented = after["presented"].asInt() - before["presented"].asInt();
    EXPECT_GE(passes, 120);
    EXPECT_LE(presented, passes / 4) << presented << " frames in " << passes << " passes";
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// With ShowFrameRate the overlay's "FPS --.-" gives way to the measured rate; without it there is no overlay.
TEST_F(StallWindowProgramTest, FrameRateOverlay)
{
    ASSERT_TRUE(Start(R"(, "ShowFrameRate": true)"));
    EXPECT_TRUE(m_run.WaitUntil(
        [this] {
            const Json::Value tree = m_hook.Ask("tree");
            return TreeHasId(tree, "__FPSOverlay") && TreeHasText(tree, "FPS ") && !TreeHasText(tree, "FPS --.-");
        },
        "a measured frame rate"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    m_hook.Reset();

    ASSERT_TRUE(Start());
    FramesAfter(30);
    EXPECT_FALSE(TreeHasId(m_hook.Ask("tree"), "__FPSOverlay"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// Windowed, the client area is 1366 x 768 (landscape) or 768 x 1366 (portrait) on the 1920 x 1080 screen.
TEST_F(StallWindowProgramTest, WindowedGeometries)
{
    struct Case {
        const char* settings;
        int width, visibleHeight;
    };
    for (const Case& c : { Case { "", 1366, 768 }, Case { R"(, "StallOrientation": 1)", 768, 1080 - 277 } }) {
        SCOPED_TRACE(c.settings);
        ASSERT_TRUE(Start(c.settings));
        std::optional<testing_support::X11Image> image;
        m_run.WaitUntil([&] { return (image = testing_support::CaptureX11Window()).has_value(); }, "the window");
        ASSERT_TRUE(image.has_value());
        // Portrait is centred on the turned extent (top 277) and cut at the screen's foot.
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.visibleHeight);
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
        m_hook.Reset();
    }
}

// Kiosk: the window covers the screen.
TEST_F(StallWindowProgramTest, KioskCoversTheScreen)
{
    ASSERT_TRUE(Start(R"(, "KioskMode": true)"));
    std::optional<testing_support::X11Image> image;
    m_run.WaitUntil([&] { return (image = testing_support::CaptureX11Window()).has_value(); }, "the window");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 1920);
    EXPECT_EQ(image->height, 1080);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
