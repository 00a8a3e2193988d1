/*
 * Drives a CStallDevice through its boot, the wait for the set-up, requests from its components
 * and the shutdown, with the test standing in for those components at the other end of the
 * device's packet queues. What the device sends is drained by Pump into a record per peer, and the
 * waits and checks read that record beside the device's log lines. Pump runs when WaitFor polls or
 * when a test calls it, so the record is only as fresh as the last of these. Answers go back by
 * themselves while m_autoAnswer is set, or by hand through Send, which lets a test hold back one
 * answer and look at what the device has not done yet. Whether the stall counts as set up has to
 * be decided before the device is started.
 */
#include "StallDeviceHarness.h"

#include <gmock/gmock.h>
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Peer = CStallDevice::Peer;
using Slot = CAppBusPacket::PayloadIndex;
using ::testing::ElementsAre;

// What a peer of the device received, in order.
struct Received {
    std::string verb;
    std::string resource;
    std::string type;
    std::string to;
    std::string text;  // payload 1 when it is a text
    // Stays -1 when the payload is missing or no int, so a received 0 can still be told from
    // nothing.
    int number = -1;   // payload 1 when it is an int
};

// The device with the test answering for its components as each case needs.
class StallDeviceTest : public stall_device_test::StallDeviceHarness {
protected:
    void SetUp() override
    {
        StallDeviceHarness::SetUp();
        // The boot test expects this same 2 back as the int payload of /set/orientation.
        g_pConfiguration->SetInt("App", "StallOrientation", 2, "Test");
    }

    // With a stall number the boot goes straight on to the orientation settings. A test that
    // leaves this call out gets the set-up step instead, where the device waits for the wizard.
    void SetUpStall() { g_pConfiguration->SetInt("Setup", "StallNumber", 3, "Test"); }

    // Takes everything the device has sent so far; with auto-answer on, answers like the components would.
    void Pump()
    {
        // The queues are emptied one peer after the other, so the record keeps the order within a
        // peer but says nothing about which of two peers was sent its packet first.
        for (int index = 0; index < CStallDevice::kPeerCount; ++index) {
            while (std::unique_ptr<CAppBusPacket> packet = m_toPeer[index]->Pop()) {
                Received received { packet->GetVerb(), packet->GetResource(), packet->GetType(), packet->GetTo(), "", -1 };
                // A payload of another type gives null here and below, which leaves the text empty
                // and the number at -1.
                if (const std::string* text = packet->GetPayload<std::string>(Slot::First)) {
                    received.text = *text;
                }
                if (const int32_t* number = packet->GetPayload<int32_t>(Slot::First)) {
                    received.number = *number;
                }
                m_received[index].push_back(received);
                if (m_autoAnswer) {
                    // The answer goes into the peer's other queue, m_fromPeer, so answering never
                    // feeds the queue this loop is emptying.
                    AutoAnswer(static_cast<Peer>(index), received);
                }
            }
        }
    }

    void AutoAnswer(Peer peer, const Received& received)
    {
        // The admin module is handled apart because its answer is a plain packet with the default
        // type "-", not a RESP. It gets no automatic answer to anything else, so a stall waiting
        // for its set-up stays waiting even with auto-answer on.
        if (peer == Peer::AdminModule) {
            // The admin module has the UI show the shutdown screen, which answers at once.
            if (received.resource == "/shutdown/ui") {
                Send(Peer::AdminModule, "POST", "/shutdown/ui");
            }
            return;
        }
        // The answer repeats the resource it answers. Other packets, such as /activate/retail, are
        // recorded and left unanswered.
        if (received.resource == "/boot" || received.resource == "/shutdown") {
            Send(peer, "POST", received.resource, "RESP");
        }
    }

