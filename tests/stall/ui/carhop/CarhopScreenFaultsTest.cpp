// The carhop screens against a package that lacks what they name, and the security code kept out of every log
// line, packet trace and item property.
#include "CarhopScreenFixture.h"

#include "lumenkraft/core/LKPropertyMap.h"

namespace {

using namespace carhop_testing;

// Breaks the layout on purpose and checks that the carhop screens carry on and log each fault
// once. One test removes an item from the running layout, and another builds a small layout by
// hand with a wrong controller and missing parts. The last types a security code and searches the
// sent packets, the item tree and the log for its digits. Errors() filters the log for the first
// two, and Dump() flattens the item tree for the last.
class CarhopScreenFaultsTest : public CarhopScreenFixture {
protected:
    std::vector<std::string> Errors()
    {
        std::vector<std::string> errors;
        for (const std::string& line : log.Messages()) {
            if (line.rfind("Error", 0) == 0) {
                errors.push_back(line);
            }
        }
        return errors;
    }

    // Every property of every item below the item, as "path.property=value" lines.
    static void Dump(const CLKBaseItem& item, const std::string& path, std::string& out)
    {
        item.GetProperties().ForEach([&](const CTString& name, const CLKProperty& property) {
            CTString value;
            property.GetAsString(value);
            out += path + "." + name + "=" + value + "\n";
        });
        for (int i = 0; i < item.GetChildCount(); ++i) {
            const CLKBaseItem* child = item.GetChildAt(i);
            // The path grows by one id per level. Starting from an empty path, a child "Login" is
            // written as ".Login" and its own child as ".Login.Container".
            Dump(*child, path + "." + child->GetId(), out);
        }
    }
};

TEST_F(CarhopScreenFaultsTest, AMissingItemIsReportedOnceAndSkipped)
{
    ShowCarhop();
    CLKBaseItem* container = Item("Login", "Container");
    ASSERT_NE(container, nullptr);
    CLKBaseItem* error = container->FindChild("Error");
    ASSERT_NE(error, nullptr);
    container->RemoveChildById("Error");
    // Removing the item only detaches it from its parent, so the test has to free it.
    delete error;
    log.Messages();

    Type("Login", "12");
    ToCarhop("POST", "/login/error", { "Invalid security code. Please try again." });
    ToCarhop("POST", "/login/error", { "Invalid security code. Please try again." });
    EXPECT_EQ(Text("Login", "Container.Input.Text"), "**");
    const std::vector<std::string> errors = Errors();
    // The same error is posted twice and touches two missing items. Two lines mean one report per
    // item; four would mean one per post.
    ASSERT_EQ(errors.size(), 2u) << log.Text();
    EXPECT_NE(errors[0].find("\"Container.Error\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("\"Container.Error.Text\""), std::string::npos) << errors[1];
}

TEST_F(CarhopScreenFaultsTest, AScreenOrPromptOfAnotherClassOrMissingIsReportedOnceAndSkipped)
{
    // A layout whose "Login" carries a controller of another class, whose "Payment" lacks its prompt, and that
    // has no "Ticket" at all.
    auto root = std::make_unique<Core::CLKItem>();
    root->Initialize();
    auto* login = new Core::CLKItem();
    login->Initialize();
    login->SetController(new Carhop::CCarhopTicketRetrievalScreenController());
    root->AddChild("Login", login);
    auto* subTicket = new Core::CLKItem();
    subTicket->Initialize();
    subTicket->SetController(new Carhop::CCarhopSubTicketSelectionScreenController());
    root->AddChild("SubTicket", subTicket);
    auto* payment = new Core::CLKItem();
    payment->Initialize();
    auto* paymentScreen = new Carhop::CCarhopPaymentScreenController();
    payment->SetController(paymentScreen);
    root->AddChild("Payment", payment);
    paymentScreen->CreateChildren();
    auto* layout = new Carhop::CCarhopController();
    root->SetController(layout);
    // Called once the screens are attached, since the getters checked below depend on the children
    // present by then.
    layout->CreateChildren();
    // A controller of another class gives null, just as the absent "Ticket" item does on the next
    // line.
    EXPECT_EQ(layout->GetLoginScreen(), nullptr);
    EXPECT_EQ(layout->GetTicketScreen(), nullptr);
    EXPECT_EQ(layout->GetPaymentScreen(), paymentScreen);
    EXPECT_EQ(paymentScreen->GetPrompt(), nullptr);

    ShowCarhop();
    ToCarhop("POST", "/payment/selectiondata", { "Kim P.", "1234", "2" });
    SendPrompt(PROMPT_SWIPE_PROMPT_MOBILE_OFF);
    log.Messages();
    layout->SetUIMode(mode);
    // "login" comes twice and each round hides and shows the screens again, so a fault reported on
    // every pass would push the counts below past 1.
    for (const char* layoutName : { "login", "ticket", "payment", "login" }) {
        ToCarhop("PUT", "/ui/layout", { std::string("/layout/carhopassist/") + layoutName });
        layout->HideScreens();
        layout->ShowCurrentLayout();
    }
    const std::vector<std::string> errors = Errors();
    const std::string all = log.Text();
    // One line for the missing "Ticket" item; the payment screen's own items are missing too, each once.
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& line) { return line.find("\"Ticket\"") != std::string::npos; }),
              1)
        << all;
    EXPECT_EQ(
        std::count_if(errors.begin(), errors.end(),
                      [](const std::string& line) { return line.find("\"TicketNumber.Text\"") != std::string::npos; }),
        1)
        << all;
}

TEST_F(CarhopScreenFaultsTest, TheSecurityCodeReachesTheModuleAndNothingElse)
{
    ShowCarhop();
    const std::string code = "739146";
    Type("Login", code);
    Fire("Login", "Container.NextButton");
    EXPECT_EQ(Text("Login", "Container.Input.Text"), "******");
    // The packet to the module is the only place the digits go.
    EXPECT_EQ(TakeSent(), std::vector<std::string> { "POST /login/credentials [" + code + "]" });
    // Lets one frame pass, so the dump shows the tree after an update.
    manager.Update(0.016f);

    std::string tree;
    Dump(window->GetItemGraph(), "", tree);
    // Finding the mask proves that the dump reached the input field. Without it, the missing code
    // on the next line could come from an empty dump.
    EXPECT_NE(tree.find("******"), std::string::npos);
    EXPECT_EQ(tree.find(code), std::string::npos);
    const std::string logged = log.Text();
    // An empty log would pass the search below without proving anything.
    EXPECT_FALSE(logged.empty());
    EXPECT_EQ(logged.find(code), std::string::npos) << logged;
}

}  // namespace
