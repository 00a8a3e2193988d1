// The retail UI mode inside a UI manager on a window without a device, with the stall's own packages and
// experiences that record what the mode asks of them.

#include "stall/ui/modes/RetailUIMode.h"

#include "data/marketing/DayPart.h"
#include "data/marketing/MarketingRecords.h"
#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/PaymentPrompt.h"
#include "data/volm4/Receipt.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/BaseExperienceDriver.h"
#include "stall/ui/packages/CustomerProfilePackage.h"
#include "stall/ui/packages/MarketingPackage.h"
#include "utilities/ByteBuffer.h"
#include "utilities/Event.h"
#include "utilities/configuration/Configuration.h"

#include "stall/ui/SentPackets.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "lumenkraft/support/TestImages.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "support/BuildPaths.h"

namespace retailui_mode_test {

namespace {

using testing_support::LogCapture;
using Slot = CAppBusPacket::PayloadIndex;

// What the experiences were asked, in order, from any thread; outlives them.
class CallLog {
public:
    // Takes the lock because calls can arrive on the loader thread while the test thread reads the
    // log. Calls are kept in arrival order, duplicates included, since the tests compare whole
    // sequences.
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back(call);
    }
    // Hands over the calls and leaves the log empty in one step under the lock, so a call made
    // meanwhile lands either in this list or in the next one and is not lost between them.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::exchange(m_calls, {});
    }
    // Counts exact matches and leaves the log as it is. It must be read before a Take, which would
    // empty the log and bring the count back to 0.
    int Count(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), call));
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// An experience that records its calls as "name Operation" and answers CanSwitchExperience as told.
class RecordingDriver : public CBaseExperienceDriver {
public:
    explicit RecordingDriver(std::shared_ptr<CallLog> log)
        : m_log(std::move(log))
    {}

    // What CanSwitchExperience answers. Tests change it between frames through m_drivers to hold a
    // proposed experience back or let it in.
    bool canSwitch = true;

    void OnReceipt(std::unique_ptr<CReceipt> receipt) override { Record("OnReceipt", receipt != nullptr); }
    void OnReceiptTotaled() override { Record("OnReceiptTotaled"); }
    void OnPaymentPrompt(std::unique_ptr<CPaymentPrompt> prompt) override
    {
        Record("OnPaymentPrompt", prompt != nullptr);
    }
    void OnPaymentEvent(std::unique_ptr<PaymentEventRecord> event) override
    {
        Record("OnPaymentEvent", event != nullptr);
    }
    void OnTipEvent(std::unique_ptr<PaymentEventRecord> event) override { Record("OnTipEvent", event != nullptr); }
    void OnPaymentShow() override { Record("OnPaymentShow"); }
    void OnPaymentHide() override { Record("OnPaymentHide"); }
    // A null daypart is recorded as "-", so a missing payload shows up as a wrong entry in the
    // expected list instead of crashing the driver.
    void OnDaypart(const CDaypart* daypart) override { Record("OnDaypart " + (daypart ? daypart->name : "-")); }
    void OnLoyaltyData(const CMarketingDataHandle* handle) override { Record("OnLoyaltyData", handle != nullptr); }
    void OnSuggestiveSell(std::unique_ptr<CExperiencePlaylistItemSet> set) override
    {
        Record("OnSuggestiveSell", set != nullptr);
    }
    void OnCustomerCheckIn(std::unique_ptr<CCustomerInfo> customer) override
    {
        Record("OnCustomerCheckIn", customer != nullptr);
    }
    void OnCustomerGoodbye(std::unique_ptr<CCustomerInfo> customer) override
    {
        Record("OnCustomerGoodbye", customer != nullptr);
    }
    void OnCustomerNone(std::unique_ptr<CCustomerInfo> customer) override
    {
        Record("OnCustomerNone", customer != nullptr);
    }
    void OnCustomerComplete(std::unique_ptr<CCustomerInfo> customer) override
    {
        Record("OnCustomerComplete", customer != nullptr);
    }
    void OnCustomerProfileImage(std::string imageName) override { Record("OnCustomerProfileImage " + imageName); }
    void OnCustomerProfileImageCleared() override { Record("OnCustomerProfileImageCleared"); }
    void OnMobileCode(int32_t code, bool fromApp) override
    {
        Record("OnMobileCode " + std::to_string(code) + (fromApp ? " app" : " stall"));
    }
    // Records nothing, so a discarded event leaves no trace in the expected lists. The packet and
    // its payloads are freed when the parameter goes out of scope.
    void DiscardEvent(std::unique_ptr<CAppBusPacket>) override {}
    void OnBffConnection() override { Record("OnBffConnection"); }
    void OnTicketAssignFailure() override { Record("OnTicketAssignFailure"); }
    void ResetOverlays() override { Record("ResetOverlays"); }
    void Configure(const StandardMarketingRecord* record) override
    {
        // A legacy start passes no standard record and is recorded as "Configure -"; a standard
        // start carries its campaign name, as in "DriveThru Configure Spring".
        Record("Configure " + (record ? record->CampaignName : "-"));
    }
    void Activate() override { Record("Activate"); }
    void ReshowCurrentScreen() override { Record("ReshowCurrentScreen"); }
    void OnUIModeDeactivated() override { Record("OnUIModeDeactivated"); }
    void Stop() override { Record("Stop"); }
    void Teardown() override { Record("Teardown"); }
    void Update() override { Record("Update"); }
    bool CanSwitchExperience() override
    {
        Record("CanSwitchExperience");
        return canSwitch;
    }
    // Left out of the log, as ShowScreen below is, so the expected lists say nothing about state
    // changes or screens shown by name.
    void OnStateChanged() override {}
    void OnStarting() override { Record("OnStarting"); }
    void OnTimersReset() override { Record("OnTimersReset"); }
    void RestartIdleTimer() override { Record("RestartIdleTimer"); }
    void OnMarketingUpdated() override { Record("OnMarketingUpdated"); }
    void ShowScreen(const std::string&) override {}

private:
    // The experience's name comes first, because both drivers write to one log and the tests check
    // the order across them, such as "5.6 Stop" before "DriveThru Configure Kept".
    void Record(const std::string& call) { m_log->Add(GetName() + " " + call); }
    // Adds whether a payload came along: "+" for a pointer that was set, "-" for null. A goodbye
    // packet without a customer therefore reads "5.6 OnCustomerGoodbye -".
    void Record(const std::string& call, bool withPayload) { Record(call + (withPayload ? " +" : " -")); }

    std::shared_ptr<CallLog> m_log;
};

// Lets a test hold an experience package's load until it releases it.
struct LoadGate {
    // Set when Load begins. A test that waits for it knows that the loader thread is inside the
    // package, so what it checks next does not race with the start of the load.
    CEvent entered;
    // Load waits for this. It is set in SetUp, so loads pass by default; a test that wants to hold
    // one resets it before it delivers the proposal.
    CEvent release;
    // Set by the package's destructor, which lets a test see when the loader has let go of a
    // package that the package manager does not hold.
    CEvent destroyed;
};