    void Send(Peer peer, const std::string& verb, const std::string& resource, const std::string& type = "-",
              const std::string& text = "")
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource(verb, resource);
        packet->SetType(type);
        // An empty text means a packet without any payload, not one carrying an empty string.
        if (!text.empty()) {
            packet->SetPayload(Slot::First, std::make_unique<std::string>(text));
        }
        // A failing ASSERT leaves only this helper: the test is marked as failed but its next
        // statement still runs. The same holds for the other helpers that assert.
        ASSERT_TRUE(m_fromPeer[static_cast<int>(peer)]->Push(packet));
    }

    // Each poll pumps before it looks, so the condition sees what the device has sent since the
    // last one. With auto-answer on, this is also what sends the answers: a device waiting for its
    // components gets no further unless the test is in a wait.
    bool WaitFor(const std::function<bool()>& condition)
    {
        return testing_support::WaitFor([&] {
            Pump();
            return condition();
        });
    }

    const std::vector<Received>& ReceivedBy(Peer peer) const { return m_received[static_cast<int>(peer)]; }

    int CountOf(Peer peer, const std::string& resource) const
    {
        const std::vector<Received>& received = ReceivedBy(peer);
        return static_cast<int>(std::count_if(received.begin(), received.end(),
                                              [&](const Received& r) { return r.resource == resource; }));
    }

    bool HasReceived(Peer peer, const std::string& resource) const { return CountOf(peer, resource) > 0; }

    // The texts of one resource that the admin module received, in order.
    std::vector<std::string> AdminTexts(const std::string& resource) const
    {
        std::vector<std::string> texts;
        for (const Received& received : ReceivedBy(Peer::AdminModule)) {
            if (received.resource == resource) {
                texts.push_back(received.text);
            }
        }
        return texts;
    }

    // Asks whether the text was ever received, not whether it is the latest. A text that comes up
    // twice would satisfy a later wait at once.
    bool AdminGotText(const std::string& resource, const std::string& text) const
    {
        const std::vector<std::string> texts = AdminTexts(resource);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Answers each peer in turn, waiting for the progress text that leaves it out before answering the next.
    void AnswerOneByOne(const std::vector<Peer>& peers, const std::string& resource,
                        const std::vector<std::string>& progressAfterEach, const std::string& messageResource)
    {
        // The two lists are read side by side: entry i of the texts is the one expected once peer
        // i has answered.
        ASSERT_EQ(peers.size(), progressAfterEach.size());
        for (size_t i = 0; i < peers.size(); ++i) {
            ASSERT_TRUE(WaitFor([&] { return HasReceived(peers[i], resource); })) << resource << " " << i;
            Send(peers[i], "POST", resource, "RESP");
            // Each peer answers through a queue of its own, so two answers sent together could be
            // taken in either order. Waiting for the text in between fixes the order, and with it
            // which names each text still lists.
            ASSERT_TRUE(WaitFor([&] { return AdminGotText(messageResource, progressAfterEach[i]); }))
                << progressAfterEach[i];
        }
    }

    // For groups whose progress texts are not checked: the answers follow each other without a
    // wait for the device to take them, so the order in which it counts them is open.
    void AnswerAll(const std::vector<Peer>& peers, const std::string& resource)
    {
        for (Peer peer : peers) {
            ASSERT_TRUE(WaitFor([&] { return HasReceived(peer, resource); })) << resource;
            Send(peer, "POST", resource, "RESP");
        }
    }

    std::vector<std::string> DeviceMilestones()
    {
        std::vector<std::string> milestones;
        for (const std::string& line : Log()) {
            if (line.rfind("Info | **** ", 0) == 0) {
                // Drops the 7 characters of "Info | ", so "Info | **** Run: Local." is kept as
                // "**** Run: Local.".
                milestones.push_back(line.substr(7));
            }
        }
        return milestones;
    }

    // Needs a device that is started and set up; otherwise the boot stops at the set-up step and
    // the wait fails. Auto-answer stays on afterwards, so a test that wants to answer the shutdown
    // by hand has to switch it off again.
    void BootToRun()
    {
        m_autoAnswer = true;
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<std::string> milestones = DeviceMilestones();
            return std::find(milestones.begin(), milestones.end(), "**** Run: Local.") != milestones.end();
        }));
    }

    // Indexed by the value of Peer. It outlives a stopped device, so a test that starts a second
    // one has to clear it.
    std::vector<Received> m_received[CStallDevice::kPeerCount];
    bool m_autoAnswer = false;
};

