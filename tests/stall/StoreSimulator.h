#pragma once

// The store simulator (tools/store_sim) as a child process of the test, on a loopback address, with its
// record in the test's own folder.

#include "utilities/JsonRead.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/BuildPaths.h"

extern char** environ;

namespace store_sim_test {

struct StoreOptions {
    std::string host = "127.0.0.1";
    int port = 0;
    // "hi", "capabilities", "devicetype" or "stalllogin": left unanswered.
    std::vector<std::string> silent;
    // Commands run once the stall has first logged in.
    std::string scriptPath;
    // Above 0: the report channel's store side, asking for this many trace records at a time.
    int reportTraces = 0;
    // Block requests are answered from the files below this folder; offered and support files are saved
    // below the other.
    std::string filesFolder;
    std::string saveFolder;
    // A JSON file of scripted answers on the "software" channel (see the simulator's --software).
    std::string softwarePath;
    // Not empty: media requests of the marketing channel are answered with the files of this folder.
    std::string marketingMedia;
    // Not empty: the demo's carhop counter, logging in the carhop of this code and finding the tickets of the
    // JSON file (see the simulator's --carhop).
    std::string carhopCode;
    std::string carhopTickets;
};

class StoreSimulator {
public:
    using Records = std::vector<Json::Value>;

    StoreSimulator(const std::string& folder, const StoreOptions& options = {})
        : m_recordPath(folder + "store-record.jsonl")
    {
        // A simulator that has ended must not take the test down with it when the test writes to it.
        std::signal(SIGPIPE, SIG_IGN);
        const std::string script = testing_support::BuildFolder() + "/tools/store_sim/store_sim.py";
        std::vector<std::string> texts { testing_support::PythonInterpreter(), script };
        texts.insert(texts.end(),
                     { "--host", options.host, "--port", std::to_string(options.port), "--record", m_recordPath });
        for (const std::string& name : options.silent) {
            texts.insert(texts.end(), { "--silent", name });
        }
        if (!options.scriptPath.empty()) {
            texts.insert(texts.end(), { "--script", options.scriptPath });
        }
        if (!options.marketingMedia.empty()) {
            texts.insert(texts.end(), { "--marketing-media", options.marketingMedia });
        }
        if (options.reportTraces > 0) {
            texts.insert(texts.end(), { "--report-traces", std::to_string(options.reportTraces) });
        }
        if (!options.filesFolder.empty()) {
            texts.insert(texts.end(), { "--files", options.filesFolder });
        }
        if (!options.saveFolder.empty()) {
            texts.insert(texts.end(), { "--save", options.saveFolder });
        }
        if (!options.softwarePath.empty()) {
            texts.insert(texts.end(), { "--software", options.softwarePath });
        }
        if (!options.carhopCode.empty()) {
            texts.insert(texts.end(), { "--carhop", options.carhopCode, "--carhop-tickets", options.carhopTickets });
        }
        std::vector<char*> argv;
        for (std::string& text : texts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);

        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipes for the store simulator";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        m_input = input[1];
        if (spawned != 0) {
            ADD_FAILURE() << "could not start the store simulator: " << spawned;
            m_pid = 0;
            close(output[0]);
            return;
        }
        m_port = ReadPort(output[0]);
        close(output[0]);
        if (m_port <= 0) {
            ADD_FAILURE() << "the store simulator did not say its port";
        }
    }

