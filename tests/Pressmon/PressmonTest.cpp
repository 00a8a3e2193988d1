#include "platform/hid/HidFake.h"
#include "platform/message_window/MessageWindow.h"

#include "Pressmon/ButtonReports.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing_support::kPressed;
using testing_support::kReleased;
using testing_support::TempDir;
using testing_support::WaitFor;

constexpr uint32_t kMessage = 0x8004;
constexpr uint16_t kVendorId = 0x0ACD;
constexpr uint16_t kProductId = 0x3210;

// What the kernel says each thread of this process named as the library names its polling thread waits in.
std::vector<std::string> PollingThreadWaits()
{
    std::vector<std::string> waits;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "Pressmon") {
            std::ifstream wchan(task.path() / "wchan");
            std::string wait;
            std::getline(wchan, wait);
            waits.push_back(wait);
        }
    }
    return waits;
}

int PollingThreads() { return static_cast<int>(PollingThreadWaits().size()); }

// Pressmon.so loaded from beside the stall program, reporting to a window of the test's thread, with the fake
// HID devices of the test's folder.
class PressmonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("VALKO_FAKE_HID_FOLDER", m_dir.Path().c_str(), 1);
        m_library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(m_library) << dlerror();
        m_init = reinterpret_cast<void (*)()>(dlsym(m_library, "Init"));
        m_deinit = reinterpret_cast<void (*)()>(dlsym(m_library, "Deinit"));
        m_setWindowMessage = reinterpret_cast<void (*)(uintptr_t, uint32_t)>(dlsym(m_library, "SetWindowMessage"));
        ASSERT_TRUE(m_init && m_deinit && m_setWindowMessage);
        ASSERT_TRUE(dlsym(m_library, "m_USBHID"));
        m_window = CreateMessageWindow("Test_Window", [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            EXPECT_EQ(message, kMessage);
            EXPECT_EQ(lParam, 0);
            m_received.push_back(wParam);
            return intptr_t { 0 };
        });
        m_setWindowMessage(m_window, kMessage);
    }

    void TearDown() override
    {
        if (m_deinit) {
            m_deinit();
        }
        DestroyMessageWindow(m_window);
        // The library's state lives as long as it is loaded: unloaded, the next test starts from a fresh one.
        if (m_library) {
            dlclose(m_library);
            EXPECT_EQ(dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
        }
        unsetenv("VALKO_FAKE_HID_FOLDER");
    }

    static std::string LibraryPath() { return testing_support::BuildFolder() + "/stall/Pressmon.so"; }

    // Pumps the window until that many messages have come.
    bool WaitForMessages(size_t count)
    {
        return WaitFor([&] {
            PumpWindowMessages();
            return m_received.size() >= count;
        });
    }

    std::string Folder() const { return m_dir.Path().string(); }

    TempDir m_dir;
    void* m_library = nullptr;
    void (*m_init)() = nullptr;
    void (*m_deinit)() = nullptr;
    void (*m_setWindowMessage)(uintptr_t, uint32_t) = nullptr;
    MessageWindowId m_window = 0;
    std::vector<uintptr_t> m_received;
};

TEST_F(PressmonTest, ReportsTheButtonFoundPressedReleasedAndLost)
{
    // Another device comes first in the list; it is passed over.
    ASSERT_TRUE(PlugInFakeHidDevice(Folder(), "a_keyboard", 0x046D, 0xC31C));
    ASSERT_TRUE(PlugInFakeHidDevice(Folder(), "button", kVendorId, kProductId));
    m_init();
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(m_received, std::vector<uintptr_t> { 2 });

    // Converted in full up to its last byte: no longer the pressed text.
    const std::vector<uint8_t> lastByteSet { 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                             0x00, 0x00, 0x01, 0x31, 0x00, 0x01 };
    for (const std::vector<uint8_t>& report : {
             kPressed,
             kPressed,                                         // a repeat is sent again
             std::vector<uint8_t> { 0x05, 0x00, 0x00, 0x00 },  // empty text
             lastByteSet,
             std::vector<uint8_t> { 0x00, 0x00 },
             kReleased,
         }) {
        ASSERT_TRUE(QueueFakeHidReport(Folder(), "button", report));
    }
    ASSERT_TRUE(WaitForMessages(4));
    EXPECT_EQ(m_received, (std::vector<uintptr_t> { 2, 1, 1, 0 }));

    ASSERT_TRUE(UnplugFakeHidDevice(Folder(), "button"));
    ASSERT_TRUE(WaitForMessages(5));
    ASSERT_TRUE(PlugInFakeHidDevice(Folder(), "button", kVendorId, kProductId));
    ASSERT_TRUE(QueueFakeHidReport(Folder(), "button", kReleased));
    ASSERT_TRUE(WaitForMessages(7));
    EXPECT_EQ(m_received, (std::vector<uintptr_t> { 2, 1, 1, 0, 3, 2, 0 }));
}