// Answers by hand, group by group, so that at each halt the test can check that the next group has
// not been asked yet.
TEST_F(StallDeviceTest, BootsOneGroupAtATimeAndShowsEachProgressTextOnce)
{
    SetUpStall();
    StartDevice();

    ASSERT_TRUE(WaitFor([&] { return HasReceived(Peer::ReportManager, "/boot"); }));
    for (Peer later : { Peer::MarketingManager, Peer::RedButtonService, Peer::PaymentService, Peer::ModuleManager }) {
        EXPECT_FALSE(HasReceived(later, "/boot")) << "no group boots before the one before it has answered";
    }
    // This answer is typed CMD where the others are typed RESP, and the boot is expected to go on
    // to the core all the same.
    Send(Peer::ReportManager, "POST", "/boot", "CMD");
    // A progress text lists the components still awaited: once marketing has answered, software,
    // file transfer and support are left. The last answer turns it into "Core is booted".
    AnswerOneByOne({ Peer::MarketingManager, Peer::SoftwareManager, Peer::FileTransferManager, Peer::SupportCore },
                   "/boot",
                   { "Booting Core... Software... File Transfer... Support... ", "Booting Core... File Transfer... Support... ",
                     "Booting Core... Support... ", "Core is booted" },
                   "/startup/message");
    ASSERT_TRUE(WaitFor([&] { return HasReceived(Peer::RedButtonService, "/boot"); }));
    EXPECT_FALSE(HasReceived(Peer::PaymentService, "/boot")) << "the red button boots before the other services";
    // The names in the text keep a fixed order that is not the boot order: the red button is
    // listed last but answers first, which leaves "Car Detection... Payment... ".
    AnswerOneByOne({ Peer::RedButtonService, Peer::CarDetectionService, Peer::PaymentService }, "/boot",
                   { "Booting Services... Car Detection... Payment... ", "Booting Services... Payment... ",
                     "Services are booted" },
                   "/startup/message");
    AnswerOneByOne({ Peer::ModuleManager }, "/boot", { "App is booted" }, "/startup/message");
    ASSERT_TRUE(WaitFor([&] { return HasReceived(Peer::ModuleManager, "/activate/retail"); }));

    // Compares the whole list, so a text posted twice fails here, which the waits above would not
    // notice.
    EXPECT_THAT(AdminTexts("/startup/message"),
                ElementsAre("Configuring Orientation settings", "Configuring Network settings", "Booting Reporting...",
                            "Reporting is booted", "Booting Core... Software... Marketing... File Transfer... Support... ",
                            "Booting Core... Software... File Transfer... Support... ",
                            "Booting Core... File Transfer... Support... ", "Booting Core... Support... ",
                            "Core is booted", "Booting Services... Car Detection... Payment... Red Button... ",
                            "Booting Services... Car Detection... Payment... ", "Booting Services... Payment... ",
                            "Services are booted", "Booting App...", "App is booted"));
    const std::vector<Received>& admin = ReceivedBy(Peer::AdminModule);
    const auto orientation = std::find_if(admin.begin(), admin.end(),
                                          [](const Received& r) { return r.resource == "/set/orientation"; });
    ASSERT_NE(orientation, admin.end());
    EXPECT_EQ(orientation->number, 2);

    for (int index = 0; index < CStallDevice::kPeerCount; ++index) {
        // The admin module is the one peer that is not booted; it is only sent the progress texts
        // and settings.
        if (static_cast<Peer>(index) == Peer::AdminModule) {
            EXPECT_FALSE(HasReceived(Peer::AdminModule, "/boot"));
            continue;
        }
        // Has to be an ASSERT: front() below needs a record that is not empty.
        ASSERT_EQ(CountOf(static_cast<Peer>(index), "/boot"), 1) << index;
        const Received& boot = ReceivedBy(static_cast<Peer>(index)).front();
        EXPECT_EQ(boot.verb, "POST");
        EXPECT_EQ(boot.type, "CMD");
    }
    const Received& activate = ReceivedBy(Peer::ModuleManager).back();
    EXPECT_EQ(activate.resource, "/activate/retail");
    EXPECT_EQ(activate.to, "ModuleManager");

    // The last milestones need not be in the log yet when the activate packet is seen, so the test
    // waits for all nine of a full boot before comparing them.
    ASSERT_TRUE(WaitFor([&] { return DeviceMilestones().size() >= 9; }));
    EXPECT_THAT(DeviceMilestones(),
                ElementsAre("**** Boot Started.", "**** Boot: Orientation settings.", "**** Boot: Network settings.",
                            "**** Boot: ReportManager.", "**** Boot: Core.", "**** Boot: Services.",
                            "**** Boot: App.", "**** Boot complete.", "**** Run: Local."));
    for (const char* answer : { "Trace | Report core is booted", "Trace | Marketing core is booted",
                                "Trace | Red button service is booted", "Trace | Module manager is booted" }) {
        EXPECT_NE(std::find(m_logLines.begin(), m_logLines.end(), answer), m_logLines.end()) << answer;
    }
}

