/*
 * Drives the red-button service from the outside: control packets go in through the stall-device
 * queue, button messages go in through the window, and the events that come out for the admin and
 * retail modules are counted. Tests that boot name the provider and its library folder first, then
 * boot, send messages and shut down. In stepped tests the service runs a pass when the test calls
 * it, so it is known which presses fall between two passes. The other tests start the service's
 * own thread and wait for its answers and log lines instead.
 */
#include "platform/hid/HidFake.h"
#include "platform/qev_eps_sim/loader/EngineLibrary.h"
#include "stall/StallConfig.h"
#include "stall/services/red_button/RedButtonProvider.h"
#include "stall/services/red_button/RedButtonService.h"
#include "stall/services/red_button/RedButtonWindow.h"
#include "utilities/configuration/Configuration.h"

#include "RecordingReports.h"
#include "Pressmon/ButtonReports.h"
#include "support/LogCapture.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using testing_support::kPressed;
using testing_support::kReleased;
using testing_support::TempDir;
using testing_support::WaitFor;

// The fake button libraries this build made, in a folder per variant ("complete", "incomplete").
std::string ButtonLibFolder(const std::string& variant)
{
    // The trailing slash matters, because callers append the file name directly: "complete" gives
    // ".../button_lib/complete/", followed by "ValkoButtonLib.so".
    return testing_support::BuildFolder() + "/tests/stall/services/red_button/button_lib/" + variant + "/";
}

// The service whose passes the test runs itself.
class SteppedRedButtonService : public CRedButtonService {
public:
    // Runs one pass on the calling thread, so nothing happens between two calls that the test did
    // not cause itself.
    void Pass() { Step(); }
};

// A function the serial stand-in exports for the tests.
template <typename Function>
Function FakeButtonLibEntry(const char* name)
{
    // RTLD_NOLOAD finds the library only if it is already in the process. The functions looked up
    // therefore read the same counters that the service's calls changed, and a library that is not
    // loaded gives a null function instead of a fresh copy.
    void* library = dlopen((ButtonLibFolder("complete") + "ValkoButtonLib.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        return nullptr;
    }
    void* entry = dlsym(library, name);
    // Gives back only the reference the lookup took. The returned pointer stays usable as long as
    // somebody else holds the library open, so a test must keep its own handle.
    dlclose(library);
    return reinterpret_cast<Function>(entry);
}

// The test is the stall device and the two modules, and the main thread that owns the red-button window.
class RedButtonServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        setenv("VALKO_FAKE_HID_FOLDER", m_hid.Path().c_str(), 1);
        m_service.SetStallDeviceQueues(&m_toDevice, &m_fromDevice);
        m_service.SetAdminModuleQueues(&m_toAdmin, &m_fromAdmin);
        m_service.SetRetailModuleQueues(&m_toRetail, &m_fromRetail);
        m_service.SetReports(m_reports);
    }

    void TearDown() override
    {
        // Stopping comes first: a test that failed an ASSERT may have left the service thread
        // running, and it must not go on while the configuration and the environment are taken
        // away.
        m_service.Stop();
        // The folder is set on the class and not on the service object, so it would otherwise
        // outlast this test.
        CRedButtonProvider::SetLibraryFolder("");
        unsetenv("VALKO_FAKE_HID_FOLDER");
        DeleteConfiguration();
    }

    void UseProvider(const std::string& name, const std::string& libraryFolder)
    {
        g_pConfiguration->SetString("Setup", "RedButtonProvider", name, "Test");
        CRedButtonProvider::SetLibraryFolder(libraryFolder);
    }

    void Control(const std::string& verb, const std::string& resource)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource(verb, resource);
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails waiting
        // for its answer.
        ASSERT_TRUE(m_fromDevice.Push(packet));
    }

    // Passes until the stall device has its answer; the main thread pumps meanwhile, as the program's does.
    bool AwaitAnswer(const std::string& resource, bool stepped = true)
    {
        std::unique_ptr<CAppBusPacket> answer;
        // The first packet to arrive ends the wait, whatever it is. A wrong one is not skipped but
        // makes the check at the end return false.
        const bool answered = WaitFor([&] {
            // With the service's own thread running, callers pass false, so that passes do not run
            // on two threads at once.
            if (stepped) {
                m_service.Pass();
            }
            PumpWindowMessages();
            answer = m_toDevice.Pop();
            return answer != nullptr;
        });
        // On a timeout the answer is null, so the wait's result has to be tested before the packet
        // is looked at.
        return answered && answer->Matches("POST", resource) && answer->GetType() == "RESP";
    }

    void Boot()
    {
        Control("POST", "/boot");
        ASSERT_TRUE(AwaitAnswer("/boot"));
    }

    void Shutdown()
    {
        Control("POST", "/shutdown");
        ASSERT_TRUE(AwaitAnswer("/shutdown"));
    }

    // A button message as the libraries send it; the main thread owns the window, so it is handled at once.
    static void ButtonMessage(uintptr_t wParam, intptr_t lParam)
    {
        // With the serial provider, wParam 0 and lParam 0 make a press, and lParam 1 makes a
        // release.
        ASSERT_TRUE(SendWindowMessage(GetRedButtonWindow(), kRedButtonMessage, wParam, lParam));
    }

    static int Events(CAppBusQueue& queue)
    {
        // Empties the queue while counting, so a second call sees only what was posted in between.
        // Each event must come without a first payload: modules learn that the button was pressed,
        // not how often. EXPECT is used because ASSERT cannot return from a function with a
        // result.
        int events = 0;
        while (std::unique_ptr<CAppBusPacket> packet = queue.Pop()) {
            EXPECT_TRUE(packet->Matches("POST", "/service/redbutton/evnt"));
            EXPECT_FALSE(packet->HasPayload(CAppBusPacket::PayloadIndex::First));
            ++events;
        }
        return events;
    }

    // The captured text keeps growing, so a test notes its size before the step it watches and
    // reads from there.
    std::string LoggedSince(size_t start) { return m_log.Text().substr(start); }

    testing_support::LogCapture m_log;
    TempDir m_hid;
    TempDir m_empty;
    RecordingReports m_reports;
    // The directions are seen from the service: tests push into m_fromDevice and pop from the
    // three "to" queues.
    CAppBusQueue m_toDevice, m_fromDevice, m_toAdmin, m_fromAdmin, m_toRetail, m_fromRetail;
    // Declared last and so destroyed first, before the queues and the reports it was given
    // pointers to.
    SteppedRedButtonService m_service;
};

