// The carhop screens in the real stall's window, compared with the project's reference screenshots in
// references/ (remade with LK_REMAKE_REFERENCES=1, as the other screenshots). The carhop assist module's side is
// played by packets to the carhop UI mode.

#include "lumenkraft/support/ReferenceImage.h"
#include "stall/ui/program/StallWindowFixture.h"
#include "support/BuildPaths.h"
#include "support/X11Screenshot.h"

#include <cairo.h>

#include <csignal>
#include <optional>
#include <string>

namespace {

class CarhopScreenshotTest : public stall_window_test::StallWindowFixture {
protected:
    bool ToCarhop(const std::string& verb, const std::string& resource, const Json::Value& payloads = Json::Value())
    {
        Json::Value packet;
        packet["verb"] = verb;
        packet["resource"] = resource;
        packet["to"] = "UI Mgr|Carhop";
        packet["payloads"] = payloads.isNull() ? Json::Value(Json::arrayValue) : payloads;
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return m_hook.Ask("packet " + Json::writeString(builder, packet))["ok"].asBool();
    }

    static Json::Value Texts(std::initializer_list<const char*> texts)
    {
        Json::Value list(Json::arrayValue);
        for (const char* text : texts) {
            list.append(text);
        }
        return list;
    }

    bool Prompt(int type, const std::string& subtotal = "11.00", const std::string& tax = "1.34",
                const std::string& due = "12.34")
    {
        Json::Value prompt;
        prompt["prompt"] = type;
        prompt["subtotal"] = subtotal;
        prompt["tax"] = tax;
        prompt["due"] = due;
        prompt["balance"] = "5.00";
        prompt["charged"] = "7.50";
        Json::Value payloads(Json::arrayValue);
        payloads.append(prompt);
        return ToCarhop("PUT", "/payment/prompt", payloads);
    }

    ::testing::AssertionResult Shows(const std::string& reference)
    {
        // Nothing moves on these screens: once idle, the window holds still.
        m_hook.Ask("idle");
        FramesAfter(3);
        const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
        if (!image) {
            return ::testing::AssertionFailure() << "no window to capture";
        }
        cairo_surface_t* surface = testing_support::ToSurface(*image);
        ::testing::AssertionResult result = testing_support::MatchesReference(
            surface, testing_support::SourceFolder() + "/tests/stall/ui/program/references", reference);
        cairo_surface_destroy(surface);
        return result;
    }
};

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
