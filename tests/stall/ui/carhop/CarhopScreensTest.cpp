// The carhop screens driven through their widgets' events, with the module's answers delivered to the mode.
#include "CarhopScreenFixture.h"

namespace {

using namespace carhop_testing;
using Strings = std::vector<std::string>;

// Plays a carhop's visit from both ends: Type and Fire raise widget events, ToCarhop and Deliver
// hand in the module's answers, and the checks read texts, visibility and focus back from the item
// tree. TakeSent empties the UI's outgoing queue, so each check of sent packets covers only what
// was queued since the last call. ShowCarhop drains the queue too, which is why every test begins
// with it and why packets of the activation never show up in an expected list.
class CarhopScreensTest : public CarhopScreenFixture {};

TEST_F(CarhopScreensTest, LoginMasksTwentyFourDigitsAndSendsThemOnNext)
{
    ShowCarhop();
    EXPECT_EQ(VisibleScreens(), Strings { "Login" });
    // Thirty digits go in but the entry stops at 24, so the mask below has 24 stars and the last
    // six keys change nothing in the field.
    Type("Login", "123456789012345678901234567890");
    EXPECT_EQ(Text("Login", "Container.Input.Text"), std::string(24, '*'));
    // Every key reports activity first.
    const Strings sent = TakeSent(true);
    // One packet for each of the 30 keys, including the six that the full field refused.
    EXPECT_EQ(sent.size(), 30u);
    EXPECT_EQ(sent.front(), "POST /activity");

    Fire("Login", "Container.NextButton");
    // The clear digits leave the UI only here: the first 24 typed, which are 1234567890 twice and
    // then 1234.
    EXPECT_EQ(TakeSent(), Strings { "POST /login/credentials [123456789012345678901234]" });
    // The module's reset after a submission empties the entry, the busy pop-up shows meanwhile.
    ToCarhop("SHOW", "/popup/carhopassist/busy");
    ToCarhop("POST", "/login/reset");
    EXPECT_NE(window->GetItemGraph().FindChild("BusyModalID"), nullptr);
    EXPECT_EQ(Text("Login", "Container.Input.Text"), "");
    // One star after one key shows that the reset emptied the stored digits and not just the text;
    // had the 24 been kept, the mask would still be full.
    Type("Login", "5");
    EXPECT_EQ(Text("Login", "Container.Input.Text"), "*");
}

TEST_F(CarhopScreensTest, LoginErrorShowsUntilTheNextKeyAndClearEmptiesTheField)
{
    ShowCarhop();
    Type("Login", "12");
    ToCarhop("POST", "/login/error", { "Invalid security code. Please try again." });
    EXPECT_TRUE(Visible("Login", "Container.Error"));
    EXPECT_EQ(Text("Login", "Container.Error.Text"), "Invalid security code. Please try again.");
    // The error leaves the entry alone, so the two digits stay and the next key makes three stars.
    EXPECT_EQ(Text("Login", "Container.Input.Text"), "**");

    // Touching the field forgets the error without a redraw: it stays until the next one.
    Fire("Login", "Container.Input.MouseArea", "onPrimaryClick");
    // The flag of the mode and the widget on the screen part ways here: the flag is already off
    // while the error item is still drawn.
    EXPECT_FALSE(mode->HasLoginError());
    EXPECT_TRUE(Visible("Login", "Container.Error"));
    Type("Login", "3");
    EXPECT_FALSE(Visible("Login", "Container.Error"));
    EXPECT_EQ(Text("Login", "Container.Input.Text"), "***");

    Fire("Login", "Container.Keypad.Clear");
    EXPECT_EQ(Text("Login", "Container.Input.Text"), "");
    Fire("Login", "Container.ExitButton");
    Fire("Login", "AdminLeft", "onTriggered");
    // The exit button sends one packet and the admin corner two, in the order of the two events.
    // The keys typed before sent only activity reports, which TakeSent leaves out.
    EXPECT_EQ(TakeSent(), (Strings { "ACTIVATE /module [RetailModule]", "ACTIVATE /module [AdminModule]",
                                     "SHOW /admin/diagnostics" }));
}

TEST_F(CarhopScreensTest, ActivationStartsAtAnEmptyLoginWhateverWasTyped)
{
    ShowCarhop();
    Type("Login", "99");
    std::unique_ptr<CAppBusPacket> retail = MakePacket("PUT", "/ui/mode");
    // Addressed to the manager alone, with no "|Carhop" hop behind it, because the manager and not
    // the mode handles a mode switch.
    retail->SetTo("UI Mgr");
    retail->SetPayload(Slot::First, std::make_unique<std::string>("Retail"));
    Deliver(std::move(retail));
    ShowCarhop();
    EXPECT_EQ(VisibleScreens(), Strings { "Login" });
    Type("Login", "1");
    // One star and not three: the two digits typed before leaving are gone.
    EXPECT_EQ(Text("Login", "Container.Input.Text"), "*");
}

TEST_F(CarhopScreensTest, TicketIsTypedThenConfirmedAndAMismatchEmptiesBothFields)
{
    ShowCarhop();
    ToCarhop("POST", "/ticket/reset");
    ToCarhop("POST", "/ticket/selectiondata", { "Kim P." });
    ShowLayout("ticket");
    EXPECT_EQ(VisibleScreens(), Strings { "Ticket" });
    EXPECT_EQ(Text("Ticket", "Container.CarhopName.Text"), "Kim P.");
    EXPECT_EQ(Text("Ticket", "Container.Instructions.Text"), "Enter ticket number.");
    EXPECT_TRUE(Bool("Ticket", "Container.Input", "has-focus"));

    Type("Ticket", "12345678901");
    // Eleven digits are typed and nine are kept, so a ticket number is at most nine digits long on
    // this screen.
    EXPECT_EQ(Text("Ticket", "Container.Input.Text"), "123456789");
    Fire("Ticket", "Container.Keypad.Clear");
    Type("Ticket", "1234");
    // The first press of this button sends the number and moves the screen on to the confirmation
    // by itself; no packet from the module is needed for the new instruction or the focus change.
    Fire("Ticket", "Container.NextButton");
    EXPECT_EQ(Text("Ticket", "Container.Instructions.Text"), "Confirm ticket number.");
    EXPECT_TRUE(Bool("Ticket", "Container.ConfirmInput", "has-focus"));
    EXPECT_FALSE(Bool("Ticket", "Container.Input", "has-focus"));
    // Touching the confirmation field again sends nothing more.
    Fire("Ticket", "Container.ConfirmInput.MouseArea", "onPrimaryClick");
    Type("Ticket", "1243");
    Fire("Ticket", "Container.Keypad.Clear");
    // Clear works on the field being typed into, so while confirming it leaves the first number as
    // it was.
    EXPECT_EQ(Text("Ticket", "Container.Input.Text"), "1234");
    EXPECT_EQ(Text("Ticket", "Container.ConfirmInput.Text"), "");
    Type("Ticket", "1243");
    Fire("Ticket", "Container.NextButton");
    // The UI sends 1243 although 1234 was entered first: it does not compare the two numbers but
    // leaves the verdict to the module. The cleared digits appear in neither packet.
    EXPECT_EQ(TakeSent(), (Strings { "POST /select/ticket [1234]", "POST /confirm/ticket [1243]" }));

    ToCarhop("POST", "/ticket/reset");
    // The error follows the reset as a packet of its own. At the end the screen is back at the
    // first step with both fields empty and the message still showing, so the carhop sees why the
    // entry starts again.
    ToCarhop("POST", "/ticket/error", { "Ticket numbers do not match." });
    EXPECT_EQ(Text("Ticket", "Container.Error.Text"), "Ticket numbers do not match.");
    EXPECT_TRUE(Visible("Ticket", "Container.Error"));
    EXPECT_EQ(Text("Ticket", "Container.Input.Text"), "");
    EXPECT_EQ(Text("Ticket", "Container.ConfirmInput.Text"), "");
    EXPECT_EQ(Text("Ticket", "Container.Instructions.Text"), "Enter ticket number.");
    EXPECT_TRUE(Bool("Ticket", "Container.Input", "has-focus"));
}

TEST_F(CarhopScreensTest, SubTicketShowsTheTicketAndSendsTheDigitsAsTyped)
{
    ShowCarhop();
    ToCarhop("POST", "/ticket/selectiondata", { "Kim P." });
    // The second text is the ticket number, which the screen shows with a "#" in front.
    ToCarhop("POST", "/subticket/selectiondata", { "Kim P.", "1234" });
    ShowLayout("subticket");
    EXPECT_EQ(Text("SubTicket", "Container.TicketNumber.Text"), "#1234");
    EXPECT_EQ(Text("SubTicket", "Container.CarhopName.Text"), "Kim P.");
    Type("SubTicket", "12");
    Fire("SubTicket", "Container.Keypad.Clear");
    EXPECT_EQ(Text("SubTicket", "Container.Input.Text"), "");
    Type("SubTicket", "2");
    Fire("SubTicket", "Container.NextButton");
    Fire("SubTicket", "Container.PreviousButton");
    // Only the digit typed after Clear is sent, and the way back carries no text.
    EXPECT_EQ(TakeSent(), (Strings { "POST /select/subticket [2]", "POST /subticket/back" }));
    ToCarhop("POST", "/subticket/error", { "Invalid subticket." });
    EXPECT_EQ(Text("SubTicket", "Container.Error.Text"), "Invalid subticket.");
    // Unlike the reset below, an error keeps the digit that was typed.
    EXPECT_EQ(Text("SubTicket", "Container.Input.Text"), "2");
    // A reset empties the field even while the screen is hidden.
    ShowLayout("ticket");
    ToCarhop("POST", "/subticket/reset");
    ShowLayout("subticket");
    EXPECT_EQ(Text("SubTicket", "Container.Input.Text"), "");
}

TEST_F(CarhopScreensTest, PaymentShowsTheSelectionThePromptAndFollowsTheNavigationFlag)
{
    ShowCarhop();
    ToCarhop("POST", "/ticket/selectiondata", { "Kim P." });
    // The texts are the name, the ticket and the subticket, in this order.
    ToCarhop("POST", "/payment/selectiondata", { "Kim P.", "1234", "2" });
    ShowLayout("payment");
    SendPrompt(PROMPT_SWIPE_PROMPT_MOBILE_OFF);
    EXPECT_EQ(VisibleScreens(), Strings { "Payment" });
    EXPECT_EQ(Text("Payment", "CarhopName.Text"), "Kim P.");
    EXPECT_EQ(Text("Payment", "TicketNumber.Text"), "TICKET #1234");
    EXPECT_EQ(Text("Payment", "SubTicketNumber.Text"), "SUBTICKET #2");
    EXPECT_EQ(Text("Payment", "CarhopPaymentPrompt.Dialog.TitleBar.TitleTextArea.TitleText"), "Pay with card or cash.");
    // The prompt carries the bare amount "12.34", the default of SendPrompt; the dollar sign is
    // added on the way to the screen.
    EXPECT_EQ(Text("Payment", "CarhopPaymentPrompt.Dialog.Content.TableArea.PaymentTable3By2.BottomValue.Text"),
              "$12.34");
    EXPECT_EQ(Text("Payment", "CustomerBase.StallNumberArea.StallNumberText"), "STALL #");
    // The number comes from the configuration that the fixture fills in Configure, as no mobile
    // code has arrived.
    EXPECT_EQ(Text("Payment", "CustomerBase.StallNumberArea.StallNumber"), "17");

    ToCarhop("DISABLE", "/payment/navigation");
    SendPrompt(PROMPT_PROCESSING_SWIPE);
    EXPECT_TRUE(Bool("Payment", "ExitButton", "disabled"));
    EXPECT_TRUE(Bool("Payment", "NextButton", "disabled"));
    EXPECT_EQ(Text("Payment", "CarhopPaymentPrompt.Dialog.TitleBar.TitleTextArea.TitleText"),
              "Processing your payment...");
    Fire("Payment", "ExitButton");
    Fire("Payment", "PreviousButton");
    // Fire raises the events although the buttons are disabled, and each press still reports
    // activity. Neither gets further, so leaving the screen is blocked in the handling of the
    // press and not only by the look of the button.
    EXPECT_EQ(TakeSent(true), (Strings { "POST /activity", "POST /activity" }));

    ToCarhop("ENABLE", "/payment/navigation");
    // Subticket 0 stands for the whole ticket, so the label changes from a number to "ENTIRE
    // TICKET".
    ToCarhop("POST", "/payment/selectiondata", { "Kim P.", "1234", "0" });
    EXPECT_EQ(Text("Payment", "SubTicketNumber.Text"), "ENTIRE TICKET");
    EXPECT_FALSE(Bool("Payment", "ExitButton", "disabled"));
    Fire("Payment", "PreviousButton");
    Fire("Payment", "NextButton");
    EXPECT_EQ(TakeSent(), (Strings { "POST /payment/back", "ACTIVATE /module [RetailModule]" }));
}

TEST_F(CarhopScreensTest, CustomerCornerShowsTheNameAndAskToLogOutForThreeSeconds)
{
    ShowCarhop();
    ShowLayout("payment");
    std::unique_ptr<CAppBusPacket> code = MakePacket("POST", "/mobilecode");
    code->SetTo("UI Mgr|Carhop");
    code->SetPayload(Slot::First, std::make_unique<int32_t>(4321));
    // The code is an integer in the first slot and a flag in the second, not texts, which is why
    // the packet is built by hand and not with ToCarhop.
    code->SetPayload(Slot::Second, std::make_unique<bool>(true));
    Deliver(std::move(code));
    EXPECT_EQ(Text("Payment", "CustomerBase.StallNumberArea.StallNumberText"), "MOBILE #");
    EXPECT_EQ(Text("Payment", "CustomerBase.StallNumberArea.StallNumber"), "4321");

    std::unique_ptr<CAppBusPacket> hello = MakePacket("CUSTOMER", "/hello");
    hello->SetTo("UI Mgr|Carhop");
    auto customer = std::make_unique<CCustomerInfo>();
    customer->SetFirstName("Ann");
    hello->SetPayload(Slot::First, std::move(customer));
    Deliver(std::move(hello));
    EXPECT_FALSE(Visible("Payment", "CustomerBase.StallNumberArea"));
    EXPECT_TRUE(Visible("Payment", "CustomerBase.CustomerInfoArea"));
    // A result of 0 from rfind with start 0 means that the text begins with this string; what
    // follows the line break is left open.
    EXPECT_EQ(Text("Payment", "CustomerBase.CustomerInfoArea.CustomerText").rfind("Ann[style size = 40]\n", 0), 0u);
    // No profile picture was delivered, so the default image stands in for it.
    EXPECT_TRUE(Visible("Payment", "CustomerBase.CustomerInfoArea.DefaultCustomerImage"));
    EXPECT_FALSE(Visible("Payment", "CustomerBase.CustomerInfoArea.CustomerImage"));

    // A press moves the box's content down by 5, the release back.
    float top = 0;
    Item("Payment", "CustomerBase.CustomerInfoArea")->GetProperty<float>("padding-top", top);
    Fire("Payment", "CustomerBase.CustomerInfoArea.CustomerLogoutButton", "onPrimaryDown");
    float pressed = 0;
    Item("Payment", "CustomerBase.CustomerInfoArea")->GetProperty<float>("padding-top", pressed);
    EXPECT_EQ(pressed, top + 5);
    Fire("Payment", "CustomerBase.CustomerInfoArea.CustomerLogoutButton", "onPrimaryUp");

    Fire("Payment", "CustomerBase.CustomerInfoArea.CustomerLogoutButton", "onPrimaryClick");
    EXPECT_TRUE(Visible("Payment", "CustomerBase.LogoutArea"));
    EXPECT_FALSE(Visible("Payment", "CustomerBase.CustomerInfoArea"));
    // The two ticks add up to 3.1 seconds: at 2.9 the question must still show, and the next 0.2
    // carries the timer past three.
    manager.TickTimers(2.9f);
    EXPECT_TRUE(Visible("Payment", "CustomerBase.LogoutArea"));
    manager.TickTimers(0.2f);
    EXPECT_FALSE(Visible("Payment", "CustomerBase.LogoutArea"));
    EXPECT_TRUE(Visible("Payment", "CustomerBase.CustomerInfoArea"));

    Fire("Payment", "CustomerBase.CustomerInfoArea.CustomerLogoutButton", "onPrimaryClick");
    Fire("Payment", "CustomerBase.LogoutArea.LogoutArea.LogoutButton", "onPrimaryClick");
    EXPECT_EQ(TakeSent(), Strings { "CHECKOUT /customer" });
    // After the logout no timer may be left, or it would later switch the areas of a customer who
    // has gone.
    EXPECT_EQ(manager.GetTimerCount(), 0);
}

TEST_F(CarhopScreensTest, DisconnectedModalWaitsForTheBusyPopUpAndAPressReturnsToRetail)
{
    ShowCarhop();
    ToCarhop("SHOW", "/popup/carhopassist/busy");
    ToCarhop("SHOW", "/popup/carhopassist/disconnected");
    EXPECT_EQ(window->GetItemGraph().FindChild("Disconnected"), nullptr);
    // Hiding the busy pop-up is enough to bring up the other one; the module does not repeat its
    // request.
    ToCarhop("HIDE", "/popup/carhopassist/busy");
    CLKBaseItem* modal = window->GetItemGraph().FindChild("Disconnected");
    // The test must stop here if the modal is missing, as the next lines call through the pointer.
    ASSERT_NE(modal, nullptr);
    modal->FindItem("AdminRight")->FireEvent("onTriggered");
    modal->FindItem("Background.MouseArea")->FireEvent("onPrimaryDown");
    // Each of the two events reports activity before its own packets, so the five lines fall into
    // a group of three and a group of two.
    EXPECT_EQ(TakeSent(true), (Strings { "POST /activity", "ACTIVATE /module [AdminModule]", "SHOW /admin/diagnostics",
                                         "POST /activity", "ACTIVATE /module [RetailModule]" }));
}

TEST_F(CarhopScreensTest, ABackgroundTouchOnlyReportsActivity)
{
    ShowCarhop();
    mode->GetRoot()->FindItem("Background.MouseArea")->FireEvent("onPrimaryClick");
    // Activity reports are kept in the list here, as the report is the only packet expected.
    EXPECT_EQ(TakeSent(true), Strings { "POST /activity" });
    EXPECT_EQ(VisibleScreens(), Strings { "Login" });
}

}  // namespace
