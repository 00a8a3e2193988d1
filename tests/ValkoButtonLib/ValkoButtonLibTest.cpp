#include "ValkoButtonLib/ValkoButtonLib.h"
#include "platform/message_window/MessageWindow.h"
#include "platform/registry/Registry.h"
#include "platform/serial/SerialPort.h"

#include "ButtonBoardSim.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using testing_support::TempDir;
using namespace std::chrono_literals;

constexpr uint32_t kButtonMessage = 0x8004;

struct Message {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// Loads the built library as the stall does, with a button board simulated on the first listed port and a
// red-button window owned by the test's thread, which pumps it while it waits.
//
// The library waits 100 ms for each message: a loaded machine may keep the test's thread from its pump longer
// than that. The message is then withdrawn and sent again on the library's next pass, so every sequence stays
// exact; the withdrawn ones are counted apart.
class ValkoButtonLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryRootFolder(m_root.Str());
        m_window =
            CreateMessageWindow("RED_BUTTON_Window", [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
                Record(Message { message, wParam, lParam });
                return intptr_t { 0 };
            });
        SetDroppedSendObserver([this](MessageWindowId window, uint32_t, uintptr_t, intptr_t) {
            if (window == m_window) {
                ++m_withdrawn;
            }
        });
    }
    void TearDown() override
    {
        Unload();
        SetDroppedSendObserver({});
        DestroyMessageWindow(m_window);
        SetRegistryRootFolder("/opt/valko");
    }

    static std::string LibraryPath() { return testing_support::BuildFolder() + "/stall/ValkoButtonLib.so"; }

    void Load(const std::string& boardPath)
    {
        m_root.Write("data/system/registry.json", testing_support::SerialCommRegistryJson(boardPath));
        m_library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_initializeLib = reinterpret_cast<InitializeLibFn>(dlsym(m_library, "InitializeLib"));
        m_continuousUpdate = reinterpret_cast<ContinuousUpdateFn>(dlsym(m_library, "ContinuousUpdate"));
        m_checkPressmon = reinterpret_cast<CheckPressmonFn>(dlsym(m_library, "CheckPressmon"));
        ASSERT_TRUE(m_initializeLib && m_continuousUpdate && m_checkPressmon);
    }
    void Unload()
    {
        if (m_library) {
            dlclose(m_library);
            m_library = nullptr;
        }
    }

    // Pumps the window until the library has sent that many messages.
    bool WaitForMessages(size_t count)
    {
        return testing_support::WaitFor([&] {
            PumpWindowMessages();
            return Messages().size() >= count;
        });
    }
    // Pumps until the board has answered that many more status queries: passes of the polling thread.
    bool WaitForPasses(ButtonBoardSim& board, int passes)
    {
        const int target = board.StatusQueries() + passes;
        return testing_support::WaitFor([&] {
            PumpWindowMessages();
            return board.StatusQueries() >= target;
        });
    }
    // A lamp frame goes out before its pass's message, but the board may read it only after the message came.
    static bool WaitForLampFrames(ButtonBoardSim& board, size_t count)
    {
        return testing_support::WaitFor([&] { return board.LampFrames().size() >= count; });
    }
    void Record(const Message& message)
    {
        std::lock_guard<std::mutex> lock(m_messagesMutex);
        m_messages.push_back(message);
    }
    std::vector<Message> Messages()
    {
        std::lock_guard<std::mutex> lock(m_messagesMutex);
        return m_messages;
    }
    std::vector<intptr_t> LParams(size_t from = 0)
    {
        std::vector<intptr_t> values;
        for (const Message& message : Messages()) {
            values.push_back(message.lParam);
        }
        values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(std::min(from, values.size())));
        return values;
    }

    TempDir m_root;
    MessageWindowId m_window = 0;
    std::mutex m_messagesMutex;
    std::vector<Message> m_messages;
    std::atomic<int> m_withdrawn { 0 };  // sends whose time ran out before the window's thread took them
    void* m_library = nullptr;
    InitializeLibFn m_initializeLib = nullptr;
    ContinuousUpdateFn m_continuousUpdate = nullptr;
    CheckPressmonFn m_checkPressmon = nullptr;
};

TEST_F(ValkoButtonLibTest, FailsWithoutAWindow)
{
    Load(testing_support::kUnpluggedPortPath);
    EXPECT_FALSE(m_initializeLib(0, kButtonMessage, false));
}

