#pragma once

#include "stall/StoreSimulator.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace retail_program_test {

using store_sim_test::StoreSimulator;
using testing_support::LogLine;
using testing_support::ParseLog;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::TempDir;

// The real headless stall logged in to the store simulator, which plays the store's retail service.
class RetailProgramTest : public ::testing::Test {
public:
    // A retail channel message from the store.
    static std::string Retail(const std::string& type, const std::string& verb, const std::string& resource,
                              const std::string& payload = "{}")
    {
        return R"(service retail {"ChannelId":"retail","Type":")" + type + R"(","Verb":")" + verb +
               R"(","Resource":")" + resource + R"(","Payload Retail":)" + payload + "}";
    }

    // The channel messages the stall sent on the retail channel, read as JSON.
    static std::vector<Json::Value> SentOnRetail(const StoreSimulator& store)
    {
        std::vector<Json::Value> found;
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() == "retail" &&
                ParseJsonText(record["channel"].asString(), message)) {
                found.push_back(message);
            }
        }
        return found;
    }

    // Waits for the stall's ticket cache request and answers it: the retail module is then connected.
    static bool AnswerTicketCache(ProgramRun& run, StoreSimulator& store)
    {
        const bool asked = run.WaitUntil(
            [&] {
                const std::vector<Json::Value> sent = SentOnRetail(store);
                return std::any_of(sent.begin(), sent.end(),
                                   [](const Json::Value& m) { return m["Resource"] == "/retail/TicketCache"; });
            },
            "the ticket cache request");
        if (asked) {
            store.Command(Retail("RESP", "GET", "/retail/TicketCache"));
        }
        return asked;
    }

protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", testing_support::BuildFolder() + "/stall/stall");
    }

    std::string Root() const { return m_dir.Str() + "root"; }

    // `groups`: more setting groups for the configuration file, each followed by a comma.
    bool Start(int storePort, const std::string& groups = "")
    {
        m_dir.Write("prog/app-config.json", "{ " + groups + R"( "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                 "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 } })");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(storePort) + " } }");
        return m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt");
    }

    // "Level | message" of the lines of one source file, in order.
    std::vector<std::string> LinesOf(const std::string& file) const
    {
        std::vector<std::string> found;
        for (const LogLine& line : ParseLog(ReadDayLog(Root() + "/logs/stall"))) {
            if (line.file == file) {
                found.push_back(line.level + " | " + line.message);
            }
        }
        return found;
    }

    bool WaitForLine(const std::string& file, const std::string& line)
    {
        return m_run.WaitUntil(
            [&] {
                const std::vector<std::string> lines = LinesOf(file);
                return std::find(lines.begin(), lines.end(), line) != lines.end();
            },
            line, std::chrono::seconds(30));
    }

    // Once true, every line the stall logged before the call is in its log file.
    bool CatchUpWithLog(StoreSimulator& store)
    {
        return WaitForLine("RetailChannel.cpp", "Trace | " + store.SendLogMark());
    }

    static std::string CustomerWork(const std::string& bus, const std::string& what)
    {
        return Retail("DATA", "SEND", "/customer",
                      R"({"Customer":{"Bus":")" + bus +
                          R"(","Type":"RQST","To":"Stall","From":"CustomerSrvc","For":")" + what + R"("}})");
    }

    // Waits for a message the stall sent on the retail channel that passes the test.
    bool WaitForSent(const StoreSimulator& store, const std::function<bool(const Json::Value&)>& test)
    {
        return m_run.WaitUntil(
            [&] {
                const std::vector<Json::Value> sent = SentOnRetail(store);
                return std::any_of(sent.begin(), sent.end(), test);
            },
            "a message on the retail channel", std::chrono::seconds(30));
    }

    static bool IsAnswer(const Json::Value& message, const std::string& to, bool success, const std::string& error)
    {
        const Json::Value& customer = message["Payload Retail"]["Customer"];
        return message["Verb"] == "SEND" && message["Resource"] == "/customer" && customer["Type"] == "RESP" &&
               customer["To"] == to && customer["Success"].asBool() == success && customer["ErrMsg"] == error;
    }

    TempDir m_dir;
    ProgramRun m_run;
};

}  // namespace retail_program_test