TEST_F(StallDeviceTest, ClosingShutsEveryGroupDownInReverseOrderThenSetsTheStopEvent)
{
    SetUpStall();
    StartDevice();
    BootToRun();
    // From here the shutdown halts at each group until the test answers for it.
    m_autoAnswer = false;

    m_device->ProposeShutdown(ShutdownAction::CloseApp, 1);
    ASSERT_TRUE(WaitFor([&] { return HasReceived(Peer::AdminModule, "/shutdown/ui"); }));
    ASSERT_TRUE(HasReceived(Peer::ModuleManager, "/activate/admin"));
    EXPECT_EQ(ReceivedBy(Peer::ModuleManager).back().to, "ModuleManager");
    EXPECT_FALSE(HasReceived(Peer::ModuleManager, "/shutdown")) << "the UI goes first";
    Send(Peer::AdminModule, "POST", "/shutdown/ui");
    AnswerOneByOne({ Peer::ModuleManager }, "/shutdown", { "App Shut Down." }, "/shutdown/message");
    // The answers come in another order than at boot, and each text drops the name that has just
    // answered: payment first, then the red button, then car detection.
    AnswerOneByOne({ Peer::PaymentService, Peer::RedButtonService, Peer::CarDetectionService }, "/shutdown",
                   { "Shutting Down Services... Car Detection... Red Button... ",
                     "Shutting Down Services... Car Detection... ", "Services Shut Down." },
                   "/shutdown/message");
    // The report manager booted first and goes last: it must not be asked while the core
    // components still have to answer.
    EXPECT_FALSE(HasReceived(Peer::ReportManager, "/shutdown"));
    AnswerAll({ Peer::MarketingManager, Peer::SoftwareManager, Peer::FileTransferManager, Peer::SupportCore },
              "/shutdown");
    AnswerAll({ Peer::ReportManager }, "/shutdown");
    ASSERT_TRUE(WaitFor([&] { return m_application.stopEvent.IsSet(); }));
    // The event is already set, so a wait of zero returns at once.
    ASSERT_TRUE(m_application.stopEvent.Wait(0));
    // The same 1 that was handed to ProposeShutdown.
    EXPECT_EQ(m_application.stopEvent.GetReceivedValue(), 1);
    // The last text is posted just before the event is set, and may be taken from its queue after it.
    ASSERT_TRUE(WaitFor([&] { return AdminGotText("/shutdown/message", "Shutdown Complete"); }));

    const std::vector<std::string> texts = AdminTexts("/shutdown/message");
    // Only the first six texts are compared as a list. The next two were awaited one by one above,
    // and those of the core depend on the order in which its answers were taken.
    EXPECT_THAT((std::vector<std::string>(texts.begin(), texts.begin() + 6)),
                ElementsAre("Shutting Down UI...", "UI Shut Down.", "Shutting Down App...", "App Shut Down.",
                            "Shutting Down Services... Car Detection... Payment... Red Button... ",
                            "Shutting Down Services... Car Detection... Red Button... "));
    EXPECT_EQ(texts.back(), "Shutdown Complete");
    const std::vector<std::string> milestones = DeviceMilestones();
    // The log also holds the boot's milestones, so the comparison starts at the shutdown's first
    // one.
    const auto started = std::find(milestones.begin(), milestones.end(), "**** Shutdown started.");
    ASSERT_NE(started, milestones.end());
    EXPECT_THAT((std::vector<std::string>(started, milestones.end())),
                ElementsAre("**** Shutdown started.", "**** Shutdown: UI.", "**** Shutdown: App.",
                            "**** Shutdown: Services.", "**** Shutdown: Core.", "**** Shutdown: ReportManager.",
                            "**** Shutdown complete.", "**** Closing app."));
}