// An experience package with nothing to read; with a gate its Load waits until the test releases it.
class GatedPackage : public CLKPackage {
public:
    // Without a gate, Load returns at once and destruction signals nothing; the "5.6" package is
    // made that way.
    explicit GatedPackage(std::shared_ptr<LoadGate> gate = nullptr)
        : m_gate(std::move(gate))
    {}
    ~GatedPackage() override
    {
        if (m_gate) {
            m_gate->destroyed.Set(1);
        }
    }
    void Load() override
    {
        if (m_gate) {
            // Signals before waiting; the other way round, a test waiting for entered before it
            // sets release would be stuck until its wait gave up. The wait for release is bounded
            // too, so a forgotten release cannot hold the loader thread for good.
            m_gate->entered.Set(1);
            m_gate->release.Wait(60000);
        }
    }

private:
    // Shared with the fixture, because a held package can outlive the mode and the manager and
    // still uses these events in Load and in its destructor.
    std::shared_ptr<LoadGate> m_gate;
};

// A packet from the retail module as the UI manager takes it, the mode's hop after the manager's.
std::unique_ptr<CAppBusPacket> ModePacket(const std::string& verb, const std::string& resource)
{
    // MakePacket leaves the receiver to the caller. Packets meant for the manager itself, such as
    // "/ui/mode" and "/reload/config", are addressed to "UI Mgr" without the second hop.
    std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
    packet->SetTo("UI Mgr|Retail");
    return packet;
}

// Proposes an experience with a standard record in the first slot. The daypart is fixed as
// "Lunch", which tells a standard start from a legacy one when a test reads the daypart name back.
// The default media folder does not exist, so it serves just to check which folder was taken over.
std::unique_ptr<CAppBusPacket> StandardPacket(const std::string& experience, const std::string& campaign,
                                              const std::string& mediaFolder = "/nonexistent/media")
{
    auto record = std::make_unique<StandardMarketingRecord>();
    record->ExperienceName = experience;
    record->CampaignName = campaign;
    record->DaypartName = "Lunch";
    record->MediaPath = mediaFolder;
    std::unique_ptr<CAppBusPacket> packet = ModePacket("POST", "/marketing/data");
    packet->SetPayload(Slot::First, std::move(record));
    return packet;
}

// Proposes an experience the legacy way, with four payloads whose slots matter: the daypart, the
// media folder, the campaign name and the marketing data handle. The folder differs from the
// standard one, so GetMediaFolder tells which proposal is in force.
std::unique_ptr<CAppBusPacket> DaypartPacket(const std::string& experience, const std::string& daypartName)
{
    auto daypart = std::make_unique<CDaypart>();
    daypart->experience = experience;
    daypart->name = daypartName;
    std::unique_ptr<CAppBusPacket> packet = ModePacket("POST", "/marketing/daypart");
    packet->SetPayload(Slot::First, std::move(daypart));
    packet->SetPayload(Slot::Second, std::make_unique<std::string>("/nonexistent/legacy"));
    packet->SetPayload(Slot::Third, std::make_unique<std::string>("Legacy campaign"));
    packet->SetPayload(Slot::Fourth, std::make_unique<CMarketingDataHandle>());
    return packet;
}

// The customer's picture as the retail module passes it on: the bytes it received, a JPEG or not.
std::unique_ptr<CAppBusPacket> ProfilePicturePacket(const std::string& data)
{
    // Sized to the data exactly, so the decoder sees the given bytes and no padding. For "no
    // picture" that is ten bytes that are not a JPEG.
    auto buffer = std::make_unique<CByteBuffer>(data.size());
    buffer->Write(0, data.data(), data.size());
    std::unique_ptr<CAppBusPacket> packet = ModePacket("CUSTOMER", "/profileImage");
    packet->SetPayload(Slot::First, std::move(buffer));
    return packet;
}

// A stall UI whose "Retail" mode is the real one with two recording experiences; the other modes only do what
// the base does. The "DriveThru" package's load can be held through the gate.
class RetailUIModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        // The number the tests expect back as the copy variable "StallNumber": "17" on its own,
        // and "Hello 17" once it is put into a copy text.
        g_pConfiguration->SetInt("Setup", "StallNumber", 17, "Test");
        // Loads pass the gate unless a test holds it.
        m_gate->release.Set(1);
        m_window = std::make_unique<CLKWnd>(std::make_unique<testing_support::RecordingCompositor>());
        // The two directions of the bus: Deliver pushes into m_toUI and a frame takes it from
        // there; what the UI sends collects in m_fromUI until TakeSent reads it.
        m_manager.SetInQueue(&m_toUI);
        m_manager.SetOutQueue(&m_fromUI);
        m_manager.SetModeFactory([this](const std::string& name) -> std::unique_ptr<CBaseUIMode> {
            // A mode such as "Admin" becomes a plain base mode here, so switching to it takes
            // "Retail" out of use without bringing in behaviour of its own.
            if (name != "Retail") {
                return std::make_unique<CBaseUIMode>();
            }
            // Read when the mode is made, not when the factory is set. A derived fixture fills it
            // in its constructor, which runs before SetUp.
            if (m_experiences) {
                return std::make_unique<CRetailUIMode>((testing_support::BuildFolder() + "/stall/"), m_experiences);
            }
            return std::make_unique<CRetailUIMode>((testing_support::BuildFolder() + "/stall/"), [this] {
                std::vector<CRetailUIMode::Experience> experiences;
                for (const char* experience : { "5.6", "DriveThru" }) {
                    auto driver = std::make_unique<RecordingDriver>(m_calls);
                    // The raw pointer is taken before the driver is moved into the list. The mode
                    // owns the driver from then on, so the entry is valid only as long as the mode
                    // keeps it.
                    m_drivers[experience] = driver.get();
                    // Comparing with a std::string compares the text; two plain character pointers
                    // would be compared by address. Just "DriveThru" gets the gate, so a closed
                    // gate does not hold up a "5.6" load.
                    experiences.push_back(
                        { experience, std::move(driver),
                          std::make_unique<GatedPackage>(experience == std::string("DriveThru") ? m_gate : nullptr) });
                }
                return experiences;
            });
        });
        m_manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        // The global points at a member of this fixture, so TearDown has to clear it before the
        // fixture goes away.
        g_pUIManager = &m_manager;
        m_manager.SetHost(m_window.get());
        m_mode = dynamic_cast<CRetailUIMode*>(m_manager.FindMode("Retail"));
        ASSERT_NE(m_mode, nullptr);
        // Drops whatever the drivers recorded while the stall UI was being set up, so each test
        // starts from an empty log.
        m_calls->Take();
    }

    void TearDown() override
    {
        // A held load is let go so that no test leaves a thread waiting.
        m_gate->release.Set(1);
        g_pUIManager = nullptr;
        // A test that shuts the manager down itself sets m_shutDown, which keeps the manager from
        // being shut down a second time here. The configuration goes last, after the UI that was
        // set up on it.
        if (!m_shutDown) {
            m_manager.Shutdown();
        }
        DeleteConfiguration();
    }

    // Queues the packet for the UI and runs one frame.
    void Deliver(std::unique_ptr<CAppBusPacket> packet)
    {
        // The assertion leaves this helper only, not the test that called it, so after a failed
        // push the test goes on without the frame. Tests that count frames must include the one
        // run here: Deliver followed by three calls of Frame makes four.
        ASSERT_TRUE(m_toUI.Push(packet));
        m_manager.Update(0.016f);
    }

    void Frame() { m_manager.Update(0.016f); }

    void SwitchTo(const std::string& mode)
    {
        // The request goes to the manager, with the mode's name as a string in the first slot. The
        // switch has been carried through the one frame that Deliver runs.
        std::unique_ptr<CAppBusPacket> packet = MakePacket("PUT", "/ui/mode");
        packet->SetTo("UI Mgr");
        packet->SetPayload(Slot::First, std::make_unique<std::string>(mode));
        Deliver(std::move(packet));
    }

    // Runs frames until the customer's picture has been decoded and taken (or the wait gives up); afterFrame
    // runs after each.
    void FramesUntilPictureTaken(const std::function<void()>& afterFrame = {})
    {
        // The limit is twice the 60 seconds for which DecodeGate can hold a decode, so a held
        // picture still gets its chance before this gives up. With no picture pending no frame
        // runs at all.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (m_mode->IsProfileImagePending() && std::chrono::steady_clock::now() < deadline) {
            Frame();
            if (afterFrame) {
                afterFrame();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(m_mode->IsProfileImagePending());
    }

    // Runs frames until the loader has ended and the experience runs (or the wait gives up).
    void FramesUntilRunning()
    {
        // Runs no frame when an experience is already running. To wait for a switch from one
        // experience to the next, a test must first run the frame that starts it, or this returns
        // at once with the old experience still in place.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_mode->GetLoaderState() != CRetailUIMode::Running && std::chrono::steady_clock::now() < deadline) {
            Frame();
            // The sleep gives the loader thread time to work and keeps the loop from spinning. How
            // many frames a wait takes therefore varies from run to run.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(m_mode->GetLoaderState(), CRetailUIMode::Running);
    }

    // The calls without the per-frame ones.
    std::vector<std::string> TakeCalls()
    {
        // Per-frame calls are dropped because their number depends on how long a wait took. The
        // log is emptied of them as well, so Count must be asked for "Update" or
        // "CanSwitchExperience" before this is called.
        std::vector<std::string> calls = m_calls->Take();
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& call) {
                                       return call.ends_with(" Update") || call.ends_with(" CanSwitchExperience");
                                   }),
                    calls.end());
        return calls;
    }

    std::vector<std::string> TakeSent() { return TakeSentPackets(m_fromUI); }

    // The first experience of a test, "5.6" from a standard record, started.
    void Start56()
    {
        // The mode is made current first, so the proposal can start as soon as it arrives. Both
        // logs are drained at the end, and a test sees only what happens after the start.
        SwitchTo("Retail");
        Deliver(StandardPacket("5.6", "First"));
        FramesUntilRunning();
        TakeCalls();
        TakeSent();
    }

    // Declared first and so destroyed last, after the manager and the window, whose closing lines
    // it can still take.
    LogCapture m_log;
    std::shared_ptr<CallLog> m_calls = std::make_shared<CallLog>();
    std::shared_ptr<LoadGate> m_gate = std::make_shared<LoadGate>();
    // Not owned. Filled while the mode is made, and left empty when m_experiences supplies the
    // drivers instead.
    std::map<std::string, RecordingDriver*> m_drivers;
    CAppBusQueue m_toUI;
    CAppBusQueue m_fromUI;
    std::unique_ptr<CLKWnd> m_window;
    // Declared after the queues and the window that it is given pointers to. Members are destroyed
    // in reverse order, so the manager goes before them.
    CUIManager m_manager;
    CRetailUIMode* m_mode = nullptr;
    bool m_shutDown = false;
    // The experiences the mode registers; the recording ones when unset.
    CRetailUIMode::ExperienceFactory m_experiences;
};

