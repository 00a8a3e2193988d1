#pragma once

// The carhop screens in the real stall's window: the carhop assist module's side is played by packets to the
// carhop UI mode, and what the window shows is compared with the project's reference screenshots in
// tests/stall/ui/program/references (remade with LK_REMAKE_REFERENCES=1, as the other screenshots).

#include "stall/ui/program/StallWindowFixture.h"
#include "stall/ui/program/WindowScreenshot.h"

#include <initializer_list>
#include <string>

namespace carhop_screen_test {

class CarhopScreenFixture : public stall_window_test::StallWindowFixture {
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
        return stall_window_test::WindowMatchesReference(reference);
    }
};

}  // namespace carhop_screen_test
