#pragma once

#include "data/volm4/PaymentInfo.h"
#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "tillward/comm/PaymentProcessorClient.h"
#include "utilities/WorkerWake.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace payment_e2e {

using namespace std::chrono_literals;

inline CPaymentInfo Request(const char* operation)
{
    CPaymentInfo record;
    record.SetOperation(operation);
    return record;
}

// A sale or its run request for one ticket, subticket "1".
// The answer's kind, outcome and run state, in one text for one comparison.
inline std::string Form(const std::optional<CPaymentInfo>& answer)
{
    if (!answer) {
        return "no answer";
    }
    return answer->GetOperation() + " " + answer->GetType() + " " + answer->GetErrorCode() + " " + answer->GetState();
}

inline CPaymentInfo Sale(const char* operation, const std::string& ticket, const std::string& requested, int tip = 0)
{
    CPaymentInfo record = Request(operation);
    record.SetTicketNumber(ticket);
    record.SetSubticketNumber("1");
    record.SetAmountRequested(requested);
    record.SetTipAmount(tip);
    return record;
}

// The real payment processor program installed in a folder of the test's own, as on a stall: "tillward",
// "QEV_POS.so" and "Quindel/QEV_EPS.so" side by side (links to the build), its own configuration beside it
// (root folder inside the test, a free loopback port, a sign-on window away from now) and its output in
// "out.txt".
class TillwardInstall {
public:
    // buildDir: the build folder holding "tillward/" with the program and its libraries.
    explicit TillwardInstall(const std::string& buildDir)
        : m_port(testing_support::FreeLoopbackPort())
    {
        const std::filesystem::path built = std::filesystem::path(buildDir) / "tillward";
        std::filesystem::create_directories(m_dir.Path() / "prog" / "Quindel");
        std::filesystem::create_symlink(built / "tillward", ProgramFolder() + "tillward");
        std::filesystem::create_symlink(built / "QEV_POS.so", ProgramFolder() + "QEV_POS.so");
        std::filesystem::create_symlink(built / "Quindel" / "QEV_EPS.so", EngineFolder() + "QEV_EPS.so");
        m_dir.Write("prog/app-config-tillward.json", R"({ "App": { "RootFolder": ")" + m_dir.Str() +
                                                         R"(root" }, "Operations": { "ServePaymentPort": )" +
                                                         std::to_string(m_port) + R"(, "SignOnTimeRange": ")" +
                                                         testing_support::SignOnWindowAwayFromNow() + R"(" } })");
    }

    TillwardInstall(const TillwardInstall&) = delete;
    TillwardInstall& operator=(const TillwardInstall&) = delete;

    int Port() const { return m_port; }
    std::string ProgramFolder() const { return m_dir.Str() + "prog/"; }
    std::string EngineFolder() const { return ProgramFolder() + "Quindel/"; }
    const testing_support::TempDir& Dir() const { return m_dir; }

    // What the simulated terminal does ("key = value" lines).
    void Control(const std::string& text) const { m_dir.Replace("prog/Quindel/sim-control.txt", text); }

    bool Start() { return m_program.Start(ProgramFolder() + "tillward", {}, m_dir.Str() + "out.txt"); }
    pid_t Pid() const { return m_program.Pid(); }

    // Sends the signal; the exit status, or -1 when the program did not end by itself within 30 s (or was
    // ended by the signal, as SIGKILL ends it).
    int Stop(int signal = SIGTERM) { return m_program.Close(signal, 30s); }

    std::string ResolutionPath() const { return m_dir.Str() + "root/data/tillward/resolution.json"; }
    // The simulated engine's lasting state ("next_sequence = n" ...); empty before its first transaction.
    std::string EngineState() const { return testing_support::ReadFile(EngineFolder() + "sim-state.txt"); }

    // The program's log so far; it is written once a second.
    std::string Log() const { return testing_support::ReadDayLog(m_dir.Str() + "root/logs/tillward"); }
    // Waits until the log holds the message as a whole line, count times at least.
    bool LogHas(const std::string& message, int count = 1) const
    {
        return testing_support::WaitFor([&] { return testing_support::CountLogMessage(Log(), message) >= count; }, 10s);
    }

private:
    testing_support::TempDir m_dir;
    int m_port = 0;
    testing_support::ProgramRun m_program;  // ended before the folder goes
};