// The name as an update is checked by: any letter case, without the spaces around it; any other name leaves none.
TEST_F(RedButtonServiceTest, TheProviderNameChoosesTheProviderInAnyLetterCase)
{
    struct Case {
        const char* name;
        const char* logged;
    };
    // No library is there, so each provider says so from its own file.
    const Case cases[] = {
        { "TARVEX", "RedButtonProvider_Tarvex.cpp:" },         { "Tarvex", "RedButtonProvider_Tarvex.cpp:" },
        { "tarvex", "RedButtonProvider_Tarvex.cpp:" },         { "IDTECH", "RedButtonProvider_IDTECH.cpp:" },
        { "idtech", "RedButtonProvider_IDTECH.cpp:" },         { "IdTech", "RedButtonProvider_IDTECH.cpp:" },
        { "Sonar", "Unknown Red Button Provider: Sonar" },     { "", "Unknown Red Button Provider: \n" },
        { "TARVEX ", "RedButtonProvider_Tarvex.cpp:" },        { "\tidtech", "RedButtonProvider_IDTECH.cpp:" },
        { " IdTech\r\n", "RedButtonProvider_IDTECH.cpp:" },    { "Pressmon", "Unknown Red Button Provider: Pressmon" },
        { "ID TECH", "Unknown Red Button Provider: ID TECH" },
    };
    // All names run through one service, so each case also shows that it can boot again after a
    // shutdown, even when no provider could be started.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseProvider(c.name, m_empty.Str());
        const size_t start = m_log.Text().size();
        Boot();
        const std::string logged = LoggedSince(start);
        EXPECT_THAT(logged, HasSubstr(c.logged));
        EXPECT_THAT(logged, HasSubstr("**** Boot complete."));
        // A known name gets as far as loading its library and fails there with an error. An
        // unknown name is only logged as unknown. Both boots are still answered and completed.
        if (std::string(c.logged).find("Unknown") == std::string::npos) {
            EXPECT_THAT(logged, HasSubstr(" | Error | "));
            EXPECT_THAT(logged, HasSubstr("Error loading red button library"));
        }
        // Idle: no provider counts presses.
        ButtonMessage(1, 0);
        ButtonMessage(0, 0);
        m_service.Pass();
        EXPECT_EQ(Events(m_toAdmin) + Events(m_toRetail), 0);
        Shutdown();
    }
}