TEST_F(RetailUIModeTest, RegistersBothExperiencesAndStartsTheProposedOneBehindTheLoadingScreen)
{
    EXPECT_NE(m_mode->FindDriver("5.6"), nullptr);
    EXPECT_NE(m_mode->FindDriver("DriveThru"), nullptr);
    EXPECT_EQ(m_mode->FindDriver("5.6")->GetUIMode(), m_mode);
    EXPECT_EQ(m_mode->GetLoaderState(), CRetailUIMode::NoExperience);
    SwitchTo("Retail");
    TakeCalls();

    // Held on the loader thread: the loading screen shows and its dots run while the window keeps rendering.
    m_gate->release.Reset();
    // The gate was closed before this delivery, because the loader can reach Load as soon as the
    // proposal is taken.
    Deliver(StandardPacket("DriveThru", "Spring"));
    ASSERT_TRUE(m_gate->entered.Wait(20000));
    EXPECT_EQ(m_mode->GetLoaderState(), CRetailUIMode::Loading);
    EXPECT_TRUE(m_mode->IsLoadingScreenShown());
    CLKBaseItem* dots = m_manager.FindItem("MainId.base.ExperienceLoading.animation.dots");
    ASSERT_NE(dots, nullptr);
    // The pictures the dots take, each change once, over two seconds of 50 ms frames.
    std::vector<std::string> frames;
    std::string shown;
    // Forty frames of 0.05 s make the two seconds, and the loop ends early at the fifth change. As
    // shown starts out empty, a blank picture before the first dot is not counted, while the blank
    // between three dots and one dot is.
    for (int frame = 0; frame < 40 && frames.size() < 5; ++frame) {
        m_manager.Update(0.05f);
        CTString source;
        dots->GetProperty("image-src", source);
        if (source.c_str() != shown) {
            shown = source.c_str();
            frames.push_back(shown);
        }
    }
    EXPECT_EQ(frames, (std::vector<std::string> { "Images/payment_mode_processing_1_dots.png",
                                                  "Images/payment_mode_processing_2_dots.png",
                                                  "Images/payment_mode_processing_3_dots.png", "",
                                                  "Images/payment_mode_processing_1_dots.png" }));
    // The driver has heard nothing while its package loads: configuring and starting it wait until
    // the load is over.
    EXPECT_TRUE(TakeCalls().empty());
    // The word to the retail module goes out while the load is still held, so it does not wait for
    // the experience to run.
    EXPECT_EQ(TakeSent(),
              std::vector<std::string> { "POST /marketing/updated - ; ModuleMgr|RetailModule|RetailMktgDriver ;  ; " });

    m_gate->release.Set(1);
    FramesUntilRunning();
    EXPECT_FALSE(m_mode->IsLoadingScreenShown());
    // A timer id of -1 means that no timer runs. The dots' timer has to end together with the
    // loading screen it animates.
    EXPECT_EQ(m_mode->GetLoadingTimerId(), -1);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string> { "DriveThru Configure Spring", "DriveThru OnStarting",
                                                       "DriveThru OnTimersReset", "DriveThru Activate" }));
    EXPECT_EQ(m_mode->GetExperienceDriver(), m_mode->FindDriver("DriveThru"));
    EXPECT_TRUE(m_log.Has("Activated experience (DriveThru)"));
    EXPECT_TRUE(m_log.Has("New experience proposed with standard marketing (DriveThru)"));
    const std::vector<CTString> stack = GetPackageManager().GetStack();
    // Guards the index below: with fewer than two entries, size() - 2 would wrap round to a huge
    // unsigned number. The order matters as well, with the campaign's package stacked above the
    // experience's own.
    ASSERT_GE(stack.size(), 2u);
    EXPECT_EQ(stack[stack.size() - 2], "Experience");
    EXPECT_EQ(stack.back(), "ExperienceMktg");
    EXPECT_EQ(GetPackageManager().GetPackage("ExperienceMktg")->GetRootFolder(), "/nonexistent/media");

    // Once running, every frame steps the experience.
    Frame();
    // The log was emptied by TakeCalls above, so this counts the single frame just run.
    EXPECT_EQ(m_calls->Count("DriveThru Update"), 1);
}