// The stall's end of the payment link: the stall's own payment processor client on its worker thread,
// driven through its bus queues the way the stall's payment service drives it.
class StallPaymentLink {
public:
    using Slot = CAppBusPacket::PayloadIndex;

    StallPaymentLink()
    {
        m_client.RegisterRoutes();
        m_client.SetServiceInQueue(&m_toClient);
        m_client.SetServiceOutQueue(&m_fromClient);
        m_fromClient.SetTakerWake(m_arrived);
        m_client.Start();
    }

    ~StallPaymentLink() { m_client.Stop(); }

    StallPaymentLink(const StallPaymentLink&) = delete;
    StallPaymentLink& operator=(const StallPaymentLink&) = delete;

    // Asks the client to connect until it reports success (the program may not listen yet).
    bool Connect(int port, std::chrono::milliseconds wait = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            auto request = NewPacket("/payment/service/connect");
            request->SetPayload(Slot::First, std::make_unique<std::string>("127.0.0.1"));
            request->SetPayload(Slot::Second, std::make_unique<int32_t>(port));
            if (!m_toClient.Push(request)) {
                return false;
            }
            while (std::chrono::steady_clock::now() < deadline) {
                std::unique_ptr<CAppBusPacket> reply = m_fromClient.Pop();
                if (!reply) {
                    std::this_thread::sleep_for(5ms);
                    continue;
                }
                if (reply->Matches("POST", "/payment/service/connect")) {
                    if (reply->GetSuccess()) {
                        return true;
                    }
                    std::this_thread::sleep_for(100ms);
                    break;
                }
            }
        }
        return false;
    }

    bool Send(const CPaymentInfo& record)
    {
        auto packet = NewPacket("/send/packet");
        packet->SetPayload(Slot::First, record.Clone());
        return m_toClient.Push(packet);
    }

    // The next record from the payment processor; nothing when none came within the time or the link went.
    std::optional<CPaymentInfo> Receive(std::chrono::milliseconds wait = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            std::unique_ptr<CAppBusPacket> packet = m_fromClient.Pop();
            if (!packet) {
                // Woken by the client's push: a record is taken as soon as it is there, not a poll later.
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                m_arrived->Wait(static_cast<int>(std::max<int64_t>(left.count(), 0)), {});
                continue;
            }
            if (packet->Matches("POST", "/payment/service/disconnected")) {
                return std::nullopt;
            }
            if (const CPaymentInfo* record = packet->GetPayload<CPaymentInfo>(Slot::First)) {
                return *record;
            }
        }
        return std::nullopt;
    }

    // Sends the record and returns the first answer with the given operation (the request's own when none
    // is given), passing over any other records that come first.
    std::optional<CPaymentInfo> Ask(const CPaymentInfo& request, const std::string& answerOperation = "")
    {
        if (!Send(request)) {
            return std::nullopt;
        }
        return ReceiveOperation(answerOperation.empty() ? request.GetOperation() : answerOperation);
    }

    // The first record with the operation; the others before it go to passed when given.
    std::optional<CPaymentInfo> ReceiveOperation(const std::string& operation,
                                                 std::vector<CPaymentInfo>* passed = nullptr)
    {
        while (std::optional<CPaymentInfo> record = Receive()) {
            if (record->GetOperation() == operation) {
                return record;
            }
            if (passed) {
                passed->push_back(*record);
            }
        }
        return std::nullopt;
    }

    // Asks for the status until the payment processor has booted; the run state it then reports.
    std::string WaitUntilBooted(std::chrono::milliseconds wait = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        CPaymentInfo query;
        query.SetOperation("QUERY_STATUS");
        while (std::chrono::steady_clock::now() < deadline) {
            const std::optional<CPaymentInfo> status = Ask(query);
            if (!status) {
                return std::string();
            }
            if (status->GetState() != "Bootup" && status->GetState() != "Inactive") {
                return status->GetState();
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::string();
    }

private:
    static std::unique_ptr<CAppBusPacket> NewPacket(const char* resource)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", resource);
        return packet;
    }

    std::shared_ptr<CWorkerWake> m_arrived = std::make_shared<CWorkerWake>();
    CAppBusQueue m_toClient, m_fromClient;
    CPaymentProcessorClient m_client;
};

}  // namespace payment_e2e