TEST_F(RedButtonServiceTest, AnIncompleteLibraryIsUnloaded)
{
    const std::string path = (ButtonLibFolder("incomplete") + "ValkoButtonLib.so");
    UseProvider("TARVEX", ButtonLibFolder("incomplete"));
    const size_t start = m_log.Text().size();
    Boot();
    EXPECT_THAT(LoggedSince(start), HasSubstr("Error loading red button library"));
    // This build lacks CheckPressmon, so the file is found but one entry is missing. The log line
    // is the same as for an absent file; only this check shows that the half-usable library was
    // let go.
    EXPECT_FALSE(IsLibraryLoaded(path));
    Shutdown();
}

// The serial library is initialised once per process; presses between two passes make one event for each module.
TEST_F(RedButtonServiceTest, TheSerialLibraryIsInitialisedOnceAndPressesBecomeOneEventPerPass)
{
    UseProvider("TARVEX", ButtonLibFolder("complete"));
    std::string path = (ButtonLibFolder("complete") + "ValkoButtonLib.so");
    // The test's own handle keeps the library and its counters in the process across the boots and
    // shutdowns below, and lets FakeButtonLibEntry find it before the first boot.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library);
    auto setResult = FakeButtonLibEntry<void (*)(bool)>("FakeButtonLib_SetResult");
    auto calls = FakeButtonLibEntry<int (*)()>("FakeButtonLib_InitializeCalls");
    ASSERT_TRUE(setResult && calls);

    setResult(false);
    // Reading the messages also takes them, so this call drops what was logged so far and the next
    // read holds the boot's lines alone.
    m_log.Messages();
    Boot();
    EXPECT_THAT(m_log.Messages(), Contains("Debug | InitializeLib Failed"));
    ButtonMessage(0, 0);
    m_service.Pass();
    EXPECT_EQ(Events(m_toAdmin), 0) << "idle after a failed start: the provider hears the press, nobody posts it";
    Shutdown();

    setResult(true);
    Boot();
    EXPECT_THAT(m_log.Messages(), Contains("Debug | InitializeLib Completed"));
    // The failed start was call one and this one is call two: a failure is not remembered as done,
    // so the next boot tries again.
    EXPECT_EQ(calls(), 2);
    EXPECT_EQ(FakeButtonLibEntry<uintptr_t (*)()>("FakeButtonLib_Window")(), GetRedButtonWindow());
    EXPECT_EQ(FakeButtonLibEntry<int32_t (*)()>("FakeButtonLib_Message")(), 0x8004);
    // The fake starts this flag as true, so false proves that the service's call wrote it.
    EXPECT_FALSE(FakeButtonLibEntry<bool (*)()>("FakeButtonLib_Continuous")());

    // The press sent after the failed start may already be in this count, so the difference is
    // checked. No release has been sent yet, so that count can be compared directly.
    const int pressedBefore = m_reports.Count("Pressed");
    for (int press = 0; press < 3; ++press) {
        ButtonMessage(0, 0);
        ButtonMessage(0, 1);
    }
    m_service.Pass();
    EXPECT_EQ(Events(m_toAdmin), 1);
    EXPECT_EQ(Events(m_toRetail), 1);
    m_service.Pass();
    EXPECT_EQ(Events(m_toAdmin) + Events(m_toRetail), 0) << "no change, no event";
    EXPECT_EQ(m_reports.Count("Pressed") - pressedBefore, 3);
    EXPECT_EQ(m_reports.Count("Released"), 3);
    Shutdown();

    Boot();
    EXPECT_THAT(m_log.Messages(), Contains("Debug | InitializeLib already done"));
    // Still 2 after the third boot: the success is remembered beyond the provider that achieved
    // it.
    EXPECT_EQ(calls(), 2);
    ButtonMessage(0, 0);
    m_service.Pass();
    EXPECT_EQ(Events(m_toAdmin), 1) << "the new provider counts from 0 again";
    EXPECT_EQ(Events(m_toRetail), 1);
    Shutdown();
    dlclose(library);
}

