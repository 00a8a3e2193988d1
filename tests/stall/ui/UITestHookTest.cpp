/*
 * Tests a CUITestHook through a real TCP connection on the loopback address, with client, hook and
 * UI all on one thread. A test writes command lines to the client socket, then passes run by hand
 * let the hook read them and reply, and the reply line is parsed as JSON. Nothing happens between
 * passes, so a test decides exactly how far the hook gets. What a command did is read from the
 * reply, from the queue the manager posts to, or from the manager itself. The animation and
 * package managers are reached through global accessors, so each test has to leave them empty.
 */
#include "stall/ui/testing/UITestHook.h"

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/UIManager.h"
#include "utilities/ByteBuffer.h"

#include "lumenkraft/support/RecordingCompositor.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

namespace {

using testing_support::TempDir;

// Json::Value equality compares types before values, so these elements are reals and match only
// numbers that were parsed as reals, 100.0 and not 100.
Json::Value Array(std::initializer_list<double> values)
{
    Json::Value array(Json::arrayValue);
    for (double value : values) {
        array.append(value);
    }
    return array;
}

// The hook on a port of its own, a client of it, and the UI it serves: a manager and a window without a
// device, passes run by hand.
class UITestHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Non-blocking, so an accept on it with no connection waiting returns at once instead of
        // stalling the only thread.
        const int listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(listenSocket, 0);
        // Value-initialised, which leaves the port 0: bind then picks a free port, and tests
        // running side by side do not collide.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(listen(listenSocket, 1), 0);
        socklen_t length = sizeof(address);
        // Reads back the port bind chose; the connect below uses the same address and would
        // otherwise aim at port 0.
        getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &length);
        m_hook = std::make_unique<CUITestHook>(listenSocket);
        m_client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Completes although nobody has accepted yet, because the kernel finishes the handshake
        // into the listen backlog. It therefore has to come after listen.
        ASSERT_EQ(connect(m_client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

        m_window = std::make_unique<CLKWnd>(std::make_unique<testing_support::RecordingCompositor>());
        // The manager posts to m_fromUI while the hook is given m_toUI, so a test can tell by the
        // queue which way a packet went.
        m_manager.SetOutQueue(&m_fromUI);
        m_hook->SetModulesQueue(&m_toUI);
    }
    void TearDown() override
    {
        // An animation left here would still be running in the next test of the process and keep
        // its idle command waiting.
        CLKAnimationManager::Get().RemoveAll();
        // The window goes before the packages are unloaded, since its root item was made from a
        // script in one of them.
        m_window.reset();
        GetPackageManager().UnloadAll();
        close(m_client);
    }

    void Write(const std::string& lines)
    {
        // Adds no newline, so callers end each command themselves. The assertion also covers a
        // short write, which would leave half a command behind.
        ASSERT_EQ(send(m_client, lines.data(), lines.size(), 0), static_cast<ssize_t>(lines.size()));
    }
    // One pass of the loop as the stall runs it: the hook is served, then what changed is composed.
    void Pass()
    {
        // Passes are numbered from 1 and the count runs on over the whole test, so a pass number
        // in a reply can be compared with the passes made.
        m_hook->Serve(m_manager, *m_window, ++m_passes);
        m_window->TakeRedrawRequest();
    }
    bool AnswerWaiting()
    {
        // A timeout of 0 makes this a mere look. A closed connection counts as waiting too, and
        // the recv that follows then returns 0.
        pollfd poll_fd { m_client, POLLIN, 0 };
        return poll(&poll_fd, 1, 0) == 1;
    }
    // Runs passes until a whole answer line has come.
    Json::Value Answer()
    {
        std::string line;
        // The limit turns a hook that does not answer into a null value and a failed expectation
        // instead of a hang.
        for (int pass = 0; pass < 1000 && line.find('\n') == std::string::npos; ++pass) {
            Pass();
            char buffer[4096];
            while (AnswerWaiting()) {
                const ssize_t count = recv(m_client, buffer, sizeof(buffer), 0);
                // Without this break a closed connection would loop forever, as poll goes on
                // reporting it readable.
                if (count <= 0) {
                    break;
                }
                line.append(buffer, static_cast<size_t>(count));
            }
        }
        Json::Value value;
        std::istringstream stream(line.substr(0, line.find('\n')));
        Json::CharReaderBuilder builder;
        std::string errors;
        // The parse result is not checked: with no line received the value stays null, and asBool
        // on null is false, so expectations of "ok" fail.
        Json::parseFromStream(builder, stream, &value, &errors);
        // Whatever came after the first newline is kept for the test to look at. The next call
        // does not read from it but overwrites it.
        m_rest = line.find('\n') == std::string::npos ? "" : line.substr(line.find('\n') + 1);
        return value;
    }
    // For one command at a time: with an earlier answer still outstanding this would return that
    // one instead.
    Json::Value Ask(const std::string& line)
    {
        Write(line + "\n");
        return Answer();
    }

    std::unique_ptr<CUITestHook> m_hook;
    int m_client = -1;
    int m_passes = 0;
    std::string m_rest;
    CAppBusQueue m_toUI { 8 };
    // Declared before the manager, which is given a pointer to it, so that it is destroyed after
    // the manager.
    CAppBusQueue m_fromUI { 8 };
    CUIManager m_manager;
    std::unique_ptr<CLKWnd> m_window;
};

