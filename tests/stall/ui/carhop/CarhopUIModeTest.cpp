// The carhop assist UI mode inside a UI manager on a window without a device, with the stall's own packages.

#include "stall/ui/carhop/CarhopUIMode.h"

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/PaymentPrompt.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/stall_common/StallCommonControllers.h"
#include "utilities/ByteBuffer.h"
#include "utilities/configuration/Configuration.h"

#include "stall/ui/SentPackets.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "lumenkraft/support/TestImages.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "support/BuildPaths.h"

namespace {

using testing_support::LogCapture;
using Slot = CAppBusPacket::PayloadIndex;

// The busy animation's clock, in whole seconds.
int64_t g_seconds = 0;
// Runs the real carhop mode through a real manager: packets pushed into the incoming queue reach
// the mode on the next Update, and the results are read from the mode's getters, the window's
// pop-ups, the log and the outgoing queue. Activation and leaving matter throughout, because
// activation clears the visit's data and an inactive mode has no layout. The fixture swaps in a
// recording compositor and this hand-set clock, so no device is needed and the busy animation
// moves only when a test changes the seconds.
int64_t TestSeconds() { return g_seconds; }

// A packet from the carhop assist module as the UI manager hands it on, the mode's hop first.
std::unique_ptr<CAppBusPacket> ModePacket(const std::string& verb, const std::string& resource,
                                          const std::vector<std::string>& texts = {})
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
    packet->SetTo("UI Mgr|Carhop");
    for (size_t i = 0; i < texts.size(); ++i) {
        // Text number i goes into the slot i places after the first, so { "Bob", "2", "5" } fills
        // the first three slots in order.
        packet->SetPayload(static_cast<Slot>(static_cast<int>(Slot::First) + static_cast<int>(i)),
                           std::make_unique<std::string>(texts[i]));
    }
    return packet;
}

// A stall UI whose "Carhop" mode is the real one; the other two only do what the base does.
class CarhopUIModeTest : public ::testing::Test {
protected:
    // The configuration comes first, since the mode reads the stall number from it. The queues and
    // the mode factory are set before the packages are loaded and the manager gets its window, and
    // only then is the mode looked up.
    void SetUp() override
    {
        RegisterConfigDefaults();
        g_pConfiguration->SetInt("Setup", "StallNumber", 17, "Test");
        g_seconds = 0;
        auto compositor = std::make_unique<testing_support::RecordingCompositor>();
        m_window = std::make_unique<CLKWnd>(std::move(compositor));
        m_manager.SetInQueue(&m_toUI);
        m_manager.SetOutQueue(&m_fromUI);
        // The factory is asked by name, so only "Carhop" gets the mode under test, with the
        // packages of the build folder and the hand-set clock.
        m_manager.SetModeFactory([](const std::string& name) -> std::unique_ptr<CBaseUIMode> {
            if (name == "Carhop") {
                return std::make_unique<CCarhopAssistUIMode>((testing_support::BuildFolder() + "/stall/"),
                                                             &TestSeconds);
            }
            return std::make_unique<CBaseUIMode>();
        });
        m_manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        g_pUIManager = &m_manager;
        m_manager.SetHost(m_window.get());
        // The manager owns the mode; the cast also proves that the factory above made it.
        m_mode = dynamic_cast<CCarhopAssistUIMode*>(m_manager.FindMode("Carhop"));
        // A fatal failure in SetUp makes the test framework skip the test body but still run
        // TearDown, so no test goes on with a null mode.
        ASSERT_NE(m_mode, nullptr);
    }

    // The global pointer is cleared first so that nothing finds a manager that is being taken
    // down. Shutdown runs while the window and the queues still exist, and the configuration goes
    // last because the manager may not outlive it in use.
    void TearDown() override
    {
        g_pUIManager = nullptr;
        m_manager.Shutdown();
        DeleteConfiguration();
    }

    // Queues the packet for the UI and runs one frame.
    void Deliver(std::unique_ptr<CAppBusPacket> packet)
    {
        // A failed assertion leaves only this helper, not the calling test, which then goes on
        // without the frame having run.
        ASSERT_TRUE(m_toUI.Push(packet));
        m_manager.Update(0.016f);
    }

    // Runs frames until the customer's picture has been decoded and taken (or the wait gives up).
    void FramesUntilPictureTaken()
    {
        // The deadline uses the real steady clock and not the test's seconds, because the decoding
        // takes real time and the fake clock stands still while waiting.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_mode->IsProfileImagePending() && std::chrono::steady_clock::now() < deadline) {
            m_manager.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Tells a finished decode from a wait that ran out after a minute.
        ASSERT_FALSE(m_mode->IsProfileImagePending());
    }