TEST_F(RedButtonServiceTest, OnlyUnknownStallDevicePacketsAreWarnedAbout)
{
    UseProvider("Sonar", m_empty.Str());
    m_log.Messages();
    for (const char* resource : { "/stall/online", "/stall/local", "/reload/config" }) {
        Control("POST", resource);
    }
    Control("GET", "/redbutton");
    // One pass takes all four waiting packets. The exact comparison below also shows that the
    // three known ones leave no line in the log.
    m_service.Pass();
    EXPECT_EQ(m_log.Messages(), std::vector<std::string> { "Warning | Unexpected packet type: GET: /redbutton" });
}

// The window hands a message to the provider while the service thread shuts the provider down: the provider is
// deleted only after the call has returned.
TEST_F(RedButtonServiceTest, AProviderIsNotDeletedWhileItHandlesAMessage)
{
    UseProvider("TARVEX", ButtonLibFolder("complete"));
    // The real thread is needed here: the shutdown has to be attempted while this thread is still
    // inside the provider's call.
    ASSERT_TRUE(m_service.Start());
    Control("POST", "/boot");
    ASSERT_TRUE(AwaitAnswer("/boot", false));

    // Starts as true, so the test also fails if the press never reaches the callback or the
    // callback gives up early.
    bool deletedDuringCall = true;
    // Runs on the main thread, inside ButtonMessage below. A correct service lets the inner wait
    // run out after 800 ms, so this test takes at least that long.
    m_reports.onPressed = [&] {
        Control("POST", "/shutdown");
        ASSERT_TRUE(WaitFor([&] { return m_log.Has("**** Shutdown started."); }));
        // The next pass disposes of the provider; it must wait for this call.
        deletedDuringCall =
            WaitFor([&] { return m_log.Has("**** Shutdown complete."); }, std::chrono::milliseconds(800));
    };
    ButtonMessage(0, 0);
    EXPECT_FALSE(deletedDuringCall);
    EXPECT_TRUE(AwaitAnswer("/shutdown", false));
    EXPECT_TRUE(m_service.Stop());
}

// The USB-HID library reports a real flow of reports from the fake device to the running service.
TEST_F(RedButtonServiceTest, PressesOfTheUsbButtonReachBothModules)
{
    // Takes the library from the build's stall folder, not from the fakes used by the serial
    // tests.
    UseProvider("IDTECH", testing_support::BuildFolder() + "/stall/");
    ASSERT_TRUE(PlugInFakeHidDevice(m_hid.Path().string(), "button", 0x0ACD, 0x3210));
    ASSERT_TRUE(m_service.Start());
    m_log.Messages();
    Control("POST", "/boot");
    ASSERT_TRUE(AwaitAnswer("/boot", false));

    for (const std::vector<uint8_t>& report : { kPressed, kReleased, kPressed, kReleased }) {
        ASSERT_TRUE(QueueFakeHidReport(m_hid.Path().string(), "button", report));
    }
    int adminEvents = 0;
    int retailEvents = 0;
    // Counting empties the queues, so the totals have to be added up over many rounds of waiting.
    const auto takeEvents = [&] {
        PumpWindowMessages();
        adminEvents += Events(m_toAdmin);
        retailEvents += Events(m_toRetail);
    };
    // Waits for both presses and both releases but for just one event per module, since two
    // presses may fall between the same two passes.
    ASSERT_TRUE(WaitFor([&] {
        takeEvents();
        return m_reports.Count("Pressed") == 2 && m_reports.Count("Released") == 2 && adminEvents >= 1 &&
               retailEvents >= 1;
    }));
    // Taken once into a variable, because a second read would find these lines gone.
    const std::vector<std::string> messages = m_log.Messages();
    EXPECT_THAT(messages, Contains("Debug | InitializeLib Completed"));
    EXPECT_THAT(messages, Contains("Trace | Detected"));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Trace | Pushed"), 2);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Trace | Released"), 2);

    Control("POST", "/shutdown");
    EXPECT_TRUE(AwaitAnswer("/shutdown", false));
    EXPECT_TRUE(m_service.Stop());
    // The last count comes after the stop, when no pass can post between reading one queue and the
    // other. Only then can the two totals be compared.
    takeEvents();
    // Two presses: one event per pass that saw the count change.
    EXPECT_EQ(adminEvents, retailEvents);
    EXPECT_LE(adminEvents, 2);
}

}  // namespace
