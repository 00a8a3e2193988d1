// The carhop payment screen of a portrait stall: the carhop screens are drawn in the stall's window, so with a
// portrait stall they must fit its narrow width. Compared with the references as the landscape ones are.

#include "stall/ui/program/CarhopScreenFixture.h"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

class CarhopPortraitScreenshotTest : public carhop_screen_test::CarhopScreenFixture {
protected:
    void SetUp() override
    {
        CarhopScreenFixture::SetUp();
        // A portrait stall's display is a landscape one turned on its side.
        const std::string machine =
            m_dir.Write("machine.json", R"({ "display": { "output": "screen", "rotation": "left" } })");
        if (const char* previous = std::getenv("VALKO_FAKE_MACHINE")) {
            m_previousMachine = previous;
        }
        setenv("VALKO_FAKE_MACHINE", machine.c_str(), 1);
    }

    void TearDown() override
    {
        m_run.Close(SIGKILL);
        if (m_previousMachine) {
            setenv("VALKO_FAKE_MACHINE", m_previousMachine->c_str(), 1);
        } else {
            unsetenv("VALKO_FAKE_MACHINE");
        }
        CarhopScreenFixture::TearDown();
    }

    std::optional<std::string> m_previousMachine;
};

TEST_F(CarhopPortraitScreenshotTest, ThePaymentPromptFitsThePortraitWindowWithItsLongestTextsAndWithoutTax)
{
    ASSERT_TRUE(Start(R"(, "KioskMode": true, "StallOrientation": 1)"));
    ASSERT_TRUE(WaitForMainLayer());
    ASSERT_TRUE(m_hook.Packet("PUT", "/ui/mode", "Carhop")["ok"].asBool());
    // The module names the carhop as the ticket is chosen, then the ticket and sub-ticket as payment begins: the
    // longest first name it sends and the longest ticket number the keypad takes.
    ASSERT_TRUE(ToCarhop("POST", "/ticket/selectiondata", Texts({ "Maximiliana-Josefina W." })));
    ASSERT_TRUE(ToCarhop("POST", "/payment/selectiondata", Texts({ "Maximiliana-Josefina W.", "123456789", "12" })));
    ASSERT_TRUE(ToCarhop("PUT", "/ui/layout", Texts({ "/layout/carhopassist/payment" })));
    // The largest amount the screens are made for.
    ASSERT_TRUE(Prompt(2, "9000.00", "999.99", "9999.99"));
    EXPECT_TRUE(Shows("carhop-portrait-payment-largest"));
    // A sub-ticket sent without its tax: the amount due alone.
    ASSERT_TRUE(Prompt(2, "0.00", "", "4.00"));
    EXPECT_TRUE(Shows("carhop-portrait-payment-no-tax"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace
