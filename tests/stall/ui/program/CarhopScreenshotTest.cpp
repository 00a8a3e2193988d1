// The carhop screens in the real stall's window, compared with the project's reference screenshots in
// references/ (remade with LK_REMAKE_REFERENCES=1, as the other screenshots). The carhop assist module's side is
// played by packets to the carhop UI mode.

#include "stall/ui/program/CarhopScreenFixture.h"

#include <csignal>
#include <string>

namespace {

using CarhopScreenshotTest = carhop_screen_test::CarhopScreenFixture;

TEST_F(CarhopScreenshotTest, EachCarhopScreenPromptAndTheModalLookAsTheirReferences)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainLayer());
    ASSERT_TRUE(m_hook.Packet("PUT", "/ui/mode", "Carhop")["ok"].asBool());
    ASSERT_TRUE(ToCarhop("POST", "/login/error", Texts({ "Invalid security code. Please try again." })));
    EXPECT_TRUE(Shows("carhop-login"));

    ASSERT_TRUE(ToCarhop("POST", "/ticket/selectiondata", Texts({ "Kim P." })));
    ASSERT_TRUE(ToCarhop("PUT", "/ui/layout", Texts({ "/layout/carhopassist/ticket" })));
    EXPECT_TRUE(Shows("carhop-ticket"));

    ASSERT_TRUE(ToCarhop("POST", "/subticket/selectiondata", Texts({ "Kim P.", "1234" })));
    ASSERT_TRUE(ToCarhop("PUT", "/ui/layout", Texts({ "/layout/carhopassist/subticket" })));
    ASSERT_TRUE(ToCarhop("POST", "/subticket/error", Texts({ "Invalid subticket." })));
    EXPECT_TRUE(Shows("carhop-subticket"));

    ASSERT_TRUE(ToCarhop("POST", "/payment/selectiondata", Texts({ "Kim P.", "1234", "2" })));
    ASSERT_TRUE(ToCarhop("PUT", "/ui/layout", Texts({ "/layout/carhopassist/payment" })));
    // A sub-ticket sent without its tax: the amount due alone, no breakdown that does not add up.
    ASSERT_TRUE(Prompt(2, "0.00", "", "4.00"));
    EXPECT_TRUE(Shows("carhop-payment-prompt-no-tax"));
    // The largest amount the screens are made for.
    ASSERT_TRUE(Prompt(2, "9000.00", "999.99", "9999.99"));
    EXPECT_TRUE(Shows("carhop-payment-prompt-largest"));
    for (const int type : { 2, 12, 21 }) {
        ASSERT_TRUE(Prompt(type));
        EXPECT_TRUE(Shows("carhop-payment-prompt-" + std::to_string(type))) << type;
    }

    ASSERT_TRUE(ToCarhop("SHOW", "/popup/carhopassist/disconnected"));
    EXPECT_TRUE(Shows("carhop-disconnected"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