TEST_F(RetailUIModeTest, ALegacyProposalWinsTheFirstFrameAndTheStandardOneFollowsWhenTheExperienceAllowsIt)
{
    // Both arrive before the mode is current; only the later standard record of two is kept.
    Deliver(StandardPacket("DriveThru", "Replaced"));
    // Sent between the two standard records to show that the order of arrival does not decide: the
    // legacy proposal starts first, although a standard one came before it.
    Deliver(DaypartPacket("5.6", "Breakfast"));
    Deliver(StandardPacket("DriveThru", "Kept"));
    EXPECT_EQ(m_mode->GetLoaderState(), CRetailUIMode::NoExperience);

    SwitchTo("Retail");
    FramesUntilRunning();
    // A legacy start hands over the daypart, the loyalty data and the marketing update before
    // Configure, which then gets no record. A standard start has Configure as its first call.
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string> { "5.6 OnDaypart Breakfast", "5.6 OnLoyaltyData +", "5.6 OnMarketingUpdated",
                                          "5.6 Configure -", "5.6 OnStarting", "5.6 OnTimersReset", "5.6 Activate" }));
    EXPECT_TRUE(m_log.Has("New experience proposed with new legacy marketing (5.6)"));
    EXPECT_EQ(m_mode->GetMediaFolder(), "/nonexistent/legacy");
    EXPECT_NE(m_mode->GetMarketingDataHandle(), nullptr);
    EXPECT_EQ(m_mode->GetDaypartName(), "Breakfast");

    // The standard record waited; now it switches: the old experience stops before the new one loads.
    FramesUntilRunning();
    // This frame starts the switch. The wait before it returned at once, because 5.6 was already
    // running, and the wait after it covers the load of DriveThru.
    Frame();
    FramesUntilRunning();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string> { "5.6 Stop", "DriveThru Configure Kept", "DriveThru OnStarting",
                                                       "DriveThru OnTimersReset", "DriveThru Activate" }));
    // The handle came with the legacy proposal and must not outlive it; the daypart name and the
    // media folder are replaced by those of the standard record.
    EXPECT_EQ(m_mode->GetMarketingDataHandle(), nullptr);
    EXPECT_EQ(m_mode->GetDaypartName(), "Lunch");
    EXPECT_EQ(m_mode->GetMediaFolder(), "/nonexistent/media");
}

TEST_F(RetailUIModeTest, AProposalWaitsWhileTheExperienceForbidsASwitchAndTheExperienceKeepsRunning)
{
    Start56();
    m_drivers["5.6"]->canSwitch = false;
    Deliver(DaypartPacket("DriveThru", "Dinner"));
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
    }
    // Four is the frame run by Deliver plus the three in the loop. The experience is asked once
    // per frame while a proposal waits, and is still stepped in the same frames.
    EXPECT_EQ(m_calls->Count("5.6 Update"), 4);
    EXPECT_EQ(m_calls->Count("5.6 CanSwitchExperience"), 4);
    EXPECT_EQ(m_mode->GetExperienceDriver(), m_mode->FindDriver("5.6"));
    EXPECT_TRUE(TakeCalls().empty());

    m_drivers["5.6"]->canSwitch = true;
    // One frame is enough once the switch is allowed: the old driver is let go at once, and in the
    // time until the new one runs the mode has no driver.
    Frame();
    EXPECT_EQ(m_mode->GetLoaderState(), CRetailUIMode::Loading);
    EXPECT_EQ(m_mode->GetExperienceDriver(), nullptr);
    EXPECT_TRUE(m_log.Has("New experience proposed with legacy marketing (DriveThru)"));
    FramesUntilRunning();
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string> { "5.6 Stop", "DriveThru OnDaypart Dinner", "DriveThru OnLoyaltyData +",
                                          "DriveThru OnMarketingUpdated", "DriveThru Configure -",
                                          "DriveThru OnStarting", "DriveThru OnTimersReset", "DriveThru Activate" }));
    // The standard campaign's media package was unloaded and is gone; the legacy load made a new one.
    EXPECT_EQ(GetPackageManager().GetPackage("ExperienceMktg")->GetRootFolder(), "/nonexistent/legacy");
}

TEST_F(RetailUIModeTest, AnExperienceNobodyRegisteredStartsNoLoaderAndTheModeStaysWithoutOne)
{
    SwitchTo("Retail");
    // "Kiosk" is neither of the two registered names. The extra frame after it shows that the
    // proposal is not started a frame later either.
    Deliver(StandardPacket("Kiosk", "Odd"));
    Frame();
    EXPECT_EQ(m_mode->GetLoaderState(), CRetailUIMode::NoExperience);
    EXPECT_EQ(m_mode->GetExperienceDriver(), nullptr);
    EXPECT_FALSE(m_mode->IsLoadingScreenShown());
    EXPECT_EQ(m_mode->GetLoadingTimerId(), -1);
    EXPECT_TRUE(m_log.Has("No experience registered as (Kiosk); none is started"));
    EXPECT_FALSE(GetPackageManager().IsPackageLoaded("Experience"));
    EXPECT_TRUE(TakeCalls().empty());

    // A later good proposal still starts.
    Deliver(StandardPacket("5.6", "Good"));
    FramesUntilRunning();
}