    void SwitchTo(const std::string& mode)
    {
        // The address has no mode hop, unlike that of ModePacket, so the manager takes the packet
        // itself. The switch is complete when this returns, as Deliver runs the frame.
        std::unique_ptr<CAppBusPacket> packet = MakePacket("PUT", "/ui/mode");
        packet->SetTo("UI Mgr");
        packet->SetPayload(Slot::First, std::make_unique<std::string>(mode));
        Deliver(std::move(packet));
    }

    // Pop-ups hang directly under the window's item graph, so they are looked up there and not
    // below the manager's root.
    CLKBaseItem* Popup(const char* id) { return m_window->GetItemGraph().FindChild(id); }
    // Null while the carhop mode is not on screen; ShownScreens then returns an empty list.
    CLKBaseItem* Layout() { return m_manager.FindItem("MainId.base.Carhop"); }
    // The carhop screens that show, in the layout's order.
    std::vector<std::string> ShownScreens()
    {
        std::vector<std::string> shown;
        for (const char* id : { "Login", "Ticket", "SubTicket", "Payment" }) {
            CLKBaseItem* screen = Layout() ? Layout()->FindChild(id) : nullptr;
            if (screen && screen->IsVisible()) {
                shown.push_back(id);
            }
        }
        return shown;
    }

    std::vector<std::string> TakeSent() { return TakeSentPackets(m_fromUI); }

    // Declared first and so destroyed last: it still captures what the members below log while
    // they are destroyed.
    LogCapture m_log;
    CAppBusQueue m_toUI;
    CAppBusQueue m_fromUI;
    std::unique_ptr<CLKWnd> m_window;
    // Declared after the queues and the window that it points to, so it is destroyed before them.
    CUIManager m_manager;
    // Borrowed from the manager and valid only as long as the manager keeps its modes.
    CCarhopAssistUIMode* m_mode = nullptr;
};

TEST_F(CarhopUIModeTest, LoadsItsPackageAndActivationShowsAFreshLoginScreenUnderTheMainLayer)
{
    CLKPackageManager& packages = GetPackageManager();
    EXPECT_TRUE(packages.IsPackageLoaded("Carhop"));
    EXPECT_EQ(m_mode->GetCurrentLayout(), CCarhopAssistUIMode::Login);
    // The configured 17 is not taken over before the first activation; until then the number is
    // -1, as is the code of a mobile customer who is not there.
    EXPECT_EQ(m_mode->GetDisplayNumber(), -1);
    EXPECT_EQ(m_mode->GetMobileCode(), -1);
    EXPECT_TRUE(m_mode->IsPaymentNavigationEnabled());
    EXPECT_EQ(m_mode->GetProfileImageName(), "empty_profile.png");

    SwitchTo("Carhop");
    const std::vector<CTString> stack = packages.GetStack();
    ASSERT_FALSE(stack.empty());
    // The last entry of the stack is the package put there most recently, here the one of the mode
    // just activated.
    EXPECT_EQ(stack.back(), "Carhop");
    ASSERT_NE(Layout(), nullptr);
    EXPECT_EQ(Layout(), m_mode->GetRoot());
    EXPECT_EQ(ShownScreens(), (std::vector<std::string> { "Login" }));
    // Now the configured stall number shows, since there is no mobile code to take its place.
    EXPECT_EQ(m_mode->GetDisplayNumber(), 17);
    EXPECT_EQ(m_mode->GetDisplayNumberText(), "17");

    // A visit in progress: another screen, data, an error and the busy pop-up.
    Deliver(ModePacket("PUT", "/ui/layout", { "/layout/carhopassist/ticket" }));
    Deliver(ModePacket("POST", "/ticket/selectiondata", { "Kim P." }));
    Deliver(ModePacket("POST", "/ticket/error", { "No such ticket" }));
    Deliver(ModePacket("DISABLE", "/payment/navigation"));
    Deliver(ModePacket("SHOW", "/popup/carhopassist/busy"));
    auto hello = ModePacket("CUSTOMER", "/hello");
    auto customer = std::make_unique<CCustomerInfo>();
    customer->SetFirstName("Ann [VIP]");
    hello->SetPayload(Slot::First, std::move(customer));
    Deliver(std::move(hello));
    EXPECT_EQ(ShownScreens(), (std::vector<std::string> { "Ticket" }));
    // The pop-up must be up before the mode is left, or its absence afterwards would prove
    // nothing.
    EXPECT_NE(Popup("BusyModalID"), nullptr);

    // Leaving takes the layout, the package and the pop-up away.
    SwitchTo("Admin");
    EXPECT_EQ(Layout(), nullptr);
    // The layout is gone for good after leaving, so a pointer into the old item tree must not be
    // kept across a mode switch.
    EXPECT_EQ(m_mode->GetRoot(), nullptr);
    EXPECT_EQ(Popup("BusyModalID"), nullptr);
    EXPECT_FALSE(m_mode->IsBusyShowing());
    const std::vector<CTString> after = packages.GetStack();
    // Counts the whole stack and not just its end, so an entry buried under another package would
    // be found too.
    EXPECT_EQ(std::count(after.begin(), after.end(), CTString("Carhop")), 0);

    // Coming back starts at a fresh login screen; the customer stays.
    SwitchTo("Carhop");
    EXPECT_EQ(ShownScreens(), (std::vector<std::string> { "Login" }));
    // Name, error and the navigation lock set above are all back at their starting values, so
    // nothing of one visit leaks into the next.
    EXPECT_EQ(m_mode->GetCarhopName(), "");
    EXPECT_FALSE(m_mode->HasTicketError());
    EXPECT_EQ(m_mode->GetTicketErrorText(), "");
    EXPECT_TRUE(m_mode->IsPaymentNavigationEnabled());
    EXPECT_EQ(Popup("BusyModalID"), nullptr);
    // The activation's own refresh has used up the request to empty the login field.
    EXPECT_FALSE(m_mode->IsLoginResetRequested());
    EXPECT_TRUE(m_mode->IsCustomerPresent());
    // Brackets in the name would open a tag of the rich-text copy.
    EXPECT_EQ(m_mode->GetCustomerFirstName(), "Ann (VIP)");
}

