/*
 * Drives the real admin mode through the packet queues of a UI that runs without a device, and
 * checks what comes out on three sides: the mode's own fields, the calls it makes on its screens,
 * and the packets it sends. A test delivers packets to the UI or calls the mode directly, then
 * reads the fields, the recorded calls in g_screenCalls or the outgoing queue fromUI. Recording
 * controllers stand in for three of the admin controllers, so they must be registered before the
 * admin layout is shown. Time comes from g_now, which moves when a test adds to it, so the
 * periodic requests and the busy animation can be checked to the second.
 */
#include "stall/ui/admin/AdminUIMode.h"

#include "data/volm4/StallDiagnostics.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/admin/AdminControllers.h"
#include "stall/ui/stall_common/StallCommonControllers.h"
#include "stall/ui/packages/CustomerProfilePackage.h"
#include "stall/ui/packages/StallPackageFactories.h"
#include "utilities/configuration/Configuration.h"

#include "lumenkraft/support/RecordingCompositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "support/UIModeScreenFixture.h"

namespace {

using Slot = CAppBusPacket::PayloadIndex;

// The tests' clock: whole seconds the tests move on by hand.
int64_t g_now = 1000;
// Handed to the fixture by address as the mode's clock. No test sets g_now back, so its value
// carries over from one test to the next in the same run, and tests may rely on differences in
// time but not on the starting 1000.
int64_t Now() { return g_now; }

// What the mode asks of the screens, in order.
std::vector<std::string> g_screenCalls;

// Each recording override writes its own name to the shared g_screenCalls and does not call the
// base method. With one list for all three controllers, the order of calls across different
// screens can be compared too.
class RecordingAdminController : public Admin::CAdminController {
public:
    void ResetScreens() override { g_screenCalls.push_back("ResetScreens"); }
};
// Two separate names are recorded because the mode uses them differently: a login error causes
// Reset alone, while a login reset causes ClearEntry and then Reset.
class RecordingLoginController : public Admin::CAdminLoginScreenController {
public:
    void ClearEntry() override { g_screenCalls.push_back("ClearEntry"); }
    void Reset() override { g_screenCalls.push_back("Reset"); }
};
// ShowInfo is expected when a diagnostics record arrives; an image version causes ResetScreens on
// the admin controller instead.
class RecordingDiagnosticsController : public Admin::CStallDiagnosticsController {
public:
    void ShowInfo() override { g_screenCalls.push_back("ShowInfo"); }
};

// Ids of the items looked up below the admin root. Each must carry a controller derived from
// CAdminScreenController, or the activation test stops at that id.
const std::vector<std::string> kScreenIds = { "StallDiagnostics",   "AdminLogin",           "SonarAnalysis",
                                              "SetupHardware",      "SetupIdentity",        "SetupOrientation",
                                              "SetupRedButtonAuto", "SetupRedButtonManual", "SetupSummary",
                                              "SetupTimezone" };

// Builds a packet for the UI's incoming queue. The caller owns it until it is pushed or delivered.
std::unique_ptr<CAppBusPacket> ToUI(const std::string& verb, const std::string& resource, const std::string& to,
                                    const std::string& text = "")
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
    packet->SetTo(to);
    // An empty text leaves the first payload slot unset instead of filling it with an empty
    // string, so a packet without text really has no payload. Callers with another payload type,
    // such as a diagnostics record, pass no text and fill the slot themselves.
    if (!text.empty()) {
        packet->SetPayload(Slot::First, std::make_unique<std::string>(text));
    }
    return packet;
}

// Adds the admin mode's address behind the UI manager's. The mode switch itself goes to plain "UI
// Mgr" and is therefore built with ToUI.
std::unique_ptr<CAppBusPacket> ToAdmin(const std::string& verb, const std::string& resource,
                                       const std::string& text = "")
{
    return ToUI(verb, resource, "UI Mgr|Admin", text);
}

// The layout is chosen by the payload text; verb and resource are the same for every layout.
std::unique_ptr<CAppBusPacket> Layout(const std::string& text) { return ToAdmin("PUT", "/ui/layout", text); }