TEST_F(RetailUIModeTest, EachPacketReachesTheRunningExperienceAsTheTableSaysAndNothingWithoutOne)
{
    struct Row {
        // A function and not a packet, because delivering a packet consumes it and each row is
        // delivered twice, once without an experience and once with one.
        std::function<std::unique_ptr<CAppBusPacket>()> make;
        std::vector<std::string> calls;
    };
    const auto plain = [](const char* verb, const char* resource) {
        return [=] { return ModePacket(verb, resource); };
    };
    // Builds the payload inside the returned function, so a repeated call gives a new packet with
    // a new payload. The captures are by value, as the returned function outlives this call.
    const auto with = [](const char* verb, const char* resource, auto make) {
        return [=] {
            std::unique_ptr<CAppBusPacket> packet = ModePacket(verb, resource);
            packet->SetPayload(Slot::First, make());
            return packet;
        };
    };
    const auto customer = [] { return std::make_unique<CCustomerInfo>(); };
    const auto payment = [] { return std::make_unique<PaymentEventRecord>(); };
    const std::vector<Row> rows = {
        { plain("POST", "/retail/receipt/totaled"), { "5.6 OnReceiptTotaled" } },
        { with("POST", "/retail/receipt", [] { return std::make_unique<CReceipt>(); }), { "5.6 OnReceipt +" } },
        { plain("SHOW", "/payment"), { "5.6 OnPaymentShow" } },
        { plain("HIDE", "/payment"), { "5.6 OnPaymentHide" } },
        { with("PUT", "/payment/prompt", [] { return std::make_unique<CPaymentPrompt>(); }),
          { "5.6 OnPaymentPrompt +" } },
        { with("POST", "/payment/event", payment), { "5.6 OnPaymentEvent +" } },
        { with("POST", "/event/tip", payment), { "5.6 OnTipEvent +" } },
        { with("CUSTOMER", "/hello", customer), { "5.6 OnCustomerCheckIn +" } },
        { with("CUSTOMER", "/goodbye", customer), { "5.6 OnCustomerGoodbye +" } },
        { with("CUSTOMER", "/none", customer), { "5.6 OnCustomerNone +" } },
        { with("CUSTOMER", "/complete", customer), { "5.6 OnCustomerComplete +" } },
        { with("POST", "/suggestive/sell", [] { return std::make_unique<CExperiencePlaylistItemSet>(); }),
          { "5.6 OnSuggestiveSell +" } },
        { plain("POST", "/bff/connected"), { "5.6 OnBffConnection" } },
        { plain("POST", "/bff/disconnected"), { "5.6 OnBffConnection" } },
        { plain("ASSIGN", "/ticket/failure"), { "5.6 OnTicketAssignFailure" } },
        { plain("POST", "/not/handled"), {} },
    };
    // Before any experience runs the payloads are freed with their packets (the sanitizer build checks it).
    for (const Row& row : rows) {
        // "Retail" has not been made current at this point, yet its packets reach it: the
        // unhandled one is logged and the rest go nowhere.
        Deliver(row.make());
    }
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(m_log.Has("Unhandled packet for POST /not/handled"));

    Start56();
    for (const Row& row : rows) {
        std::unique_ptr<CAppBusPacket> packet = row.make();
        // The trace text is read from the packet before it is moved into Deliver; after the move
        // there would be nothing to read.
        SCOPED_TRACE(packet->GetVerb() + " " + packet->GetResource());
        Deliver(std::move(packet));
        // Compares the whole list, so a second call caused by the same packet fails the row just
        // as a missing one does.
        EXPECT_EQ(TakeCalls(), row.calls);
    }
}

TEST_F(RetailUIModeTest, VisitEventsSetTheRunningExperiencesPendingFlagsOnce)
{
    using Getter = bool (CBaseExperienceDriver::*)() const;
    // Pairs a packet's resource with the flag it must raise. The names do not match throughout:
    // "/event/scan" raises the delivery flag.
    const std::vector<std::pair<const char*, Getter>> events = {
        { "/event/car", &CBaseExperienceDriver::IsCarPending },
        { "/event/redbtn", &CBaseExperienceDriver::IsRedButtonPending },
        { "/event/order", &CBaseExperienceDriver::IsOrderPending },
        { "/event/total", &CBaseExperienceDriver::IsTotalPending },
        { "/event/paid", &CBaseExperienceDriver::IsPaidPending },
        { "/event/scan", &CBaseExperienceDriver::IsDeliveryPending },
        { "/event/cancel", &CBaseExperienceDriver::IsCancelPending },
        { "/event/reset", &CBaseExperienceDriver::IsResetPending },
        { "/event/disconnected", &CBaseExperienceDriver::IsDisconnectedPending },
        { "/event/down", &CBaseExperienceDriver::IsDownPending },
        { "/event/connected", &CBaseExperienceDriver::IsConnectedPending },
        { "/event/eattimeout", &CBaseExperienceDriver::IsEatTimeoutPending },
        { "/event/preordertimeout", &CBaseExperienceDriver::IsPreOrderTimeoutPending },
    };
    // No experience yet: nothing is kept for later.
    for (const auto& [resource, pending] : events) {
        // Sent before any experience runs. If these were kept, the checks for false in the loop
        // below would fail after the start.
        Deliver(ModePacket("POST", resource));
    }
    Start56();
    CBaseExperienceDriver* driver = m_mode->GetExperienceDriver();
    for (const auto& [resource, pending] : events) {
        SCOPED_TRACE(resource);
        // Checked right before the event is sent, which also shows that the events earlier in the
        // list did not raise this flag: "/event/car", for one, must leave the red button's flag
        // alone.
        EXPECT_FALSE((driver->*pending)());
        Deliver(ModePacket("POST", resource));
        // The recording driver's Update does nothing but log, so the flag is still up after the
        // frame in which it was set.
        EXPECT_TRUE((driver->*pending)());
    }
}

TEST_F(RetailUIModeTest, CopyVariablesFollowTheScanAndTheMobileCodeAndTheVisitPhaseIsKept)
{
    const auto scan = [this](const std::string& first) {
        std::unique_ptr<CAppBusPacket> packet = ModePacket("POST", "/event/scan");
        packet->SetPayload(Slot::First, std::make_unique<std::string>(first));
        packet->SetPayload(Slot::Second, std::make_unique<std::string>("Smith"));
        Deliver(std::move(packet));
    };
    // The second payload tells where the code comes from: true for the app, false for the stall,
    // and the wording of the copy variables depends on it.
    const auto mobile = [this](int32_t code, bool fromApp) {
        std::unique_ptr<CAppBusPacket> packet = ModePacket("POST", "/mobilecode");
        packet->SetPayload(Slot::First, std::make_unique<int32_t>(code));
        packet->SetPayload(Slot::Second, std::make_unique<bool>(fromApp));
        Deliver(std::move(packet));
    };
    // The scan and the phase take effect with no experience running; the mobile code waits for one.
    scan("Jo");
    EXPECT_EQ(m_mode->GetCopyVariable("EmployeeFirstName"), "Jo");
    EXPECT_TRUE(m_mode->HasCopyVariable("EmployeeLastName"));
    EXPECT_EQ(m_mode->GetCopyVariable("EmployeeLastName"), "");
    std::unique_ptr<CAppBusPacket> phase = ModePacket("POST", "/visit/phase");
    phase->SetPayload(Slot::First, std::make_unique<int32_t>(3));
    Deliver(std::move(phase));
    EXPECT_EQ(m_mode->GetVisitPhase(), 3);
    mobile(55, true);
    // The code sent a moment ago is dropped and not stored for later: it does not turn up when an
    // experience starts.
    EXPECT_FALSE(m_mode->HasCopyVariable("CheckinMobileCode"));

    Start56();
    // Set from the configured stall number without any packet having supplied it.
    EXPECT_EQ(m_mode->GetCopyVariable("StallNumber"), "17");
    mobile(4321, true);
    EXPECT_EQ(m_mode->GetCopyVariable("CheckinText"), "MOBILE #");
    EXPECT_EQ(m_mode->GetCopyVariable("MobileOrStall"), "mobile");
    EXPECT_EQ(m_mode->GetCopyVariable("CheckinMobileCode"), "4321");
    // The same packet with the flag off replaces the three variables set by the app's code, so
    // nothing of "MOBILE #", "mobile" or "4321" is left.
    mobile(17, false);
    EXPECT_EQ(m_mode->GetCopyVariable("CheckinText"), "STALL #");
    EXPECT_EQ(m_mode->GetCopyVariable("MobileOrStall"), "stall");
    EXPECT_EQ(m_mode->GetCopyVariable("CheckinMobileCode"), "17");
    EXPECT_EQ(TakeCalls(), (std::vector<std::string> { "5.6 OnMobileCode 4321 app", "5.6 OnMobileCode 17 stall" }));

    // An empty first name removes the variable, once; the last name is always set empty.
    scan("");
    EXPECT_FALSE(m_mode->HasCopyVariable("EmployeeFirstName"));
    m_log.Messages();
    scan("");
    for (const std::string& line : m_log.Messages()) {
        EXPECT_EQ(line.find("Did not remove Variable"), std::string::npos) << line;
    }
    // A scan with an experience running does two things: it updates the copy variables and raises
    // the delivery flag, even when the name it carries is empty.
    EXPECT_TRUE(m_mode->GetExperienceDriver()->IsDeliveryPending());
}