TEST_F(UITestHookTest, SendPostsTextsIntegersBooleansAndBytesOnTheQueueToTheModules)
{
    const Json::Value reply = Ask(R"(send {"verb": "TRIGGER", "resource": "HOTSPOT", "to": "Retail", )"
                                  R"("payloads": ["left", 42, true, {"base64": "AAH/"}]})");
    EXPECT_TRUE(reply["ok"].asBool()) << reply;
    std::unique_ptr<CAppBusPacket> sent = m_fromUI.Pop();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->Matches("TRIGGER", "HOTSPOT"));
    EXPECT_EQ(sent->GetTo(), "Retail");
    using Slot = CAppBusPacket::PayloadIndex;
    // GetPayload returns a pointer, so each slot is asserted before it is dereferenced.
    ASSERT_TRUE(sent->GetPayload<std::string>(Slot::First));
    EXPECT_EQ(*sent->GetPayload<std::string>(Slot::First), "left");
    ASSERT_TRUE(sent->GetPayload<int32_t>(Slot::Second));
    EXPECT_EQ(*sent->GetPayload<int32_t>(Slot::Second), 42);
    ASSERT_TRUE(sent->GetPayload<bool>(Slot::Third));
    EXPECT_TRUE(*sent->GetPayload<bool>(Slot::Third));
    const CByteBuffer* bytes = sent->GetPayload<CByteBuffer>(Slot::Fourth);
    ASSERT_TRUE(bytes);
    // Four base64 characters without padding make three bytes; the last one, 0xFF, would show a
    // sign or text conversion on the way.
    ASSERT_EQ(bytes->GetSize(), 3u);
    EXPECT_EQ(bytes->GetData()[2], 0xFF);
    EXPECT_FALSE(m_toUI.HasItems());

    // A payload of a kind the hook cannot make is refused, and nothing is sent.
    EXPECT_FALSE(Ask(R"(send {"verb": "A", "resource": "B", "payloads": [[1]]})")["ok"].asBool());
    // The first packet was popped above, so an empty queue means the refused command left nothing
    // behind, not even a packet without payloads.
    EXPECT_FALSE(m_fromUI.Pop());
}