// The stall's UI on a window without a device, with the real admin mode on the test clock and the screens that
// record what the mode asks of them.
class AdminUIModeTest : public testing_support::UIModeScreenFixture<CAdminUIMode> {
protected:
    // "Admin" is the mode's name, the same text that the /ui/mode packet carries to make it
    // current.
    AdminUIModeTest()
        : UIModeScreenFixture("Admin", &Now)
    {}

    void SetUp() override
    {
        // The list is a global that outlives the fixture, so calls left by an earlier test must be
        // dropped first.
        g_screenCalls.clear();
        // A fatal failure inside a called function returns from that function alone. The wrapper
        // stops this SetUp as well, so the package lookup below does not run on a half-built UI.
        ASSERT_NO_FATAL_FAILURE(UIModeScreenFixture::SetUp());
        CLKPackage* admin = GetPackageManager().GetPackage("Admin");
        ASSERT_NE(admin, nullptr);
        // Registers the recording types under the names the admin package uses. This has to come
        // before ShowAdmin, because controllers created earlier would not record anything.
        admin->RegisterControllerType("Admin", StallControllerFactory<RecordingAdminController>());
        admin->RegisterControllerType("AdminLoginScreen", StallControllerFactory<RecordingLoginController>());
        admin->RegisterControllerType("StallDiagnostics", StallControllerFactory<RecordingDiagnosticsController>());
    }

    // Makes the admin mode current the way the program does, by packet, and not by calling the
    // mode.
    void ShowAdmin()
    {
        Deliver(ToUI("PUT", "/ui/mode", "UI Mgr", "Admin"));
        ASSERT_NE(mode->GetRoot(), nullptr);
        // Drops whatever activation asked of the screens, so a test sees just the calls its own
        // packets cause.
        g_screenCalls.clear();
    }

    // "verb resource to from" of every packet the UI sent since the last call.
    std::vector<std::string> TakeSent()
    {
        std::vector<std::string> sent;
        // Pop gives null once the queue is empty, which ends the loop. The queue is drained, so
        // the next call starts from nothing.
        while (std::unique_ptr<CAppBusPacket> packet = fromUI.Pop()) {
            sent.push_back(packet->GetVerb() + " " + packet->GetResource() + " " + packet->GetTo() + " " +
                           packet->GetFrom());
        }
        return sent;
    }

    // The same, once the clock has moved on that many seconds and a frame has run.
    std::vector<std::string> SentAfter(int seconds)
    {
        // The clock must move before the frame runs, since the mode compares times during the
        // update. The 0.016 passed to Update is the frame's length and does not move g_now.
        g_now += seconds;
        manager.Update(0.016f);
        return TakeSent();
    }

    std::vector<std::string> TakeScreenCalls()
    {
        // Swapping with an empty list returns the calls and clears the log in one step, so no call
        // is counted twice.
        std::vector<std::string> taken;
        taken.swap(g_screenCalls);
        return taken;
    }

    // Searches the window's whole item graph, because the busy screen is not below the admin root.
    // Null means that it is not on the window.
    CLKBaseItem* BusyScreen() { return window->GetItemGraph().FindChild("BusyScreen"); }
};

using testing_support::ControllerOf;