// Missing at boot, plugged in later, then unplugged while pressed and plugged in on another port: each loss
// reports the button released and then the board lost (2), once; a board found again reports that (3) after
// its button, with its lamp set.
TEST_F(ValkoButtonLibTest, ABoardMissingOrUnpluggedIsReleasedAndLookedForAgain)
{
    Load(testing_support::kUnpluggedPortPath);
    ASSERT_TRUE(m_initializeLib(m_window, kButtonMessage, false));
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_EQ(LParams(), (std::vector<intptr_t> { 1, 2 }));

    auto board = std::make_unique<ButtonBoardSim>();
    m_root.Write("data/system/registry.json", testing_support::SerialCommRegistryJson(board->Path()));
    ASSERT_TRUE(WaitForMessages(4));
    EXPECT_EQ(LParams(), (std::vector<intptr_t> { 1, 2, 1, 3 }));
    ASSERT_TRUE(WaitForLampFrames(*board, 1));
    EXPECT_EQ(board->LampFrames(), (std::vector<std::string> { ButtonBoardSim::kLampOff }));
    board->SetPressed(true);
    ASSERT_TRUE(WaitForMessages(5));

    m_root.Write("data/system/registry.json",
                 testing_support::SerialCommRegistryJson(testing_support::kUnpluggedPortPath));
    board.reset();
    ASSERT_TRUE(WaitForMessages(7));
    EXPECT_EQ(LParams(), (std::vector<intptr_t> { 1, 2, 1, 3, 0, 1, 2 }));

    ButtonBoardSim replugged;
    replugged.SetPressed(true);
    m_root.Write("data/system/registry.json", testing_support::SerialCommRegistryJson(replugged.Path()));
    ASSERT_TRUE(WaitForMessages(9));
    EXPECT_EQ(LParams(), (std::vector<intptr_t> { 1, 2, 1, 3, 0, 1, 2, 0, 3 }));
    ASSERT_TRUE(WaitForLampFrames(replugged, 1));
    EXPECT_EQ(replugged.LampFrames(), (std::vector<std::string> { ButtonBoardSim::kLampOn }));
}

// A board that stays plugged in but stops answering is lost after about a second, and found when it answers.
TEST_F(ValkoButtonLibTest, ABoardThatStopsAnsweringIsLostUntilItAnswersAgain)
{
    ButtonBoardSim board;
    Load(board.Path());
    ASSERT_TRUE(m_initializeLib(m_window, kButtonMessage, false));
    ASSERT_TRUE(WaitForMessages(1));
    board.SetPressed(true);
    ASSERT_TRUE(WaitForMessages(2));

    board.SetSilent(true);
    ASSERT_TRUE(WaitForMessages(4));
    EXPECT_EQ(LParams(), (std::vector<intptr_t> { 1, 0, 1, 2 }));
    board.SetSilent(false);
    ASSERT_TRUE(WaitForMessages(6));
    EXPECT_EQ(LParams(), (std::vector<intptr_t> { 1, 0, 1, 2, 0, 3 }));
}

TEST_F(ValkoButtonLibTest, ReportsTheFirstPassAndEveryChangeAndFollowsWithTheLamp)
{
    ButtonBoardSim board;
    Load(board.Path());
    ASSERT_TRUE(m_initializeLib(m_window, kButtonMessage, false));

    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Messages()[0].message, kButtonMessage);
    EXPECT_EQ(Messages()[0].wParam, 0u);
    EXPECT_EQ(Messages()[0].lParam, 1);  // released
    ASSERT_TRUE(WaitForLampFrames(board, 1));
    EXPECT_EQ(board.LampFrames(), (std::vector<std::string> { ButtonBoardSim::kLampOff }));

    board.SetPressed(true);
    ASSERT_TRUE(WaitForMessages(2));
    board.SetPressed(false);
    ASSERT_TRUE(WaitForMessages(3));
    EXPECT_EQ(LParams(), (std::vector<intptr_t> { 1, 0, 1 }));
    ASSERT_TRUE(WaitForLampFrames(board, 3));
    EXPECT_EQ(board.LampFrames(), (std::vector<std::string> { ButtonBoardSim::kLampOff, ButtonBoardSim::kLampOn,
                                                              ButtonBoardSim::kLampOff }));

    // No change, no message; a check asks for one message and one lamp frame.
    ASSERT_TRUE(WaitForPasses(board, 3));
    EXPECT_EQ(Messages().size(), 3u);
    m_checkPressmon();
    ASSERT_TRUE(WaitForMessages(4));
    ASSERT_TRUE(WaitForPasses(board, 3));
    EXPECT_EQ(LParams(), (std::vector<intptr_t> { 1, 0, 1, 1 }));
    EXPECT_EQ(board.LampFrames().size(), 4u);

    // Continuous reporting sends on every pass.
    m_continuousUpdate(true);
    ASSERT_TRUE(WaitForMessages(8));
    EXPECT_EQ(board.LampFrames().size(), 4u);
}

