#pragma once

#include "support/BuildPaths.h"
#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace stall_window_test {

using testing_support::LastLines;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::TempDir;

// A client of the stall's UI test hook: one line out, one line of JSON back.
class HookClient {
public:
    HookClient() = default;
    ~HookClient() { Reset(); }
    HookClient(const HookClient&) = delete;
    HookClient& operator=(const HookClient&) = delete;

    void Reset()
    {
        if (m_socket >= 0) {
            close(m_socket);
        }
        m_socket = -1;
        m_received.clear();
    }

    bool Connect(int port)
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            return true;
        }
        close(m_socket);
        m_socket = -1;
        return false;
    }

    Json::Value Ask(const std::string& line)
    {
        const std::string out = line + "\n";
        if (send(m_socket, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
            return Json::Value();
        }
        // Read in blocks: a call per byte made each tree (tens of kilobytes) cost the test three to four times the
        // processor time, taken from the stall it waits for.
        size_t end;
        size_t searched = 0;
        while ((end = m_received.find('\n', searched)) == std::string::npos) {
            searched = m_received.size();
            char block[65536];
            const ssize_t count = recv(m_socket, block, sizeof(block), 0);
            if (count <= 0) {
                break;
            }
            m_received.append(block, static_cast<size_t>(count));
        }
        const std::string in = m_received.substr(0, end);
        m_received.erase(0, end == std::string::npos ? end : end + 1);
        Json::Value value;
        std::istringstream stream(in);
        Json::CharReaderBuilder builder;
        std::string errors;
        Json::parseFromStream(builder, stream, &value, &errors);
        return value;
    }

    Json::Value Packet(const std::string& verb, const std::string& resource, const std::string& payload)
    {
        Json::Value packet;
        packet["verb"] = verb;
        packet["resource"] = resource;
        packet["payloads"].append(payload);
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return Ask("packet " + Json::writeString(builder, packet));
    }

private:
    int m_socket = -1;
    // What came after the last answer's line end (nothing, as the hook answers one line per request).
    std::string m_received;
};

// Whether an item of the tree (or below it) satisfies the test.
inline bool AnyItem(const Json::Value& item, const std::function<bool(const Json::Value&)>& test)
{
    if (test(item)) {
        return true;
    }
    for (const Json::Value& child : item["children"]) {
        if (AnyItem(child, test)) {
            return true;
        }
    }
    return false;
}

inline bool TreeHasId(const Json::Value& tree, const std::string& id)
{
    for (const Json::Value& root : tree["roots"]) {
        if (AnyItem(root, [&id](const Json::Value& item) { return item["id"].asString() == id; })) {
            return true;
        }
    }
    return false;
}