TEST_F(AdminUIModeTest, ActivationShowsTheAdminLayoutUnderTheBaseAndHandsEveryScreenTheMode)
{
    // State before any packet: the login layout is already chosen, and stall and store number are
    // -1, meaning not set, while the other setup values start at 0.
    EXPECT_EQ(mode->GetCurrentLayout(), CAdminUIMode::EnterLoginCredentials);
    const SetupValues& values = mode->GetSetupValues();
    EXPECT_EQ(std::vector<int>({ values.orientation, values.stallType, values.networkType, values.stallNumber,
                                 values.storeNumber, values.timeZone, values.redButtonProvider }),
              std::vector<int>({ 0, 0, 0, -1, -1, 0, 0 }));

    ShowAdmin();
    // The dotted path checks the place as well as the existence: the admin root must hang below
    // MainId's base item.
    CLKBaseItem* root = manager.FindItem("MainId.base.Admin");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, mode->GetRoot());
    EXPECT_TRUE(root->IsVisible());
    EXPECT_EQ(GetPackageManager().GetStack().back(), "Admin");
    EXPECT_EQ(ControllerOf<Admin::CAdminController>(root)->GetUIMode(), mode);
    for (const std::string& id : kScreenIds) {
        // The cast to the common base class works for recording and real controllers alike, so one
        // loop covers every screen.
        auto* screen = ControllerOf<Admin::CAdminScreenController>(root->FindChild(id));
        ASSERT_NE(screen, nullptr) << id;
        EXPECT_EQ(screen->GetUIMode(), mode) << id;
    }
    EXPECT_TRUE(TakeScreenCalls().empty());

    // Switching to another mode is what deactivates this one: the root item, the mode's pointer to
    // it and the package's stack entry must all go.
    Deliver(ToUI("PUT", "/ui/mode", "UI Mgr", "Carhop"));
    EXPECT_EQ(manager.FindItem("MainId.base.Admin"), nullptr);
    EXPECT_EQ(mode->GetRoot(), nullptr);
    const std::vector<CTString> stack = GetPackageManager().GetStack();
    // Counts through the whole stack and not just its top, so an Admin entry buried under another
    // package would be noticed.
    EXPECT_EQ(std::count(stack.begin(), stack.end(), CTString("Admin")), 0);
}

// Another mode's package pushed on top while the admin mode is current stays on the stack when the admin mode
// leaves; the admin package goes.
TEST_F(AdminUIModeTest, DeactivationTakesTheAdminPackageOffTheStackByName)
{
    ShowAdmin();
    CLKPackageManager& packages = GetPackageManager();
    // Pushed after ShowAdmin, this package lies above Admin. Popping the top on leaving would then
    // remove the wrong one.
    packages.LoadPackage("CustomerCarhopProfile", new CCustomerProfilePackage());
    packages.PushPackage("CustomerCarhopProfile");

    Deliver(ToUI("PUT", "/ui/mode", "UI Mgr", "Carhop"));
    // The stack is listed from bottom to top; with Admin taken from the middle, the others keep
    // their order.
    EXPECT_EQ(packages.GetStack(), (std::vector<CTString> { "Core", "StallCommon", "CustomerCarhopProfile" }));
}