TEST_F(RetailUIModeTest, AProfilePictureGoesIntoTheCustomerProfilePackageForTheRunningExperience)
{
    const std::string jpeg = testing_support::MakeJpeg(8, 8, { 10, 200, 10, 255 });
    // Without a running experience the picture is ignored, and the package for it is not even
    // loaded.
    Deliver(ProfilePicturePacket(jpeg));
    CLKPackageManager& packages = GetPackageManager();
    EXPECT_FALSE(packages.IsPackageLoaded("CustomerProfile"));

    Start56();
    // Bytes that do not decode still load the package and clear the old picture, but no image is
    // announced. The customer is then shown without a picture and not with the previous
    // customer's.
    Deliver(ProfilePicturePacket("no picture"));
    ASSERT_TRUE(packages.IsPackageLoaded("CustomerProfile"));
    FramesUntilPictureTaken();
    EXPECT_EQ(TakeCalls(), std::vector<std::string> { "5.6 OnCustomerProfileImageCleared" });
    Deliver(ProfilePicturePacket(jpeg));
    FramesUntilPictureTaken();
    // The old picture is cleared before the new one is announced, for a good picture as for a bad
    // one, so nothing stale stays up during the decode.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string> { "5.6 OnCustomerProfileImageCleared",
                                                       "5.6 OnCustomerProfileImage customer_profile.jpg" }));
    EXPECT_TRUE(packages.GetPackage("CustomerProfile")->HasImage("customer_profile.jpg"));
    const std::vector<CTString> stack = packages.GetStack();
    // Two pictures have gone through the package by now; the second must reuse its place on the
    // stack and not add another.
    EXPECT_EQ(std::count(stack.begin(), stack.end(), CTString("CustomerProfile")), 1);
}

// Holds each profile picture's decode until the test lets it go, and tells when one has begun.
class DecodeGate {
public:
    DecodeGate()
    {
        // The hook is set on the decoder class and not on one decoder, and it holds a pointer to
        // this gate. The destructor takes it out again so that later decodes do not call into a
        // gate that is gone.
        CProfilePictureDecoder::SetBeforeDecodeHook([this] {
            std::unique_lock<std::mutex> hold(m_lock);
            ++m_begun;
            m_changed.notify_all();
            // Waiting gives up the lock, so WaitBegun and Release can get in. The counts make
            // releases add up: one that comes before its decode has begun is not lost, and that
            // decode passes straight through. The limit keeps a failed test from hanging the
            // decoding thread.
            m_changed.wait_for(hold, std::chrono::seconds(60), [this] { return m_released >= m_begun; });
        });
    }
    ~DecodeGate() { CProfilePictureDecoder::SetBeforeDecodeHook({}); }

    // The count is the total since the gate was made, not since the last call: the second picture
    // of a test is waited for with 2.
    bool WaitBegun(int count)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(60), [&] { return m_begun >= count; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_released;
        // Wakes everyone, because the held decode and a caller of WaitBegun may be waiting on the
        // same condition with different tests.
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_begun = 0;
    int m_released = 0;
};

// A customer's picture decodes beside the UI thread: frames go on while it decodes, and the frame that finds it
// decoded shows it. Here the decode waits until the test has seen three frames pass after it began; decoded on
// the UI thread it would hold those frames up until the wait gave up. A picture still decoding when its
// customer leaves is not shown.
TEST_F(RetailUIModeTest, AProfilePictureDecodesWhileTheFramesGoOn)
{
    const std::string jpeg = testing_support::MakeJpeg(8, 8, { 10, 200, 10, 255 });
    Start56();
    DecodeGate gate;
    // Atomic, as the test thread raises it while the watcher reads it.
    std::atomic<int> frames = 0;
    std::atomic<bool> framesWhileDecoding = false;
    // The watching is done on its own thread because the test thread is busy running the frames
    // that are to be counted.
    std::thread watcher([&] {
        if (gate.WaitBegun(1)) {
            // Taken after the decode has begun, so frames that ran before it do not count towards
            // the three.
            const int start = frames;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (frames < start + 3 && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            framesWhileDecoding = frames >= start + 3;
        }
        // Reached on both paths, so a decode that begins after the watcher has given up is let
        // through as well.
        gate.Release();
    });
    Deliver(ProfilePicturePacket(jpeg));
    ++frames;
    FramesUntilPictureTaken([&] { ++frames; });
    // Joined before the result is read and before the locals it uses by reference go out of scope.
    watcher.join();
    EXPECT_TRUE(framesWhileDecoding);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string> { "5.6 OnCustomerProfileImageCleared",
                                                       "5.6 OnCustomerProfileImage customer_profile.jpg" }));

    // The next customer's picture comes after the stale one on the decoding thread: once it is shown, the stale
    // one has been decoded and dropped.
    Deliver(ProfilePicturePacket(testing_support::MakeJpeg(8, 8, { 200, 10, 10, 255 })));
    // Makes sure that the second picture is already being decoded when the goodbye arrives;
    // otherwise the test could pass without a stale decode ever having existed.
    ASSERT_TRUE(gate.WaitBegun(2));
    Deliver(ModePacket("CUSTOMER", "/goodbye"));
    gate.Release();
    Deliver(ProfilePicturePacket(jpeg));
    // May come before the third decode has begun. The gate counts it, so that decode will not
    // wait: begun is 3 and released is 3.
    gate.Release();
    FramesUntilPictureTaken();
    // Two pictures were sent but one image is announced. The goodbye stands between the two
    // clearings, with no image before it.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string> { "5.6 OnCustomerProfileImageCleared", "5.6 OnCustomerGoodbye -",
                                                       "5.6 OnCustomerProfileImageCleared",
                                                       "5.6 OnCustomerProfileImage customer_profile.jpg" }));
    LKImageSlice shown = GetPackageManager().GetPackage("CustomerProfile")->GetImage("customer_profile.jpg", false);
    ASSERT_TRUE(shown.image);
    // Tells which picture was kept: the stale one has about 10 in green, the new one about 200.
    // The limit of 150 leaves room for what JPEG compression changes.
    EXPECT_GT(shown.image->GetPixels()[1], 150);  // green: B, G, R, A
}