// What each packet from the module does to the mode's state and to the carhop screens, from a fresh activation.
TEST_F(CarhopUIModeTest, EachPacketChangesTheStateAsTheTableSays)
{
    using Mode = CCarhopAssistUIMode;
    struct Case {
        const char* name;
        // Functions that make packets, not the packets themselves: a packet sits in a unique_ptr,
        // which cannot be copied out of the initializer list that fills the table.
        std::vector<std::function<std::unique_ptr<CAppBusPacket>()>> packets;
        // Checked after the last packet of the case and before the mode is left.
        std::function<bool(const Mode&)> state;
        std::vector<std::string> shown;
        // Null means that no particular line is expected, only that no warning is logged.
        const char* logged;
    };
    const auto packet = [](const char* verb, const char* resource, std::vector<std::string> texts = {}) {
        // Captures by copy because the packet is made long after this call has returned. The verb
        // and resource are only copied as pointers, which holds because the table passes string
        // literals.
        return [=] { return ModePacket(verb, resource, texts); };
    };
    const std::vector<Case> cases = {
        { "login layout",
          { packet("PUT", "/ui/layout", { "/layout/carhopassist/ticket" }),
            packet("PUT", "/ui/layout", { "/layout/carhopassist/login" }) },
          [](const Mode& m) { return m.GetCurrentLayout() == Mode::Login; },
          { "Login" },
          "Received module pkt to activate login layout" },
        { "ticket layout",
          { packet("PUT", "/ui/layout", { "/layout/carhopassist/ticket" }) },
          [](const Mode& m) { return m.GetCurrentLayout() == Mode::Ticket; },
          { "Ticket" },
          "Received module pkt to activate ticket layout" },
        { "subticket layout",
          { packet("PUT", "/ui/layout", { "/layout/carhopassist/subticket" }) },
          [](const Mode& m) { return m.GetCurrentLayout() == Mode::Subticket; },
          { "SubTicket" },
          "Received module pkt to activate subticket layout" },
        { "payment layout",
          { packet("PUT", "/ui/layout", { "/layout/carhopassist/payment" }) },
          [](const Mode& m) { return m.GetCurrentLayout() == Mode::Payment; },
          { "Payment" },
          "Received module pkt to activate payment layout" },
        { "unknown layout keeps the layout",
          { packet("PUT", "/ui/layout", { "/layout/carhopassist/ticket" }),
            packet("PUT", "/ui/layout", { "/layout/other" }) },
          [](const Mode& m) { return m.GetCurrentLayout() == Mode::Ticket; },
          { "Ticket" },
          "Received module pkt to activate unknown layout: /layout/other" },
        { "SHOW /payment waits for the next refresh",
          { packet("SHOW", "/payment") },
          [](const Mode& m) { return m.GetCurrentLayout() == Mode::Payment; },
          { "Login" },
          "Received module pkt to activate payment layout" },
        { "login error",
          { packet("POST", "/login/error", { "Bad badge" }) },
          [](const Mode& m) { return m.HasLoginError() && m.GetLoginErrorText() == "Bad badge"; },
          { "Login" },
          nullptr },
        { "ticket error",
          { packet("POST", "/ticket/error", { "No ticket" }) },
          [](const Mode& m) { return m.HasTicketError() && m.GetTicketErrorText() == "No ticket"; },
          { "Login" },
          nullptr },
        { "subticket error",
          { packet("POST", "/subticket/error", { "Paid" }) },
          [](const Mode& m) { return m.HasSubticketError() && m.GetSubticketErrorText() == "Paid"; },
          { "Login" },
          nullptr },
        { "resets last one refresh",
          { packet("POST", "/login/reset"), packet("POST", "/ticket/reset"), packet("POST", "/subticket/reset") },
          [](const Mode& m) {
              // Deliver runs a frame after each packet, so the refresh has already used up all
              // three requests when this looks at them.
              return !m.IsLoginResetRequested() && !m.IsTicketResetRequested() && !m.IsSubticketResetRequested();
          },
          { "Login" },
          nullptr },
        { "navigation off",
          { packet("DISABLE", "/payment/navigation") },
          [](const Mode& m) { return !m.IsPaymentNavigationEnabled(); },
          { "Login" },
          nullptr },
        { "navigation on again",
          { packet("DISABLE", "/payment/navigation"), packet("ENABLE", "/payment/navigation") },
          [](const Mode& m) { return m.IsPaymentNavigationEnabled(); },
          { "Login" },
          nullptr },
        { "carhop name",
          { packet("POST", "/ticket/selectiondata", { "Kim P." }) },
          [](const Mode& m) { return m.GetCarhopName() == "Kim P."; },
          { "Login" },
          nullptr },
        { "ticket number from the second value",
          { packet("POST", "/subticket/selectiondata", { "Bob", "3" }) },
          [](const Mode& m) { return m.GetSelectedTicketNumber() == 3; },
          { "Login" },
          nullptr },
        { "ticket number that is no number",
          { packet("POST", "/subticket/selectiondata", { "Bob", "3" }),
            packet("POST", "/subticket/selectiondata", { "Bob", "x" }) },
          [](const Mode& m) { return m.GetSelectedTicketNumber() == 0; },
          { "Login" },
          nullptr },
        { "payment selection",
          { packet("POST", "/payment/selectiondata", { "Bob", "2", "5" }) },
          [](const Mode& m) { return m.GetSelectedTicketNumber() == 2 && m.GetSelectedSubticketNumber() == 5; },
          { "Login" },
          nullptr },
        { "dropped packets",
          { packet("POST", "/payment/event"), packet("HIDE", "/payment"), packet("POST", "/event/tip") },
          [](const Mode& m) { return m.GetCurrentLayout() == Mode::Login; },
          { "Login" },
          nullptr },
        { "unexpected packet",
          { packet("GET", "/nothing") },
          [](const Mode& m) { return m.GetCurrentLayout() == Mode::Login; },
          { "Login" },
          "Unexpected packet type: GET /nothing" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an activation, which undoes the layout, errors and lock that the
        // case before it left.
        SwitchTo("Carhop");
        // The result is dropped on purpose: the call takes away what the switch logged, so the
        // lines read below belong to the case's packets.
        m_log.Messages();
        for (const auto& make : c.packets) {
            Deliver(make());
        }
        EXPECT_TRUE(c.state(*m_mode));
        // State and screen are compared separately because they can differ: after SHOW /payment
        // the current layout is already Payment while the login screen is still the one drawn.
        EXPECT_EQ(ShownScreens(), c.shown);
        std::string logged;
        for (const std::string& line : m_log.Messages()) {
            logged += line + "\n";
        }
        // The expected text may stand anywhere in the joined lines, so the case does not depend on
        // a prefix or on other messages around it.
        if (c.logged) {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        } else {
            EXPECT_EQ(logged.find("Warning"), std::string::npos) << logged;
        }
        // Packets of the table change only the mode; none of them makes the UI answer the modules.
        EXPECT_TRUE(TakeSent().empty());
        // Leaves the mode so that the next round's switch is a real activation and not a request
        // for the mode already shown.
        SwitchTo("Admin");
    }
}

TEST_F(CarhopUIModeTest, APaymentPromptReplacesTheLastOne)
{
    SwitchTo("Carhop");
    auto first = ModePacket("PUT", "/payment/prompt");
    auto prompt = std::make_unique<CPaymentPrompt>();
    prompt->SetType(3);
    first->SetPayload(Slot::First, std::move(prompt));
    Deliver(std::move(first));
    // Stops the test before the next line would read through a null prompt.
    ASSERT_NE(m_mode->GetPaymentPrompt(), nullptr);
    EXPECT_EQ(m_mode->GetPaymentPrompt()->GetType(), 3);
    auto second = ModePacket("PUT", "/payment/prompt");
    // The pointer was moved into the first packet and is empty by now, so it can take the second
    // prompt.
    prompt = std::make_unique<CPaymentPrompt>();
    prompt->SetType(4);
    second->SetPayload(Slot::First, std::move(prompt));
    Deliver(std::move(second));
    // The new type 4 and not the earlier 3: prompts are not queued, and the latest one is what the
    // payment screen gets.
    EXPECT_EQ(m_mode->GetPaymentPrompt()->GetType(), 4);
}

TEST_F(CarhopUIModeTest, TheBusyPopUpWinsOverTheDisconnectedOneWhichShowsWhenBusyEnds)
{
    SwitchTo("Carhop");
    // The disconnected pop-up comes first here, so the busy one has to push it aside and not
    // merely keep it from appearing.
    Deliver(ModePacket("SHOW", "/popup/carhopassist/disconnected"));
    EXPECT_NE(Popup("Disconnected"), nullptr);
    EXPECT_TRUE(m_mode->IsDisconnectedShowing());

    Deliver(ModePacket("SHOW", "/popup/carhopassist/busy"));
    EXPECT_NE(Popup("BusyModalID"), nullptr);
    EXPECT_EQ(Popup("Disconnected"), nullptr);
    // This tells whether the pop-up is on the screen, not whether it was asked for: the request is
    // remembered and takes effect again once busy ends.
    EXPECT_FALSE(m_mode->IsDisconnectedShowing());

    // A refresh of its own (an unknown layout) makes the requested pop-up again.
    Deliver(ModePacket("PUT", "/ui/layout", { "/layout/other" }));
    EXPECT_NE(Popup("BusyModalID"), nullptr);
    EXPECT_EQ(Popup("Disconnected"), nullptr);

    Deliver(ModePacket("HIDE", "/popup/carhopassist/busy"));
    EXPECT_EQ(Popup("BusyModalID"), nullptr);
    // Back without a second SHOW, because only its own HIDE withdraws the request.
    EXPECT_NE(Popup("Disconnected"), nullptr);

    Deliver(ModePacket("HIDE", "/popup/carhopassist/disconnected"));
    EXPECT_EQ(Popup("Disconnected"), nullptr);
    // Both pop-ups lay over the login screen, which was never switched away underneath them.
    EXPECT_EQ(ShownScreens(), (std::vector<std::string> { "Login" }));
}

// The retail screen is the customer's while the mode is inactive: no pop-up of the mode is left on it or made
// over it by what the module still sends.
TEST_F(CarhopUIModeTest, AnInactiveModeDrawsNoPopUp)
{
    SwitchTo("Carhop");
    Deliver(ModePacket("SHOW", "/popup/carhopassist/busy"));
    // Makes sure that there is a pop-up to lose before the mode is left.
    ASSERT_NE(Popup("BusyModalID"), nullptr);
    SwitchTo("Retail");
    EXPECT_EQ(Popup("BusyModalID"), nullptr);
    // One layout change, both pop-up requests and an error, as each of these reaches the mode even
    // while another one is on screen.
    for (const auto& [verb, resource] :
         std::vector<std::pair<std::string, std::string>> { { "PUT", "/ui/layout" },
                                                            { "SHOW", "/popup/carhopassist/disconnected" },
                                                            { "SHOW", "/popup/carhopassist/busy" },
                                                            { "POST", "/login/error" } }) {
        // The same text goes along with each packet; it matters as a layout name for the first,
        // and the checks look only at pop-ups.
        Deliver(ModePacket(verb, resource, { "/layout/carhopassist/payment" }));
        EXPECT_EQ(Popup("BusyModalID"), nullptr) << verb << " " << resource;
        EXPECT_EQ(Popup("Disconnected"), nullptr) << verb << " " << resource;
    }
    // Back on the screen, the mode starts afresh as ever.
    SwitchTo("Carhop");
    // The SHOW packets that arrived while the mode was away are not made up for now: activation
    // drops the requests, and the payment layout asked for above is dropped as well.
    EXPECT_EQ(Popup("BusyModalID"), nullptr);
    EXPECT_EQ(ShownScreens(), (std::vector<std::string> { "Login" }));
}

// The busy pop-up is a root item of the window, not below the UI manager's root.
TEST_F(CarhopUIModeTest, TheBusyAnimationStepsOnTheBusyPopUpOnceASecond)
{
    SwitchTo("Carhop");
    // No pop-up: the ticks find nothing to step.
    g_seconds = 1;
    // Runs a frame with a changed second and no pop-up, so the animation step has to cope with
    // finding no item.
    m_manager.Update(0.016f);

    Deliver(ModePacket("SHOW", "/popup/carhopassist/busy"));
    // The controller hangs on the concrete item class, so the base pointer from the lookup is cast
    // first.
    auto* busy = dynamic_cast<Core::CLKItem*>(Popup("BusyModalID"));
    ASSERT_NE(busy, nullptr);
    auto* animation = dynamic_cast<StallCommon::CBusyBurgerController*>(busy->GetController());
    ASSERT_NE(animation, nullptr);
    // The pop-up was made during second 1 and starts at frame 0; the time that passed before it
    // existed does not count.
    EXPECT_EQ(animation->GetFrameIndex(), 0);

    g_seconds = 2;
    m_manager.Update(0.016f);
    // The second went from 1 to 2, so the animation is one frame on.
    EXPECT_EQ(animation->GetFrameIndex(), 1);
    m_manager.Update(0.016f);
    // Another frame within second 2 changes nothing: the step follows the clock and not the number
    // of updates.
    EXPECT_EQ(animation->GetFrameIndex(), 1);
    g_seconds = 3;
    m_manager.Update(0.016f);
    EXPECT_EQ(animation->GetFrameIndex(), 2);
}

TEST_F(CarhopUIModeTest, TheSendersAddressTheModulesAsTheTableSays)
{
    SwitchTo("Carhop");
    // Throws away whatever the activation queued, so the first case compares only its own packet.
    TakeSent();
    struct Case {
        const char* name;
        std::function<void(CCarhopAssistUIMode&)> send;
        // A list, since one call can send more than one packet, as the diagnostics request does.
        std::vector<std::string> sent;
    };
    // The part shared by the packets to the assist module: receiver, sender, and the place where a
    // text follows. With the credentials "4711" appended, the line ends in "CarhopMode ; 4711";
    // without a text it ends after the last separator.
    const std::string toModule = " ; Module Mgr|CarhopAssistModule ; CarhopMode ; ";
    const std::vector<Case> cases = {
        { "activity", [](auto& m) { m.SendActivity(); }, { "POST /activity -" + toModule } },
        { "credentials",
          [](auto& m) { m.SendLoginCredentials("4711"); },
          { "POST /login/credentials -" + toModule + "4711" } },
        { "select ticket", [](auto& m) { m.SendSelectTicket("12"); }, { "POST /select/ticket -" + toModule + "12" } },
        { "confirm ticket",
          [](auto& m) { m.SendConfirmTicket("12"); },
          { "POST /confirm/ticket -" + toModule + "12" } },
        { "select subticket",
          [](auto& m) { m.SendSelectSubticket("2"); },
          { "POST /select/subticket -" + toModule + "2" } },
        { "subticket back", [](auto& m) { m.SendSubticketBack(); }, { "POST /subticket/back -" + toModule } },
        { "payment back", [](auto& m) { EXPECT_TRUE(m.SendPaymentBack()); }, { "POST /payment/back -" + toModule } },
        { "checkout",
          [](auto& m) { m.SendCustomerCheckout(); },
          { "CHECKOUT /customer RQST ; Module Mgr|RetailModule ; Carhop Mode ; " } },
        { "retail",
          [](auto& m) { m.RequestRetailMode(); },
          { "ACTIVATE /module - ; Module Mgr ; CarhopMode ; RetailModule" } },
        { "leave payment",
          [](auto& m) { EXPECT_TRUE(m.LeavePayment()); },
          { "ACTIVATE /module - ; Module Mgr ; CarhopMode ; RetailModule" } },
        { "diagnostics",
          [](auto& m) { m.RequestAdminDiagnostics(); },
          { "ACTIVATE /module - ; Module Mgr ; Carhop Mode ; AdminModule",
            "SHOW /admin/diagnostics RQST ; Module Mgr|AdminModule ;  ; " } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(*m_mode);
        // The lines are compared exactly, sender included: checkout and the first diagnostics
        // packet come from "Carhop Mode" with a space, most others from "CarhopMode", and the
        // /admin/diagnostics packet has an empty sender. Changing one of these strings in the mode
        // means changing the table.
        EXPECT_EQ(TakeSent(), c.sent);
    }

    Deliver(ModePacket("SHOW", "/mode/retail"));
    // A SHOW from the module leads to the same packet as RequestRetailMode: the mode does not
    // switch itself but asks the module manager to activate retail.
    EXPECT_EQ(TakeSent(), (std::vector<std::string> { "ACTIVATE /module - ; Module Mgr ; CarhopMode ; RetailModule" }));

    // Without payment navigation the payment screen cannot be left.
    Deliver(ModePacket("DISABLE", "/payment/navigation"));
    // Both calls returned true in the table above. With the lock on they return false and queue
    // nothing, so a caller can tell that the screen stays.
    EXPECT_FALSE(m_mode->SendPaymentBack());
    EXPECT_FALSE(m_mode->LeavePayment());
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(CarhopUIModeTest, CustomerPacketsKeepTheRecordWithParenthesesAndForgetItWhenTheCustomerLeaves)
{
    auto hello = ModePacket("CUSTOMER", "/hello");
    auto customer = std::make_unique<CCustomerInfo>();
    customer->SetFirstName("[Ann]");
    customer->SetLastName("Lee [VIP]");
    hello->SetPayload(Slot::First, std::move(customer));
    // Not current: only the fields change.
    Deliver(std::move(hello));
    EXPECT_TRUE(m_mode->IsCustomerPresent());
    // Both brackets are replaced, each by the matching parenthesis, and the rest of the name is
    // kept.
    EXPECT_EQ(m_mode->GetCustomerFirstName(), "(Ann)");
    ASSERT_NE(m_mode->GetCustomer(), nullptr);
    // The last name is cleaned in the stored record itself, so whoever reads the record gets the
    // replaced form too.
    EXPECT_EQ(m_mode->GetCustomer()->GetLastName(), "Lee (VIP)");

    for (const char* gone : { "/goodbye", "/none", "/complete" }) {
        SCOPED_TRACE(gone);
        auto again = ModePacket("CUSTOMER", "/hello");
        // A new customer for each round, as otherwise the second and third packets would find
        // nobody to forget and pass without doing anything.
        again->SetPayload(Slot::First, std::make_unique<CCustomerInfo>());
        Deliver(std::move(again));
        Deliver(ModePacket("CUSTOMER", gone));
        EXPECT_FALSE(m_mode->IsCustomerPresent());
        // The record itself is dropped, so a pointer from GetCustomer must not be kept past one of
        // these packets.
        EXPECT_EQ(m_mode->GetCustomer(), nullptr);
        EXPECT_EQ(m_mode->GetCustomerFirstName(), "");
        EXPECT_TRUE(m_mode->UsesDefaultProfileImage());
    }
}

TEST_F(CarhopUIModeTest, AProfileImageGoesIntoTheProfilePackageAndTheScreensReadItAgain)
{
    SwitchTo("Carhop");
    // Looked up after the switch because the layout exists only while the mode is shown; the
    // pointer is used to the end of the test, so the mode must stay active until then.
    CLKBaseItem* image = m_manager.FindItem("MainId.base.Carhop.Payment.CustomerBase.CustomerInfoArea.CustomerImage");
    ASSERT_NE(image, nullptr);
    const auto bytes = [](const std::string& data) {
        // The buffer is sized to the data and filled from its start, so zero bytes inside a
        // picture are carried along as well.
        auto buffer = std::make_unique<CByteBuffer>(data.size());
        buffer->Write(0, data.data(), data.size());
        return buffer;
    };

    // Bytes that are no picture: the package is made, the default image stays.
    auto broken = ModePacket("CUSTOMER", "/profileImage");
    broken->SetPayload(Slot::First, bytes("not a picture"));
    Deliver(std::move(broken));
    // Also waits for bytes that cannot be decoded: the pending state has to end on a failure too,
    // or the mode would wait for this picture forever.
    FramesUntilPictureTaken();
    CLKPackageManager& packages = GetPackageManager();
    ASSERT_TRUE(packages.IsPackageLoaded("CustomerCarhopProfile"));
    // The profile package lies on top of the stack, above the mode's own package.
    EXPECT_EQ(packages.GetStack().back(), "CustomerCarhopProfile");
    EXPECT_TRUE(m_mode->UsesDefaultProfileImage());
    EXPECT_EQ(m_mode->GetProfileImageName(), "empty_profile.png");

    auto picture = ModePacket("CUSTOMER", "/profileImage");
    picture->SetPayload(Slot::First, bytes(testing_support::MakeJpeg(8, 8, { 200, 10, 10, 255 })));
    Deliver(std::move(picture));
    // The decoded picture is taken over during an Update, so the checks below would be too early
    // right after the delivery.
    FramesUntilPictureTaken();
    EXPECT_FALSE(m_mode->UsesDefaultProfileImage());
    // The name the screens use changes only with a picture that could be decoded; after the broken
    // bytes it was still the default.
    EXPECT_EQ(m_mode->GetProfileImageName(), "customer_carhop_profile.jpg");
    EXPECT_TRUE(packages.GetPackage("CustomerCarhopProfile")->HasImage("customer_carhop_profile.jpg"));
    CTString source;
    // Emptied before the picture is stored, then set again by the redraw, so the new picture is read.
    ASSERT_TRUE(image->GetProperty("image-src", source));
    EXPECT_EQ(source, "customer_carhop_profile.jpg");
    const std::vector<CTString> stack = packages.GetStack();
    // Two deliveries, one entry: the second picture reuses the package made for the first and does
    // not stack it again.
    EXPECT_EQ(std::count(stack.begin(), stack.end(), CTString("CustomerCarhopProfile")), 1);
}

TEST_F(CarhopUIModeTest, AMobileCodeTakesThePlaceOfTheStallNumberAndRefreshesOnlyWhileCurrent)
{
    // Puts the number and the flag into the slots where the mode looks for them, with the exact
    // types int32_t and bool.
    const auto code = [](int32_t value, bool flag) {
        auto packet = ModePacket("POST", "/mobilecode");
        packet->SetPayload(Slot::First, std::make_unique<int32_t>(value));
        packet->SetPayload(Slot::Second, std::make_unique<bool>(flag));
        return packet;
    };
    // Not current: stored, no screens touched and no pop-up made.
    Deliver(ModePacket("SHOW", "/popup/carhopassist/busy"));
    Deliver(code(42, true));
    EXPECT_EQ(m_mode->GetMobileCode(), 42);
    // The flag is stored just as it came, next to the code.
    EXPECT_TRUE(m_mode->GetMobileCodeFlag());

    SwitchTo("Carhop");
    // The code 42 was received before the activation and outlives it, and it wins over the
    // configured 17.
    EXPECT_EQ(m_mode->GetDisplayNumber(), 42);
    // Zero and negative numbers both mean that there is no code; the display then falls back to
    // the stall number.
    for (int32_t none : { 0, -1 }) {
        Deliver(code(none, false));
        EXPECT_EQ(m_mode->GetDisplayNumber(), 17) << none;
        EXPECT_FALSE(m_mode->GetMobileCodeFlag());
    }
    // Current: the code refreshes, and so makes the requested busy pop-up.
    Deliver(ModePacket("SHOW", "/popup/carhopassist/busy"));
    Deliver(code(7, false));
    EXPECT_NE(Popup("BusyModalID"), nullptr);
    // A positive code takes over at once, without another activation.
    EXPECT_EQ(m_mode->GetDisplayNumberText(), "7");
}

}  // namespace

namespace {

// No mode factory is set here, unlike in the fixture above, so the mode found under "Carhop" is
// the one the manager registers on its own.
TEST(CarhopUIModeRegistrationTest, TheUIManagerRegistersTheCarhopAssistModeAsCarhop)
{
    LogCapture log;
    RegisterConfigDefaults();
    {
        // The inner block ends the lives of the manager and then the window before the
        // configuration is deleted below.
        CLKWnd window(std::make_unique<testing_support::RecordingCompositor>());
        CUIManager manager;
        manager.LoadPackages(testing_support::BuildFolder() + "/stall/");
        manager.SetHost(&window);
        EXPECT_NE(dynamic_cast<CCarhopAssistUIMode*>(manager.FindMode("Carhop")), nullptr);
        // Called while the window still exists, as the manager was given a pointer to it.
        manager.Shutdown();
    }
    DeleteConfiguration();
}

}  // namespace