// What each packet changes in the mode and asks of the screens while the admin layout is shown.
TEST_F(AdminUIModeTest, EachPacketChangesTheModeAndResetsTheScreensAsTheTableSays)
{
    // The packet is held as a function that builds it, since a unique_ptr cannot be copied out of
    // the const table. The holds check runs after the packet has been processed.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CAppBusPacket>()> packet;
        std::vector<std::string> screenCalls;
        std::function<bool(const CAdminUIMode&)> holds;
    };
    // The cases run in this order on one mode, and its state carries over. The unknown layout, for
    // example, must leave the DiagnosticInfo set by the case before it, so moving or removing a
    // case can break later ones.
    const std::vector<Case> cases = {
        { "login error",
          [] { return ToAdmin("POST", "/login/error", "Wrong password"); },
          { "Reset" },
          [](const CAdminUIMode& m) { return m.HasLoginError() && m.GetLoginErrorText() == "Wrong password"; } },
        { "login reset",
          [] { return ToAdmin("POST", "/login/reset"); },
          { "ClearEntry", "Reset" },
          [](const CAdminUIMode& m) { return !m.HasLoginError() && m.GetLoginErrorText().empty(); } },
        { "cancel enabled",
          [] { return ToAdmin("ENABLE", "/admin/login/cancelbutton"); },
          { "Reset" },
          [](const CAdminUIMode& m) { return m.IsCancelButtonEnabled(); } },
        { "cancel disabled",
          [] { return ToAdmin("DISABLE", "/admin/login/cancelbutton"); },
          { "Reset" },
          [](const CAdminUIMode& m) { return !m.IsCancelButtonEnabled(); } },
        { "refresh shown",
          [] { return ToAdmin("SHOW", "/admin/refresh"); },
          {},
          [](const CAdminUIMode& m) { return m.IsRefreshShown(); } },
        { "refresh hidden",
          [] { return ToAdmin("HIDE", "/admin/refresh"); },
          {},
          [](const CAdminUIMode& m) { return !m.IsRefreshShown(); } },
        { "diagnostics layout",
          [] { return Layout("/layout/admin/diagnosticinfo"); },
          { "ResetScreens" },
          [](const CAdminUIMode& m) { return m.GetCurrentLayout() == CAdminUIMode::DiagnosticInfo; } },
        { "layout not in the table",
          [] { return Layout("/layout/admin/nosuchscreen"); },
          {},
          [](const CAdminUIMode& m) { return m.GetCurrentLayout() == CAdminUIMode::DiagnosticInfo; } },
        { "diagnostics record",
          [] {
              std::unique_ptr<CAppBusPacket> packet = ToAdmin("POST", "/admin/info");
              auto info = std::make_unique<CStallDiagnostics>();
              // The name comes back as entry 2 of the diagnostic values, and the image version
              // case relies on it still being there.
              info->SetCompName("STALL-07");
              packet->SetPayload(Slot::First, std::move(info));
              return packet;
          },
          { "ShowInfo" },
          [](const CAdminUIMode& m) { return m.GetDiagnosticValues()[2].second == "STALL-07"; } },
        { "image version",
          [] { return ToAdmin("POST", "/login/imageversion", "img-4.2"); },
          { "ResetScreens" },
          [](const CAdminUIMode& m) {
              // The version replaces the last entry alone; the computer name from the earlier
              // record must survive.
              return m.GetDiagnosticValues().back().second == "img-4.2" &&
                     m.GetDiagnosticValues()[2].second == "STALL-07";
          } },
        { "setup summary",
          [] {
              std::unique_ptr<CAppBusPacket> packet = ToAdmin("DATA", "/setup/summary");
              // The fourth and fifth numbers are told apart by the check below: 7 is the stall
              // number and 4410 the store number. The summary is taken into the fields without any
              // call to the recording screens.
              packet->SetPayload(Slot::First, std::make_unique<SetupValues>(SetupValues { 2, 1, 1, 7, 4410, 3, 1 }));
              return packet;
          },
          {},
          [](const CAdminUIMode& m) {
              return m.GetSetupValues().storeNumber == 4410 && m.GetSetupValues().stallNumber == 7 &&
                     m.GetSetupValues().redButtonProvider == 1;
          } },
        { "exit",
          [] { return ToAdmin("POST", "/exit/stall setup"); },
          {},
          [](const CAdminUIMode& m) { return m.IsExitRequested(); } },
        { "not in the table",
          [] { return ToAdmin("POST", "/admin/nothing"); },
          {},
          [](const CAdminUIMode& m) { return m.GetCurrentLayout() == CAdminUIMode::DiagnosticInfo; } },
    };
    ShowAdmin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CAppBusPacket> packet = c.packet();
        ASSERT_TRUE(toUI.Push(packet));
        // Only the packets: the frame's tick would act on the exit request.
        manager.ProcessPackets();
        // Taking the calls also empties the log, so each case is compared with its own calls. An
        // empty expected list means that the packet must cause none.
        EXPECT_EQ(TakeScreenCalls(), c.screenCalls);
        EXPECT_TRUE(c.holds(*mode));
    }
}