// One polling thread however often Init is called, and none once Deinit has returned: nothing is sent after it.
TEST_F(PressmonTest, RunsOnePollingThreadAndDeinitEndsIt)
{
    ASSERT_TRUE(PlugInFakeHidDevice(Folder(), "button", kVendorId, kProductId));
    m_deinit();  // before Init: nothing to stop
    EXPECT_EQ(PollingThreads(), 0);

    m_init();
    m_init();
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(PollingThreads(), 1);
    EXPECT_EQ(m_received, std::vector<uintptr_t> { 2 }) << "one thread found the button";

    m_deinit();
    EXPECT_EQ(PollingThreads(), 0);

    // Started again after a stop, it still knows the button is there.
    ASSERT_TRUE(QueueFakeHidReport(Folder(), "button", kPressed));
    m_init();
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_EQ(m_received, (std::vector<uintptr_t> { 2, 1 }));
    m_deinit();
    EXPECT_EQ(PollingThreads(), 0);
}

// A thread that misses Deinit's wait goes on after the library is closed: its search is held up on a device
// file that is a FIFO nobody writes to yet.
TEST_F(PressmonTest, APollingThreadLeftRunningOutlivesTheLibrarysClosing)
{
    const std::string device = Folder() + "/button.device";
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    m_init();
    ASSERT_TRUE(WaitFor([] { return PollingThreadWaits() == std::vector<std::string> { "wait_for_partner" }; }));
    const auto deinitStart = std::chrono::steady_clock::now();
    m_deinit();
    // A thread that will not stop is given 3 s; the margin is for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - deinitStart, std::chrono::seconds(6));
    EXPECT_EQ(PollingThreads(), 1);
    m_deinit = nullptr;
    ASSERT_EQ(dlclose(m_library), 0);
    m_library = nullptr;

    // The search reads the button's ids, reports it found, and the thread ends.
    const int writer = open(device.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string ids = "0acd 3210\n";
    EXPECT_EQ(write(writer, ids.data(), ids.size()), static_cast<ssize_t>(ids.size()));
    close(writer);
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(m_received, std::vector<uintptr_t> { 2 });
    EXPECT_TRUE(WaitFor([] { return PollingThreads() == 0; }));
}

// Closed without Deinit while its thread is held up, the library stays loaded under that thread, which goes on,
// reports, and ends at the next Deinit; then the library unloads.
TEST_F(PressmonTest, ClosedWithoutDeinitTheLibraryStaysLoadedWhileItsThreadRuns)
{
    const std::string device = Folder() + "/button.device";
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    m_init();
    ASSERT_TRUE(WaitFor([] { return PollingThreadWaits() == std::vector<std::string> { "wait_for_partner" }; }));
    m_deinit = nullptr;
    ASSERT_EQ(dlclose(m_library), 0);
    m_library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(m_library) << "unloaded under its running thread";

    const int writer = open(device.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string ids = "0acd 3210\n";
    EXPECT_EQ(write(writer, ids.data(), ids.size()), static_cast<ssize_t>(ids.size()));
    close(writer);
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(m_received, std::vector<uintptr_t> { 2 });

    // The handle of the test is the only one left once the thread has ended: TearDown's close unloads it.
    m_deinit = reinterpret_cast<void (*)()>(dlsym(m_library, "Deinit"));
    ASSERT_TRUE(m_deinit);
    m_deinit();
    EXPECT_EQ(PollingThreads(), 0);
}

}  // namespace