TEST_F(RetailUIModeTest, CarhopAndAdminRequestsAreServedOnePerFrameCarhopFirst)
{
    Start56();
    // Asked for in the opposite order to the one in which they are served, so the result shows a
    // fixed precedence and not a queue.
    m_mode->RequestAdmin();
    m_mode->RequestCarhopAssist();
    Frame();
    EXPECT_EQ(TakeSent(),
              std::vector<std::string> { "ACTIVATE /module - ; Module Mgr ; Retail Mode ; CarhopAssistModule" });
    // A request is cleared once it has been served, while the other stays set and waits for the
    // next frame.
    EXPECT_FALSE(m_mode->IsCarhopAssistRequested());
    EXPECT_TRUE(m_mode->IsAdminRequested());
    Frame();
    // Admin takes two packets in one frame: the module is activated first and then asked to show
    // its diagnostics.
    EXPECT_EQ(TakeSent(), (std::vector<std::string> { "ACTIVATE /module - ; Module Mgr ; Retail Mode ; AdminModule",
                                                      "SHOW /admin/diagnostics RQST ; Module Mgr|AdminModule ;  ; " }));
    Frame();
    EXPECT_TRUE(TakeSent().empty());
    // The request frames did not step the experience.
    EXPECT_EQ(m_calls->Count("5.6 Update"), 1);

    m_mode->RequestMobileCode();
    m_mode->SendCustomerCheckout();
    m_mode->ResetTimer();
    // These three are sent by the calls themselves; no frame has run in between.
    EXPECT_EQ(TakeSent(),
              (std::vector<std::string> { "RQST /mobilecode RQST ; Module Mgr|RetailModule ; Retail Mode ; ",
                                          "CHECKOUT /customer RQST ; Module Mgr|RetailModule ; Retail Mode ; ",
                                          "RESET /timer EVENT ; Module Mgr|RetailModule ; Retail Mode ; " }));
}

TEST_F(RetailUIModeTest, ModeSwitchesAndReloadsReachTheExperienceWithoutStoppingIt)
{
    Start56();
    SwitchTo("Admin");
    SwitchTo("Retail");
    std::unique_ptr<CAppBusPacket> reload = MakePacket("POST", "/reload/config");
    // Addressed to the manager and not to the mode, so this checks that the manager passes a
    // reload on to the experience.
    reload->SetTo("UI Mgr");
    Deliver(std::move(reload));
    // Neither Stop nor Activate is in the list: the experience is kept across the switch and shown
    // again where it was, and the reload just resets its timers.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string> { "5.6 OnUIModeDeactivated", "5.6 ReshowCurrentScreen",
                                                       "5.6 OnTimersReset", "5.6 RestartIdleTimer" }));
    EXPECT_EQ(m_mode->GetExperienceDriver(), m_mode->FindDriver("5.6"));
}