    ~StoreSimulator()
    {
        // End of input ends it.
        if (m_input >= 0) {
            close(m_input);
        }
        if (m_pid <= 0) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    StoreSimulator(const StoreSimulator&) = delete;
    StoreSimulator& operator=(const StoreSimulator&) = delete;

    int Port() const { return m_port; }

    // One command line on its input.
    void Command(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(write(m_input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The store's update of one configuration file: its kind ("SETUP", "TUNING", ...) and the document that replaces
    // it.
    void SendConfigUpdate(const std::string& kind, const std::string& document)
    {
        Command(R"(service support {"Type":"RQST","Verb":"POST","Resource":"/stall/update/config",)"
                R"("Payloads":{"FileIdentifier":")" +
                kind + R"(","ConfigUpdate":)" + document + "}}");
    }

    // Drops the stall's link and lets the stall log in again only once `seen` has returned, which it returns. A
    // module sees the link's state only at its own next step: a stall that logs in again at once can be back
    // before that, and the module never sees the link go.
    bool DropUntil(const std::function<bool()>& seen)
    {
        Command("silent stalllogin on");
        Command("drop");
        const bool result = seen();
        Command("silent stalllogin off");
        return result;
    }

    // Every record, or only those whose line holds the filter text.
    Records Read(const std::string& filter = std::string()) const
    {
        Records records;
        std::ifstream file(m_recordPath);
        for (std::string line; std::getline(file, line);) {
            if (!filter.empty() && line.find(filter) == std::string::npos) {
                continue;
            }
            Json::Value record;
            // A line being written has no end yet and does not parse: it is read next time.
            if (ParseJsonText(line, record)) {
                records.push_back(record);
            }
        }
        return records;
    }

    // The StallNumber of the stall's login on that connection; -2 when it did not log in there.
    int LoginStallNumber(int conn) const
    {
        for (const Json::Value& record : Events("received", conn)) {
            Json::Value payload;
            if (record["device"]["For"].asString() == "stalllogin" &&
                ParseJsonText(record["payload"].asString(), payload)) {
                return payload["StallNumber"].asInt();
            }
        }
        return -2;
    }

    // The records of one event (and connection, when given), in order.
    Records Events(const std::string& event, int conn = 0) const
    {
        Records found;
        // Only lines that name the event are parsed: the traffic records carry whole file blocks.
        for (const Json::Value& record : Read('"' + event + '"')) {
            if (record["event"].asString() == event && (conn == 0 || record["conn"].asInt() == conn)) {
                found.push_back(record);
            }
        }
        return found;
    }

    // The stall's messages on the report channel of one type and resource ("POST", "/records"), in order.
    Records ReportMessages(const std::string& type, const std::string& resource) const
    {
        Records found;
        for (const Json::Value& record : Events("report")) {
            const Json::Value& message = record["message"];
            if (message["Type"].asString() == type && message["For"].asString() == resource) {
                found.push_back(message);
            }
        }
        return found;
    }

    // The rows of every batch of trace records the stall uploaded, in order.
    Records ReportedRows() const
    {
        Records rows;
        for (const Json::Value& message : ReportMessages("POST", "/records")) {
            for (const Json::Value& row : message["Records"]) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    // A message on the retail channel that no part of the stall takes: the stall only logs its arrival, at the
    // Trace level. Its log is written in the order of its lines, so once that line is in the log file, so is
    // every line the stall logged before the message was sent. The stall must be online. The line's message.
    std::string SendLogMark()
    {
        const std::string resource = "/test/log-mark/" + std::to_string(++m_logMarks);
        Command(R"(service retail {"ChannelId":"retail","Type":"RESP","Verb":"GET","Resource":")" + resource +
                R"(","Payload Retail":{}})");
        return "Received comm service RESP packet for: GET " + resource;
    }

    bool WaitForEvents(const std::string& event, size_t count, int conn = 0) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Events(event, conn).size() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    // Reads until the simulator's first line or its end: a loaded machine may take long to start python,
    // and a simulator that fails ends its output. The test's own timeout bounds a hang.
    static int ReadPort(int fd)
    {
        std::string text;
        while (text.find('\n') == std::string::npos) {
            char chunk[64];
            const ssize_t count = read(fd, chunk, sizeof(chunk));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                break;
            }
            text.append(chunk, static_cast<size_t>(count));
        }
        return std::atoi(text.c_str());
    }

    std::string m_recordPath;
    pid_t m_pid = 0;
    int m_input = -1;
    int m_port = -1;
    int m_logMarks = 0;
};

}  // namespace store_sim_test