// The window's thread is busy right after a press, longer than the library waits for a message: the lamp lights
// at once, and the press is sent again on each pass until the window takes it, so it arrives once; the release
// after it arrives once too.
TEST_F(ValkoButtonLibTest, APressTheBusyWindowDidNotTakeIsSentAgainUntilItIsTaken)
{
    ButtonBoardSim board;
    Load(board.Path());
    ASSERT_TRUE(m_initializeLib(m_window, kButtonMessage, false));
    ASSERT_TRUE(WaitForMessages(1));
    for (const std::chrono::milliseconds pause : { 150ms, 600ms }) {
        SCOPED_TRACE("window's thread paused " + std::to_string(pause.count()) + " ms");
        const size_t from = Messages().size();
        const size_t lamps = board.LampFrames().size();
        const int withdrawn = m_withdrawn;
        board.SetPressed(true);
        const auto pressed = std::chrono::steady_clock::now();
        // No pump: at least the pause, and until the press has timed out once.
        ASSERT_TRUE(WaitForLampFrames(board, lamps + 1));
        EXPECT_EQ(board.LampFrames().back(), ButtonBoardSim::kLampOn);
        ASSERT_TRUE(testing_support::WaitFor([&] { return m_withdrawn > withdrawn; }));
        std::this_thread::sleep_until(pressed + pause);

        // The button held while the window's thread pumps again.
        EXPECT_TRUE(WaitForMessages(from + 1));
        ASSERT_TRUE(WaitForPasses(board, 3));
        board.SetPressed(false);
        EXPECT_TRUE(WaitForMessages(from + 2));
        ASSERT_TRUE(WaitForPasses(board, 3));
        EXPECT_EQ(LParams(from), (std::vector<intptr_t> { 0, 1 }));
    }
}

TEST_F(ValkoButtonLibTest, ASecondInitialisationOnlyChangesWhereItReports)
{
    ButtonBoardSim board;
    Load(board.Path());
    ASSERT_TRUE(m_initializeLib(m_window, kButtonMessage, false));
    ASSERT_TRUE(WaitForMessages(1));
    ASSERT_TRUE(m_initializeLib(m_window, kButtonMessage + 1, true));
    ASSERT_TRUE(WaitForMessages(3));
    EXPECT_EQ(Messages().back().message, kButtonMessage + 1);
}

TEST_F(ValkoButtonLibTest, UnloadingStopsThePollingAndClosesThePort)
{
    ButtonBoardSim board;
    Load(board.Path());
    ASSERT_TRUE(m_initializeLib(m_window, kButtonMessage, true));
    ASSERT_TRUE(WaitForMessages(2));

    Unload();
    EXPECT_EQ(dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    CSerialPort port;
    EXPECT_TRUE(port.Open(board.Path(), true));  // the library no longer holds it
}

// The two message-box exports, bound by name as a caller of the library would; the box is a line on the
// standard error and is answered at once.
TEST_F(ValkoButtonLibTest, TheMessageBoxExportsShowTheirTextAndAnswerZero)
{
    Load(testing_support::kUnpluggedPortPath);
    const auto exportedFunc1 = reinterpret_cast<ExportedFunc1Fn>(dlsym(m_library, "ExportedFunc1"));
    const auto exportedFunc = reinterpret_cast<ExportedFuncFn>(dlsym(m_library, "ExportedFunc"));
    ASSERT_TRUE(exportedFunc1 && exportedFunc);

    char text[] = "Hello board";
    testing::internal::CaptureStderr();
    const int32_t first = exportedFunc1();
    const int32_t second = exportedFunc(text);
    const int32_t third = exportedFunc(nullptr);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(shown, "MessageBox \"This is the ExportedFun1()\": xxx\n"
                     "MessageBox \"This is the ExportedFun() text\": Hello board\n"
                     "MessageBox \"This is the ExportedFun() text\": \n");
}

}  // namespace