// Another mode's layouts must never take the experience's item types (its "Text"): whether they did depended on
// whether the experience had finished loading when the other mode came up.
TEST_F(RetailUIModeTest, TheExperiencesPackagesAreStackedOnlyWhileTheModeIsActiveHoweverLateTheyLoad)
{
    SwitchTo("Retail");
    m_gate->release.Reset();
    Deliver(StandardPacket("DriveThru", "Spring"));
    ASSERT_TRUE(m_gate->entered.Wait(20000));
    // Leaves the mode while the loader is still inside the package, so the load ends with another
    // mode active.
    SwitchTo("Admin");
    m_gate->release.Set(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // No frame runs in this loop: the loader's end is seen through the log, which its own thread
    // writes. Running frames here would not be needed for it to finish.
    while (!m_log.Has("Experience loader (DriveThru) ended") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(m_log.Has("Experience loader (DriveThru) ended"));
    // Gives the part of the stack from "Experience" up to the top, or an empty list when it is not
    // stacked, so one comparison covers both packages and their order.
    const auto stacked = [] {
        const std::vector<CTString> stack = GetPackageManager().GetStack();
        return std::vector<CTString>(std::find(stack.begin(), stack.end(), CTString("Experience")), stack.end());
    };
    EXPECT_EQ(stacked(), std::vector<CTString> {});

    // Coming back stacks the packages that finished loading in the meantime, and leaving again
    // takes them off, though the experience is already running by then.
    SwitchTo("Retail");
    FramesUntilRunning();
    EXPECT_EQ(stacked(), (std::vector<CTString> { "Experience", "ExperienceMktg" }));
    SwitchTo("Admin");
    EXPECT_EQ(stacked(), std::vector<CTString> {});
}

TEST_F(RetailUIModeTest, ShutdownStopsTheExperienceAndUnloadTearsTheExperiencesDown)
{
    Start56();
    m_mode->Shutdown();
    // Shutdown stops the experience but does not tear it down yet; that comes with the manager's
    // shutdown below.
    EXPECT_EQ(TakeCalls(), std::vector<std::string> { "5.6 Stop" });
    EXPECT_EQ(m_mode->GetExperienceDriver(), nullptr);
    EXPECT_FALSE(GetPackageManager().IsPackageLoaded("ExperienceMktg"));
    EXPECT_FALSE(GetPackageManager().IsPackageLoaded("Experience"));
    m_manager.Shutdown();
    m_shutDown = true;
    std::vector<std::string> calls = TakeCalls();
    // Sorted so that the check does not depend on which experience is torn down first. Both are,
    // although DriveThru was never started.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string> { "5.6 Teardown", "DriveThru Teardown" }));
}

TEST_F(RetailUIModeTest, ALoaderStillRunningAtShutdownIsLeftRunningAndTouchesNothingShutdownFreed)
{
    SwitchTo("Retail");
    m_gate->release.Reset();
    Deliver(StandardPacket("DriveThru", "Stuck"));
    ASSERT_TRUE(m_gate->entered.Wait(20000));
    // At the mode's own bound, as the program shuts down.
    m_mode->Shutdown();
    // Shutdown has returned although the gate is still closed: it waits for the loader for a
    // limited time, then logs this and goes on.
    EXPECT_TRUE(m_log.Has("Experience loader (DriveThru) did not finish"));
    EXPECT_EQ(m_mode->GetLoaderState(), CRetailUIMode::NoExperience);
    EXPECT_FALSE(m_mode->IsLoadingScreenShown() && m_mode->GetLoadingTimerId() != -1);

    // The UI goes away (modes, packages) while the loader still holds its package.
    m_manager.Shutdown();
    m_shutDown = true;
    // The modes and packages of the UI are gone, but the loader holds the package it was loading,
    // so the object its thread is working in still exists.
    EXPECT_FALSE(m_gate->destroyed.IsSet());
    m_gate->release.Set(1);
    // The loader ends by dropping what it held: the package it loaded is freed with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!m_log.Has("Experience loader (DriveThru) ended") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The ending "given up" marks a loader whose result nobody wants any more; the loop above
    // waits for the part of the line that both kinds of ending share.
    EXPECT_TRUE(m_log.Has("Experience loader (DriveThru) ended, given up"));
    ASSERT_TRUE(m_gate->destroyed.Wait(20000));
    CLKPackageManager& packages = GetPackageManager();
    // The late end of the load must not put its packages into the package manager or on the stack,
    // where nothing would take them away again.
    EXPECT_FALSE(packages.IsPackageLoaded("Experience"));
    EXPECT_FALSE(packages.IsPackageLoaded("ExperienceMktg"));
    const std::vector<CTString> stack = packages.GetStack();
    EXPECT_EQ(std::count(stack.begin(), stack.end(), CTString("Experience")), 0);
    // No Configure, OnStarting or Activate for DriveThru: a loader that was given up does not go
    // on to start its experience.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string> { "5.6 Teardown", "DriveThru Teardown" }));
}

TEST_F(RetailUIModeTest, AStandardLoadTakesTheRecordsTablesAndOnlyTheScriptsInsideTheMediaFolder)
{
    testing_support::TempDir root;
    const std::string script = "Item {\n    id: promo\n    width: 10\n    height: 10\n}\n";
    root.Write("Media/Scripts/PromoPanel.ss", script);
    // This file really exists, next to the media folder. If its item type is absent later, the
    // reason is where it lies and not that it could not be found.
    root.Write("OutsidePanel.ss", script);
    auto record = std::make_unique<StandardMarketingRecord>();
    record->ExperienceName = "5.6";
    record->CampaignName = "Files";
    record->MediaPath = root.Str() + "Media";
    record->Scripts = { "Scripts/PromoPanel.ss", "../OutsidePanel.ss" };
    // A text made of two tokens, a literal and a variable. With the stall number 17 it reads
    // "Hello 17", which shows that the variable is filled in when the text is asked for.
    record->CopyItems["Hello"].Translations["en"] = { CCopyToken { CopyTokenKind::Text, "Hello " },
                                                      CCopyToken { CopyTokenKind::Variable, "StallNumber" } };
    record->Media["Clip"].Type = 1;
    record->Media["Clip"].Files = { { "en", "clip.mp4" } };
    CActionDefinition action;
    action.ID = "Act";
    record->Actions["Act"] = action;
    std::unique_ptr<CAppBusPacket> packet = ModePacket("POST", "/marketing/data");
    packet->SetPayload(Slot::First, std::move(record));
    SwitchTo("Retail");
    // A variable set before the load is reset with the campaign's content.
    m_mode->SetCopyVariable("Stale", "x");
    Deliver(std::move(packet));
    FramesUntilRunning();

    EXPECT_EQ(m_mode->GetCopyText("Hello"), "Hello 17");
    EXPECT_FALSE(m_mode->HasCopyVariable("Stale"));
    EXPECT_EQ(m_mode->GetMediaPath("Clip"), "clip.mp4");
    EXPECT_EQ(m_mode->GetContentTables().actions.count("Act"), 1u);
    CLKPackageManager& packages = GetPackageManager();
    // The script's file name without its extension becomes the item type, so
    // "Scripts/PromoPanel.ss" gives "PromoPanel".
    EXPECT_TRUE(packages.GetPackage("ExperienceMktg")->HasItemType("PromoPanel"));
    // The script that leads out of the folder is skipped and named in the log, while the rest of
    // the campaign loads and the experience starts.
    EXPECT_FALSE(packages.GetPackage("ExperienceMktg")->HasItemType("OutsidePanel"));
    EXPECT_TRUE(m_log.Has("../OutsidePanel.ss"));
}

TEST_F(RetailUIModeTest, ShutdownWithNoLoaderEverStartedDoesNotWait)
{
    // The full hour would stop the test: the done event is set from Load on.
    m_mode->Shutdown();
    EXPECT_EQ(m_mode->GetLoaderState(), CRetailUIMode::NoExperience);
}

// The same stall UI with the program's own experiences.
class RetailUIModeRealExperiencesTest : public RetailUIModeTest {
protected:
    // Has to happen in the constructor: SetUp builds the mode and reads the factory then. With it
    // set, no recording drivers exist, so m_drivers and m_calls stay empty in these tests.
    RetailUIModeRealExperiencesTest() { m_experiences = &CRetailUIMode::MakeExperiences; }
};

TEST_F(RetailUIModeRealExperiencesTest, EachExperienceShowsItsFirstScreenFromItsPackageAndStopsForTheNext)
{
    SwitchTo("Retail");
    // The 5.6 experience lays its first screen out from the campaign's Empty phase.
    std::unique_ptr<CAppBusPacket> first = StandardPacket("5.6", "First");
    // The record is changed while the packet still holds it, which must happen before Deliver
    // passes the packet on.
    first->GetPayload<StandardMarketingRecord>(Slot::First)->Phases[0].Phase = 0;
    Deliver(std::move(first));
    FramesUntilRunning();
    EXPECT_NE(m_manager.FindItem("MainId.base.ScreenBackground"), nullptr);
    EXPECT_NE(m_manager.FindItem("MainId.base.TrayControl"), nullptr);

    // The DriveThru experience begins with its PreOrder phase.
    std::unique_ptr<CAppBusPacket> second = StandardPacket("DriveThru", "Second");
    second->GetPayload<StandardMarketingRecord>(Slot::First)->Phases[0].Phase = 1;
    Deliver(std::move(second));
    FramesUntilRunning();
    // Guards the wait above as well: had the switch not begun with the delivery, that wait would
    // have returned at once with 5.6 still running.
    EXPECT_EQ(m_mode->GetExperienceDriver(), m_mode->FindDriver("DriveThru"));
    // Its own tray stands where the 5.6 one stood.
    EXPECT_NE(m_manager.FindItem("MainId.base.TrayControl"), nullptr);
    EXPECT_NE(m_manager.FindItem("MainId.base.ScreenBackground"), nullptr);
    EXPECT_TRUE(m_log.Has("Activated experience (DriveThru)"));
}

// The order lists test a product picture "<experience>/<path>" before they name it: the test and the running
// package's image loader must agree, whatever the working folder.
TEST_F(RetailUIModeRealExperiencesTest, AnExperiencePictureIsFoundWhereItsPackageLoadsIt)
{
    SwitchTo("Retail");
    Deliver(StandardPacket("5.6", "First"));
    FramesUntilRunning();
    const std::string picture = m_mode->GetExperienceFilePath("Images/noImage.png");
    // The path starts from the folder the mode was made with, so the same file is found whatever
    // the current directory is.
    EXPECT_EQ(picture, testing_support::BuildFolder() + "/stall/LKResources/Experiences/5.6/Images/noImage.png");
    EXPECT_TRUE(PathExists(picture));
    EXPECT_NE(GetPackageManager().GetImage("Images/noImage.png").image, nullptr);
    // As the lists name the stand-in picture.
    EXPECT_NE(GetPackageManager().GetImage("/Images/noImage.png").image, nullptr);
    // A path is built for a missing file too, so callers have to test whether it exists. The image
    // loader agrees by returning no image for the same name.
    EXPECT_FALSE(PathExists(m_mode->GetExperienceFilePath("Images/missing.png")));
    EXPECT_EQ(GetPackageManager().GetImage("Images/missing.png").image, nullptr);
}

// Runs without the fixture and sets no mode factory, so the mode found here is the one the manager
// makes by itself.
TEST(RetailUIModeRegistrationTest, TheUIManagerRegistersTheRetailModeAsRetail)
{
    RegisterConfigDefaults();
    {
        // Declared before the manager that is given its pointer, so it is destroyed after it.
        auto window = std::make_unique<CLKWnd>(std::make_unique<testing_support::RecordingCompositor>());
        CUIManager manager;
        manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        manager.SetHost(window.get());
        auto* mode = dynamic_cast<CRetailUIMode*>(manager.FindMode("Retail"));
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->FindDriver("5.6")->GetName(), "5.6");
        EXPECT_EQ(mode->FindDriver("DriveThru")->GetName(), "DriveThru");
        manager.Shutdown();
    }
    // Comes after the inner block, when the manager and the window have been destroyed, so no UI
    // is left that could still read the configuration.
    DeleteConfiguration();
}

}  // namespace

}  // namespace retailui_mode_test