TEST_F(AdminUIModeTest, PacketsWhileAnotherModeIsCurrentOnlyChangeTheModesFields)
{
    // ShowAdmin is left out on purpose: the mode has no shown layout here, yet it must accept the
    // packets and keep their values for later.
    Deliver(Layout("/layout/setup/identity"));
    Deliver(ToAdmin("POST", "/login/error", "Locked"));
    Deliver(ToAdmin("POST", "/login/imageversion", "img-5"));
    EXPECT_TRUE(TakeScreenCalls().empty());
    EXPECT_EQ(mode->GetCurrentLayout(), CAdminUIMode::SetupIdentity);
    EXPECT_EQ(mode->GetLoginErrorText(), "Locked");

    // The image version alone: every other value is the empty record's; a later record replaces it whole.
    const CStallDiagnostics defaults;
    CAdminUIMode::DiagnosticValues values = mode->GetDiagnosticValues();
    // The position of a value in this list matters to the checks here, so the size is asserted
    // before entry 14 is read.
    ASSERT_EQ(values.size(), 24u);
    EXPECT_EQ(values.front(), (std::pair<std::string, std::string>("Store", "-1")));
    EXPECT_EQ(values[14], (std::pair<std::string, std::string>("CardReaderStatus", defaults.GetCardReaderStatus())));
    EXPECT_EQ(values.back(), (std::pair<std::string, std::string>("ImageVers", "img-5")));

    std::unique_ptr<CAppBusPacket> packet = ToAdmin("POST", "/admin/info");
    auto info = std::make_unique<CStallDiagnostics>();
    // Only the store number is set, so the record's image version stays at its default.
    info->store = 4410;
    packet->SetPayload(Slot::First, std::move(info));
    Deliver(std::move(packet));
    values = mode->GetDiagnosticValues();
    EXPECT_EQ(values.front().second, "4410");
    // The earlier "img-5" is gone: a record overwrites the separately delivered version too, here
    // with the default "none".
    EXPECT_EQ(values.back().second, "none");
}