// A proposal's action runs after the whole shutdown sequence. Closing the program sets the stop event; so does the
// machine's reboot, shutdown or log-off under the dry run, which closes the program as the machine going down would.
TEST_F(StallDeviceTest, RequestsOfTheComponentsEndInTheirAction)
{
    struct Case {
        Peer source;
        const char* resource;
        // Sent as the text payload of the request, whose packet type is REQUEST in each case; an
        // empty one sends no payload.
        const char* type;
        // The milestone of the machine's action, or null when the program just closes.
        const char* pcAction;
        // A log line that must appear as well, or null when there is none to look for.
        const char* extraLine;
    };
    // A shutdown type the device does not know, such as Bogus, is logged as an error and the
    // shutdown still runs to its end. The log calls the SoftwareManager peer SoftwareCore.
    const Case cases[] = {
        { Peer::AdminModule, "/stall/logoff", "", "**** Wait for user logoff.",
          "Info | Dry run: the machine stays up; closing the app as the user logoff would." },
        { Peer::AdminModule, "/stall/os/reboot/soft", "", "**** Wait for OS reboot.",
          "Info | Dry run: the machine stays up; closing the app as the OS reboot would." },
        { Peer::AdminModule, "/stall/application/shutdown", "", nullptr,
          "Info | Shutting down application in response to AdminModule request" },
        // The set-up completed again while running: the program restarts with it.
        { Peer::AdminModule, "/stall/setup/done", "", nullptr, nullptr },
        { Peer::SoftwareManager, "/stall/os/shutdown/soft", "Bogus", "**** Wait for OS shutdown.",
          "Error | Incorrect shutdown type (Bogus) sent to stall device" },
        { Peer::SoftwareManager, "/stall/application/shutdown", "Upgrade", nullptr,
          "Info | Shutting down application in response to SoftwareCore request" },
    };
    SetUpStall();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        StartDevice();
        BootToRun();
        Send(c.source, "POST", c.resource, "REQUEST", c.type);
        // Auto-answer is still on from BootToRun, so the whole shutdown runs through within this
        // wait.
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<std::string> milestones = DeviceMilestones();
            return !milestones.empty() && milestones.back() == "**** Closing app.";
        }));
        const std::vector<std::string> milestones = DeviceMilestones();
        const auto complete = std::find(milestones.begin(), milestones.end(), "**** Shutdown complete.");
        ASSERT_NE(complete, milestones.end());
        std::vector<std::string> expected = { "**** Shutdown complete.", "**** Closing app." };
        if (c.pcAction) {
            // The machine's action belongs between the two fixed milestones. For the log-off this
            // gives "**** Shutdown complete.", "**** Wait for user logoff.", "**** Closing app.".
            expected.insert(expected.begin() + 1, c.pcAction);
        }
        EXPECT_EQ(std::vector<std::string>(complete, milestones.end()), expected);
        // The milestone is logged just before the stop event is set.
        EXPECT_TRUE(WaitFor([&] { return m_application.stopEvent.IsSet(); }));
        if (c.extraLine) {
            EXPECT_NE(std::find(m_logLines.begin(), m_logLines.end(), c.extraLine), m_logLines.end());
        }

        StopDevice();
        // Left set, the event would satisfy the next case's check before its device had closed
        // anything.
        m_application.stopEvent.Reset();
        for (std::vector<Received>& received : m_received) {
            received.clear();
        }
    }
}

// SetUpStall is left out on purpose, so the boot stops at its first step until the admin module
// reports the set-up as done.
TEST_F(StallDeviceTest, AStallNotSetUpWaitsForTheSetupWizardThenChecksAgain)
{
    StartDevice();
    ASSERT_TRUE(WaitFor([&] { return HasReceived(Peer::AdminModule, "/startup/cfg/request"); }));
    EXPECT_THAT(AdminTexts("/startup/message"), ElementsAre("Entering stall setup"));
    // Holding in the set-up step, the device sleeps until a packet comes: a dozen it has no use for wake it a
    // dozen times and bring nothing new.
    const uint64_t steps = m_device->GetStepCount();
    for (int count = 0; count < 12; ++count) {
        Send(Peer::ModuleManager, "POST", "/not/for/the/device");
    }
    ASSERT_TRUE(WaitFor([&] { return m_device->GetStepCount() >= steps + 12; }));
    // The last poll pumped before it looked at the step count, so packets sent since then are
    // fetched here, before the checks that nothing new came.
    Pump();
    EXPECT_EQ(CountOf(Peer::AdminModule, "/startup/cfg/request"), 1);
    EXPECT_FALSE(HasReceived(Peer::ReportManager, "/boot"));

    // The wizard saves the set-up file and tells the device.
    m_dir.Write("root/conf/stall/setup-config.json", R"({ "Setup": { "StallNumber": 7, "StoreNumber": 12 } })");
    // The file has to be written before this packet goes out, since the packet is what makes the
    // device check the set-up again.
    Send(Peer::AdminModule, "POST", "/stall/setup/done", "REQUEST");
    // Auto-answer is off and nobody answers for the report manager, so the boot halts at this text
    // and the lists below cannot grow while they are compared.
    ASSERT_TRUE(WaitFor([&] { return AdminGotText("/startup/message", "Booting Reporting..."); }));
    EXPECT_THAT(AdminTexts("/startup/message"),
                ElementsAre("Entering stall setup", "Stall setup done", "Configuring Orientation settings",
                            "Configuring Network settings", "Booting Reporting..."));
    EXPECT_THAT(DeviceMilestones(),
                ElementsAre("**** Boot Started.", "**** Boot: Stall setup.", "**** Boot: Stall setup done.",
                            "**** Boot: Orientation settings.", "**** Boot: Network settings.",
                            "**** Boot: ReportManager."));
}

}  // namespace