TEST_F(UITestHookTest, TheTreeNamesScriptTypesAndGivesFramesInWindowPixels)
{
    TempDir dir;
    dir.Write("App/Scripts/Card.ss", "Item { id: inner x: 100 y: 200 width: 300 height: 400 }");
    GetPackageManager().LoadPackage("Core", new CLKCorePackage);
    GetPackageManager().PushPackage("Core");
    auto* package = new CLKGenericPackage;
    package->SetRootFolder(dir.Str() + "App");
    GetPackageManager().LoadPackage("App", package);
    GetPackageManager().PushPackage("App");
    m_window->SetDesignSize(1920, 1080);
    // The client area is half the design size both ways, 960/1920 and 540/1080, so one factor of
    // 0.5 applies to x, y, width and height.
    PlatformWindow::Event size;
    size.kind = PlatformWindow::EventKind::Size;
    size.width = 960;
    size.height = 540;
    m_window->HandleEvent(size);
    m_window->CreateRootItem("card", "Card");

    // Copied out of the answer, which is a temporary; the reference to the child below then points
    // into this copy.
    const Json::Value card = Ask("tree")["roots"][0];
    EXPECT_EQ(card["script"].asString(), "Card");
    const Json::Value& inner = card["children"][0];
    EXPECT_EQ(inner["script"].asString(), "");
    EXPECT_EQ(inner["frame"], Array({ 100, 200, 300, 400 })) << inner;
    // Half the design size, y down from the top: 540 - (200 + 400) / 2.
    EXPECT_EQ(inner["window"], Array({ 50, 240, 150, 200 })) << inner;
}

TEST_F(UITestHookTest, IdleIsAnsweredOnceNoAnimationRunsAndTheLinesAfterItWait)
{
    // Nothing in this test ticks the animation manager, so the animation lasts until RemoveAll,
    // whatever its ten seconds say.
    CLKAnimationManager::Get().CreateAnimation("slide", 10.0f);
    Write("frames\nidle\nframes\n");
    // The first line's answer shows the hook has read the others.
    EXPECT_TRUE(Answer().isMember("passes"));
    for (int pass = 0; pass < 3; ++pass) {
        Pass();
    }
    EXPECT_FALSE(AnswerWaiting());
    // The frames line behind idle must not overtake it, so nothing may have followed the first
    // answer either.
    EXPECT_EQ(m_rest, "");

    CLKAnimationManager::Get().RemoveAll();
    const Json::Value idle = Answer();
    EXPECT_TRUE(idle["idle"].asBool()) << idle;
    // At least one pass for the first answer, three in the loop and one for this answer make five.
    EXPECT_GT(idle["passes"].asInt(), 4);
    // The frames line after it is answered in the same pass.
    EXPECT_NE(m_rest.find("presented"), std::string::npos) << m_rest;
}

// A test holds the UI's timers while it looks at what they would end (a modal's time, say): held, they do not
// advance; let run, they go on from where they stood.
TEST_F(UITestHookTest, HeldTimersStandStillUntilTheyAreLetRun)
{
    int fired = 0;
    // Of the 1.0 second, 0.6 passes before the hold and the 5.0 during it do not count. Then 0.3
    // makes 0.9, still short, and 0.2 makes 1.1, which fires it once.
    m_manager.StartTimer("modal", 1.0f, [&fired] { ++fired; });
    m_manager.TickTimers(0.6f);
    EXPECT_TRUE(Ask("timers hold")["ok"].asBool());
    m_manager.TickTimers(5.0f);
    EXPECT_EQ(fired, 0);

    EXPECT_TRUE(Ask("timers run")["ok"].asBool());
    m_manager.TickTimers(0.3f);
    EXPECT_EQ(fired, 0);
    m_manager.TickTimers(0.2f);
    EXPECT_EQ(fired, 1);
    // Any word other than those known is refused rather than taken as one of them.
    EXPECT_FALSE(Ask("timers sometimes")["ok"].asBool());
    EXPECT_FALSE(m_manager.ScreenTimesHeld()) << "the screens' times are another hold";
}

TEST_F(UITestHookTest, ScreenTimesAreHeldUntilTheyAreLetRun)
{
    EXPECT_TRUE(Ask("screens hold")["ok"].asBool());
    EXPECT_TRUE(m_manager.ScreenTimesHeld());
    EXPECT_TRUE(Ask("screens run")["ok"].asBool());
    EXPECT_FALSE(m_manager.ScreenTimesHeld());
    EXPECT_FALSE(Ask("screens sometimes")["ok"].asBool());
}

}  // namespace