TEST_F(AdminUIModeTest, TheLayoutTextsSetTheirLayoutsAndTheStallTypeMovesToTheNetworkStep)
{
    // The numbers are the layouts' enum values. They skip 5, and no text in this table leads to
    // SetupNetwork; that step is reached through SetStallType further down.
    const std::vector<std::pair<std::string, int>> layouts = {
        { "/layout/admin/enterlogincredentials", 0 },
        { "/layout/admin/diagnosticinfo", 1 },
        { "/layout/admin/sonaranalysis", 2 },
        { "/layout/setup/orientation", 3 },
        { "/layout/setup/hardware", 4 },
        { "/layout/setup/identity", 6 },
        { "/layout/setup/timezone", 7 },
        { "/layout/setup/redbtn/auto", 8 },
        { "/layout/setup/redbtn/manual", 9 },
        { "/layout/setup/summary", 10 },
    };
    ShowAdmin();
    for (const auto& [text, value] : layouts) {
        Deliver(Layout(text));
        EXPECT_EQ(mode->GetCurrentLayout(), value) << text;
    }
    // Discards the calls made by the ten layout changes, so that the single ResetScreens below
    // belongs to SetStallType.
    TakeScreenCalls();
    mode->SetStallType(2);
    EXPECT_EQ(mode->GetCurrentLayout(), CAdminUIMode::SetupNetwork);
    EXPECT_EQ(mode->GetSetupValues().stallType, 2);
    EXPECT_EQ(TakeScreenCalls(), std::vector<std::string> { "ResetScreens" });
    // Choosing the stall type is local to the mode. It goes out later, together with the network
    // type, in SendSetupHardware.
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(AdminUIModeTest, TheSendersAddressTheAdminModuleWithTheirPayloads)
{
    // The defaults describe a plain sender: no numbers, no text and a packet type of "-". A case
    // names just what differs, as the retail request does with its "RQST" type.
    struct Case {
        const char* name;
        std::function<void(CAdminUIMode&)> send;
        std::string sent;
        std::vector<int32_t> values = {};
        std::string text = "";
        std::string type = "-";
    };
    // Common ending of the expected strings, receiver then sender. It starts with a space because
    // it is appended directly to the resource.
    const std::string admin = " Module Mgr|AdminModule Admin Mode";
    const std::vector<Case> cases = {
        { "login", [](CAdminUIMode& m) { m.SendLogin("1234"); }, "AUTH /admin/login" + admin, {}, "1234" },
        { "retail",
          [](CAdminUIMode& m) { m.RequestRetailMode(); },
          "ACTIVATE /module Module Mgr Admin Mode",
          {},
          "RetailModule",
          "RQST" },
        { "logoff", [](CAdminUIMode& m) { m.SendLogoff(); }, "POST /admin/logoff" + admin },
        { "refresh payment", [](CAdminUIMode& m) { m.SendRefreshPayment(); }, "POST /admin/refresh/payment" + admin },
        { "restart", [](CAdminUIMode& m) { m.SendRestart(); }, "POST /admin/restart" + admin },
        { "sonar", [](CAdminUIMode& m) { m.SendShowSonar(); }, "SHOW /admin/sonar" + admin },
        { "sonar cancel", [](CAdminUIMode& m) { m.SendSonarCancel(); }, "POST /admin/sonar/cancel" + admin },
        { "setup", [](CAdminUIMode& m) { m.SendSetupRequest(); }, "RQST /setup" + admin },
        { "info", [](CAdminUIMode& m) { m.RequestAdminInfo(); }, "GET /admin/info" + admin },
        { "orientation", [](CAdminUIMode& m) { m.SendSetupOrientation(3); }, "DATA /setup/orientation" + admin, { 3 } },
        { "hardware",
          [](CAdminUIMode& m) {
              // The hardware packet carries two values but the sender takes one: the stall type 1
              // stored here goes first, then the network type 0 from the argument, giving { 1, 0
              // }.
              m.SetStallType(1);
              m.SendSetupHardware(0);
          },
          "DATA /setup/hardware" + admin,
          { 1, 0 } },
        { "identity: stall first",
          [](CAdminUIMode& m) { m.SendSetupIdentity(4410, 7); },
          "DATA /setup/identity" + admin,
          { 7, 4410 } },
        { "time zone", [](CAdminUIMode& m) { m.SendSetupTimezone(2); }, "DATA /setup/timezone" + admin, { 2 } },
        { "red button", [](CAdminUIMode& m) { m.SendSetupRedButton(1); }, "DATA /setup/redbutton" + admin, { 1 } },
        { "retry auto", [](CAdminUIMode& m) { m.SendRetryRedButtonAuto(); },
          "POST /setup/retry/redbutton/auto" + admin },
        { "retry manual", [](CAdminUIMode& m) { m.SendRetryRedButtonManual(); },
          "POST /setup/retry/redbutton/manual" + admin },
        { "retry", [](CAdminUIMode& m) { m.SendSetupRetry(); }, "POST /setup/retry" + admin },
        { "save", [](CAdminUIMode& m) { m.SendSetupSave(); }, "POST /setup/save" + admin },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(*mode);
        // One packet is taken here and the queue must be empty at the end of the round, so a
        // sender that sends twice fails in its own case.
        std::unique_ptr<CAppBusPacket> sent = fromUI.Pop();
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->GetVerb() + " " + sent->GetResource() + " " + sent->GetTo() + " " + sent->GetFrom(), c.sent);
        EXPECT_EQ(sent->GetType(), c.type);
        // The lookup is by type and gives null when the slot holds no SetupData; such packets are
        // compared as an empty list of numbers.
        const SetupData* data = sent->GetPayload<SetupData>(Slot::First);
        EXPECT_EQ(data ? data->values : std::vector<int32_t>(), c.values);
        EXPECT_EQ(PayloadText(*sent, Slot::First), c.text);
        EXPECT_EQ(fromUI.Count(), 0);
    }
    // The setup senders also store what they send. After the table has run, the fields hold
    // orientation 3, stall type 1, network type 0, time zone 2 and red button 1, and
    // SendSetupIdentity(4410, 7) has left store 4410 and stall 7.
    const SetupValues& values = mode->GetSetupValues();
    EXPECT_EQ(std::vector<int>({ values.orientation, values.stallType, values.networkType, values.stallNumber,
                                 values.storeNumber, values.timeZone, values.redButtonProvider }),
              std::vector<int>({ 3, 1, 0, 7, 4410, 2, 1 }));
}