inline bool TreeHasText(const Json::Value& tree, const std::string& text)
{
    for (const Json::Value& root : tree["roots"]) {
        if (AnyItem(root, [&text](const Json::Value& item) {
                for (const std::string& name : item["properties"].getMemberNames()) {
                    if (item["properties"][name].asString().find(text) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            })) {
            return true;
        }
    }
    return false;
}

// The item of the id at or below the item; null when there is none.
inline const Json::Value* FindItem(const Json::Value& item, const std::string& id)
{
    if (item["id"].asString() == id) {
        return &item;
    }
    for (const Json::Value& child : item["children"]) {
        if (const Json::Value* found = FindItem(child, id)) {
            return found;
        }
    }
    return nullptr;
}

// The item of the id below the first item of the parent id; null (the JSON value) when there is none.
inline Json::Value ItemIn(const Json::Value& tree, const std::string& parentId, const std::string& id)
{
    for (const Json::Value& root : tree["roots"]) {
        if (const Json::Value* within = FindItem(root, parentId)) {
            if (const Json::Value* found = FindItem(*within, id)) {
                return *found;
            }
        }
    }
    return Json::Value();
}

// A rectangle of the tree ("frame", "window") as numbers.
inline std::vector<float> Floats(const Json::Value& values)
{
    std::vector<float> floats;
    for (const Json::Value& value : values) {
        floats.push_back(value.asFloat());
    }
    return floats;
}

// The property of the first item with the id; empty when there is none.
inline std::string ItemProperty(const Json::Value& tree, const std::string& id, const std::string& property)
{
    std::string text;
    for (const Json::Value& root : tree["roots"]) {
        if (AnyItem(root, [&](const Json::Value& item) {
                if (item["id"].asString() != id) {
                    return false;
                }
                text = item["properties"][property].asString();
                return true;
            })) {
            break;
        }
    }
    return text;
}

// The names of the UI scripts the stall is built from, as a script that shows its own name would show it.
inline std::set<std::string> ScriptNames()
{
    std::set<std::string> names;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(testing_support::SourceFolder() + "/stall/LKResources")) {
        if (entry.path().extension() == ".ss") {
            names.insert(entry.path().stem().string());
        }
    }
    return names;
}

// The texts on a visible branch of the tree that are a script's name rather than words for the customer.
inline std::vector<std::string> ShownScriptNames(const Json::Value& tree)
{
    static const std::set<std::string> names = ScriptNames();
    std::vector<std::string> shown;
    const std::function<void(const Json::Value&)> walk = [&](const Json::Value& item) {
        if (!item["visible"].asBool()) {
            return;
        }
        const std::string text = item["properties"]["text"].asString();
        if (names.count(text) != 0) {
            shown.push_back(item["id"].asString() + ": " + text);
        }
        for (const Json::Value& child : item["children"]) {
            walk(child);
        }
    };
    for (const Json::Value& root : tree["roots"]) {
        walk(root);
    }
    return shown;
}

// The real stall with its window, windowed (no kiosk) unless a test says otherwise, with the test hook on.
class StallWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog");
        std::filesystem::create_directories(m_dir.Path() / "hid");
        setenv("VALKO_FAKE_HID_FOLDER", (m_dir.Path() / "hid").c_str(), 1);
        m_port = testing_support::FreeLoopbackPort();
        setenv("VALKO_UI_TEST_PORT", std::to_string(m_port).c_str(), 1);
        // The programs see noon whatever the hour: the campaign's daypart, and so its menus and pictures, stay
        // those of the screenshots' references.
        setenv("VALKO_FAKE_TIME_OF_DAY", "12:00:00", 1);
    }

    void TearDown() override
    {
        unsetenv("VALKO_FAKE_HID_FOLDER");
        unsetenv("VALKO_UI_TEST_PORT");
        unsetenv("VALKO_FAKE_TIME_OF_DAY");
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string ReadLog() const { return ReadDayLog(Root() + "/logs/stall"); }
    std::string LogTail(size_t lines = 60) const { return LastLines(ReadLog(), lines); }

    // storePort 0: a free port where no store answers.
    bool Start(const std::string& appSettings = "", int storePort = 0)
    {
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": false, "KioskMode": false, )" +
                                                R"("AbleToChangeComputerSettings": false )" + appSettings + " } }");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(storePort > 0 ? storePort : testing_support::FreeLoopbackPort()) + " } }");
        if (!m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt")) {
            return false;
        }
        return m_run.WaitUntil([this] { return m_hook.Connect(m_port); }, "the UI test hook");
    }

    // The main layer the modules' own mode request brings: packets the test injects after it are not
    // overtaken by that request.
    bool WaitForMainLayer()
    {
        return m_run.WaitUntil([this] { return TreeHasId(m_hook.Ask("tree"), "MainId"); }, "the main layer");
    }

    // Whether the UI's animation of that name is registered and running.
    bool AnimationRunning(const std::string& name) { return m_hook.Ask("animation " + name)["running"].asBool(); }

    // The UI's timers, or the screens' times, stand still while the test looks at what they would end: on a loaded
    // machine the time could run out between two looks.
    void HoldTimers(bool held) { ASSERT_TRUE(m_hook.Ask(held ? "timers hold" : "timers run")["ok"].asBool()); }
    void HoldScreenTimes(bool held) { ASSERT_TRUE(m_hook.Ask(held ? "screens hold" : "screens run")["ok"].asBool()); }

    // Frames the loop composed and its passes, once it has run that many more passes.
    Json::Value FramesAfter(int passes)
    {
        const int start = m_hook.Ask("frames")["passes"].asInt();
        Json::Value frames;
        m_run.WaitUntil(
            [&] {
                frames = m_hook.Ask("frames");
                return frames["passes"].asInt() >= start + passes;
            },
            "passes of the frame loop");
        return frames;
    }

    TempDir m_dir;
    ProgramRun m_run;
    HookClient m_hook;
    int m_port = 0;
};

}  // namespace stall_window_test