TEST_F(AdminUIModeTest, TheExitRequestLeavesForTheRetailModuleOnTheNextTickOnce)
{
    ShowAdmin();
    Deliver(ToAdmin("POST", "/exit/stall setup"));
    // Deliver has already run a frame, so the request set by the packet has been acted on by now.
    // The table test above processes packets without a frame to see the request still pending.
    std::unique_ptr<CAppBusPacket> sent = fromUI.Pop();
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(sent->Matches("ACTIVATE", "/module"));
    EXPECT_EQ(sent->GetTo(), "Module Mgr");
    EXPECT_EQ(sent->GetFrom(), "Admin Mode");
    EXPECT_EQ(PayloadText(*sent, Slot::First), "RetailModule");
    // Sending clears the request; without that, the further frame below would send a second
    // ACTIVATE.
    EXPECT_FALSE(mode->IsExitRequested());
    manager.Update(0.016f);
    EXPECT_EQ(fromUI.Count(), 0);
}

// The diagnostics are asked for every 10 s while they are shown, and the period starts again on return.
TEST_F(AdminUIModeTest, TheDiagnosticsAreRequestedEveryTenSecondsOnlyWhileShown)
{
    const std::vector<std::string> request = { "GET /admin/info Module Mgr|AdminModule Admin Mode" };
    ShowAdmin();
    Deliver(Layout("/layout/admin/diagnosticinfo"));
    // 9 s after the layout was shown nothing is due; one more second makes 10 and brings the first
    // request. The next 10 s bring exactly one more.
    EXPECT_TRUE(SentAfter(9).empty());
    EXPECT_EQ(SentAfter(1), request);
    EXPECT_EQ(SentAfter(10), request);

    Deliver(Layout("/layout/admin/sonaranalysis"));
    // 30 s would be enough for three requests if the timer ran under another layout.
    EXPECT_TRUE(SentAfter(30).empty());

    // More than 10 s have passed since the last request, so a period that merely continued would
    // fire at once. Silence at 9 s and a request at 10 s show that it starts anew.
    Deliver(Layout("/layout/admin/diagnosticinfo"));
    EXPECT_TRUE(SentAfter(9).empty());
    EXPECT_EQ(SentAfter(1), request);
}

// The busy screen is a root item of the window of its own; its picture moves on once a second while shown.
TEST_F(AdminUIModeTest, TheBusyScreenIsShownOnceAndItsAnimationStepsOnItsOwnRoot)
{
    ShowAdmin();
    Deliver(ToAdmin("SHOW", "/popup/admin/busy"));
    // The second SHOW while the screen is up must change nothing.
    Deliver(ToAdmin("SHOW", "/popup/admin/busy"));
    EXPECT_TRUE(mode->IsBusyShowing());
    int busyRoots = 0;
    for (int i = 0; i < window->GetItemGraph().GetChildCount(); ++i) {
        // Compares addresses, so a count of 1 shows that the item found is a direct child of the
        // window's graph and not nested below another root.
        busyRoots += window->GetItemGraph().GetChildAt(i) == BusyScreen() ? 1 : 0;
    }
    EXPECT_EQ(busyRoots, 1);
    auto* animation = ControllerOf<StallCommon::CBusyBurgerController>(BusyScreen());
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetFrameIndex(), 0);
    // One second on the test clock is one step of the picture, from frame 0 to frame 1.
    g_now += 1;
    manager.Update(0.016f);
    EXPECT_EQ(animation->GetFrameIndex(), 1);

    Deliver(ToAdmin("HIDE", "/popup/admin/busy"));
    EXPECT_FALSE(mode->IsBusyShowing());
    EXPECT_EQ(BusyScreen(), nullptr);

    // Shown again and gone from the window under the mode: the step finds nothing and is skipped.
    Deliver(ToAdmin("SHOW", "/popup/admin/busy"));
    window->RemoveRootItem("BusyScreen");
    g_now += 1;
    manager.Update(0.016f);
    // The mode keeps its own record of showing the busy screen; it does not look at the window, so
    // the answer stays true though the item is gone.
    EXPECT_TRUE(mode->IsBusyShowing());

    // Leaving the mode takes the busy screen away.
    window->CreateRootItem("BusyScreen", "BusyBurger");
    // The item just created under the same name is not the one the mode showed, yet it must go as
    // well when the mode is left.
    Deliver(ToUI("PUT", "/ui/mode", "UI Mgr", "Carhop"));
    EXPECT_FALSE(mode->IsBusyShowing());
    EXPECT_EQ(BusyScreen(), nullptr);
}

}  // namespace
