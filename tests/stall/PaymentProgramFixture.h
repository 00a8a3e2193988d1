#pragma once

// Card payments through the real programs: the stall's payment driver, the payment processor it starts with
// its interface library and the simulated engine, and the store simulator playing the point of sale.

#include "stall/modules/RetailProgramFixture.h"
#include "support/LoopbackPort.h"
#include "support/ShortDesignWaits.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace payment_program_test {

using retail_program_test::RetailProgramTest;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::ProcessesOf;

inline constexpr const char* kActive = "Info | (Retail) Processor is idle. Payment now active.";
inline constexpr const char* kResolvedWithPos = "Info | (Retail) Payment resolved with POS.";

// A store ticket with one amount due, ready for payment.
inline std::string Ticket(const std::string& id, const std::string& due)
{
    return R"({"Id":")" + id + R"(","State":"TOTALED","AmountDue":")" + due + R"(","Total":")" + due +
           R"(","Tax":"0.00"})";
}

// The payment processor's configuration beside it: the stall's root folder, the port it serves on and the window
// of the terminal's daily sign-off and sign-on ("hh:mm:ss-hh:mm:ss"), read when it starts.
inline void WriteProcessorConfig(const testing_support::TempDir& dir, const std::string& root, int port,
                                 const std::string& signOnWindow)
{
    dir.Write("prog/app-config-tillward.json",
              R"({ "App": { "RootFolder": ")" + root + R"(" }, "Operations": { "ServePaymentPort": )" +
                  std::to_string(port) + R"(, "SignOnTimeRange": ")" + signOnWindow + R"(" } })");
}

// The built payment processor, with its interface library and simulated engine, beside the stall in the test
// folder's prog/, serving the stall of that root folder: the port it serves on.
inline int InstallPaymentProcessor(const testing_support::TempDir& dir, const std::string& root)
{
    // Copies, not links: the stall kills every processor of that exact file, and other tests run theirs.
    const std::filesystem::path built = testing_support::BuildFolder() + "/tillward";
    const std::filesystem::path prog = dir.Path() / "prog";
    std::filesystem::copy_file(built / "tillward", prog / "tillward");
    std::filesystem::copy_file(built / "QEV_POS.so", prog / "QEV_POS.so");
    std::filesystem::copy(built / "Quindel", prog / "Quindel", std::filesystem::copy_options::recursive);
    const int port = testing_support::FreeLoopbackPort();
    WriteProcessorConfig(dir, root, port, testing_support::SignOnWindowAwayFromNow());
    return port;
}

class PaymentProgramTest : public RetailProgramTest {
protected:
    void SetUp() override
    {
        RetailProgramTest::SetUp();
        m_port = InstallPaymentProcessor(m_dir, Root());
    }

    void TearDown() override
    {
        // A failed test must not leave its processor behind.
        m_run.Close(SIGKILL);
        KillProcessor();
        if (HasFailure()) {
            // A link that kept dropping shows here who closed each connection, and which peer each came from.
            std::cout << "the store's connections:\n" << StoreLinkHistory() << std::endl;
        }
    }

    std::filesystem::path Prog() const { return m_dir.Path() / "prog"; }

    // The store simulator's connection records, one line each.
    std::string StoreLinkHistory() const
    {
        std::string history;
        std::ifstream record(m_dir.Str() + "store-record.jsonl");
        for (std::string line; std::getline(record, line);) {
            for (const char* event : { R"("event": "connected")", R"("event": "closed")", R"("event": "login")" }) {
                if (line.find(event) != std::string::npos) {
                    history += line + "\n";
                }
            }
        }
        return history;
    }

    void KillProcessor()
    {
        for (const pid_t pid : ProcessesOf(Prog() / "tillward")) {
            kill(pid, SIGKILL);
        }
    }

    // What the simulated terminal does ("key = value" lines).
    void Engine(const std::string& control) { m_dir.Replace("prog/Quindel/sim-control.txt", control); }

    // What the host holds: its approved sales (EPS number -> cents) and the sales it voided. The host's own
    // record, not the processor's log: a killed processor loses the log lines it had not written yet, and a
    // sale the host approved while the processor died counts all the same.
    struct HostRecord {
        std::map<std::string, int> sales;
        std::set<std::string> voided;
    };

    HostRecord Host() const
    {
        HostRecord host;
        std::istringstream lines(testing_support::ReadFile(Prog() / "Quindel" / "sim-state.txt"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string key, equals, sequence;
            int cents = 0;
            if (!(fields >> key >> equals >> sequence)) {
                continue;
            }
            if (key == "sale" && fields >> cents) {
                host.sales[sequence] = cents;
            } else if (key == "voided") {
                host.voided.insert(sequence);
            }
        }
        return host;
    }

    // The EPS number of the first sale the host holds, once it holds one; empty when none came within a minute.
    std::string WaitForSaleAtHost()
    {
        if (!m_run.WaitUntil([&] { return !Host().sales.empty(); }, "the sale at the host", std::chrono::seconds(60))) {
            return "";
        }
        return Host().sales.begin()->first;
    }

    // The store leaves the next 60 payment and void results unanswered (the stall resends each about once a
    // second), until "pos-ack clear".
    static void LeaveResultsUnanswered(StoreSimulator& store)
    {
        for (int i = 0; i < 60; ++i) {
            store.Command("pos-ack none");
        }
    }

    // The customer takes the card back with its result, as from a real terminal: the store leaves the next result
    // unanswered (HoldNextAcknowledgement, before the sale) until it has booked the `bookings`th result and the
    // terminal does as `engine` says (TakeCardBack); it then acknowledges the stall's resend. The rest still due,
    // begun from the acknowledgement, waits for the next card.
    static void HoldNextAcknowledgement(StoreSimulator& store) { store.Command("pos-ack none"); }
    bool TakeCardBack(const StoreSimulator& store, size_t bookings, const std::string& engine = "swipe = none\n")
    {
        const bool booked = m_run.WaitUntil([&] { return BookedAmounts(store).size() >= bookings; }, "the booking",
                                            std::chrono::seconds(60));
        Engine(engine);
        return booked;
    }

    // The stall (again) with its processor, online with the store, its ticket cache answered.
    bool StartStall(const StoreSimulator& store)
    {
        // Short store time-outs keep the resends and the claims that get no answer quick.
        return Start(store.Port(), R"("Payment": { "ConnectPaymentProcessorPort": )" + std::to_string(m_port) +
                                       R"(, "ConnectPaymentProcessorReconnectTimeoutSeconds": 1,
                                       "PaymentResolutionResendTimeoutSeconds": 1, "TicketClaimTimeoutSeconds": 2 },)");
    }

    // Answers the stall's `count`th ticket cache request (one per login).
    void AnswerTicketCache(StoreSimulator& store, size_t count = 1)
    {
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                const std::vector<Json::Value> sent = SentOnRetail(store);
                return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [](const Json::Value& m) {
                           return m["Resource"] == "/retail/TicketCache";
                       })) >= count;
            },
            "a ticket cache request", std::chrono::seconds(30)));
        store.Command(Retail("RESP", "GET", "/retail/TicketCache"));
    }

    // The payment driver's lines, "Level | message", in order.
    std::vector<std::string> DriverLines() const { return LinesOf("PaymentDriver.cpp"); }

    // How many driver lines hold the text.
    int DriverCount(const std::string& text) const
    {
        const std::vector<std::string> lines = DriverLines();
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    bool WaitForDriver(const std::string& line, int count = 1)
    {
        const bool seen = m_run.WaitUntil([&] { return DriverCount(line) >= count; }, line, std::chrono::seconds(60));
        if (!seen) {
            // The store link's own lines too: a driver that lost its store says only that it did.
            std::string link;
            for (const char* file : { "StallDevice.cpp", "VOLM4ConnectionClient.cpp" }) {
                for (const std::string& entry : LinesOf(file)) {
                    link += entry + "\n";
                }
            }
            ADD_FAILURE() << InOrder({ "(none)" }).message() << "\nthe store link:\n" << link;
        }
        return seen;
    }

    // Each text of `expected` stands in a driver line, in that order.
    ::testing::AssertionResult InOrder(const std::vector<std::string>& expected) const
    {
        const std::vector<std::string> lines = DriverLines();
        auto at = lines.begin();
        for (const std::string& prefix : expected) {
            at = std::find_if(at, lines.end(),
                              [&](const std::string& line) { return line.find(prefix) != std::string::npos; });
            if (at == lines.end()) {
                std::string all;
                for (const std::string& line : lines) {
                    all += line + "\n";
                }
                return ::testing::AssertionFailure() << "missing, in order: " << prefix << "\n" << all;
            }
            ++at;
        }
        return ::testing::AssertionSuccess();
    }

    std::string PaymentFile() const { return Root() + "/data/stall/payment/paymentresolution.json"; }

    // The stall online with its processor and payments active.
    void StartActive(StoreSimulator& store)
    {
        ASSERT_TRUE(StartStall(store));
        AnswerTicketCache(store);
        ASSERT_TRUE(WaitForDriver(kActive));
    }

    // How often the driver began the ticket's auto-tender before its first payment resolved with the POS.
    long AutoTendersBeforeResolved(const std::string& ticket) const
    {
        const std::vector<std::string> lines = DriverLines();
        const auto resolved = std::find(lines.begin(), lines.end(), kResolvedWithPos);
        const std::string begun = "(Retail) Begin Auto-Tender TKT: " + ticket + ".0 ";
        return std::count_if(lines.begin(), resolved,
                             [&](const std::string& line) { return line.find(begun) != std::string::npos; });
    }

    // A $4.00 ticket paid by card, then voided at the store's request and the void settled.
    struct PaidAndVoided {
        std::string eps;
        std::string voidRequest;  // the store's command, to ask again
    };
    // The first $4.00 ticket paid by card, its result acknowledged: its EPS number and the store's void of it.
    ::testing::AssertionResult Pay(StoreSimulator& store, const std::string& ticket, PaidAndVoided& sale)
    {
        store.Command("pos-ticket " + Ticket(ticket, "4.00"));
        if (!WaitForDriver(kResolvedWithPos) || !store.WaitForEvents("pos-ack", 1)) {
            return ::testing::AssertionFailure() << "ticket " << ticket << " not paid";
        }
        sale.eps = store.Events("pos-ack").front()["eps"].asString();
        sale.voidRequest = R"(pos-void {"Transaction":{"TICKET":")" + ticket + R"(","SUBTICKET":"0","EPSNUMBER":")" +
                           sale.eps + R"("},"VOIDAMOUNT":400})";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult PayAndVoid(StoreSimulator& store, const std::string& ticket, PaidAndVoided& sale)
    {
        if (::testing::AssertionResult paid = Pay(store, ticket, sale); !paid) {
            return paid;
        }
        store.Command(sale.voidRequest);
        const std::string voided = "Info | (Retail) Finished Void RESULT: 1, TKT " + ticket + ".0, EPS: " + sale.eps;
        if (!WaitForDriver(voided) || !m_run.WaitUntil([&] { return !std::filesystem::exists(VoidFile()); },
                                                       "the void settled", std::chrono::seconds(30))) {
            return ::testing::AssertionFailure() << "the void of ticket " << ticket << " not settled";
        }
        return ::testing::AssertionSuccess();
    }
    std::string VoidFile() const { return Root() + "/data/stall/payment/voidresolution.json"; }

    // The amounts of the store's first bookings of payments, in order.
    static std::vector<int> BookedAmounts(const StoreSimulator& store)
    {
        std::vector<int> amounts;
        for (const Json::Value& record : store.Events("pos-booked")) {
            if (record["kind"] == "payment" && !record["repeat"].asBool()) {
                amounts.push_back(record["amount"].asInt());
            }
        }
        return amounts;
    }

    // The voids the store booked, in order.
    static std::vector<Json::Value> BookedVoids(const StoreSimulator& store)
    {
        std::vector<Json::Value> voids;
        for (const Json::Value& record : store.Events("pos-booked")) {
            if (record["kind"] == "void" && record["booked"].asBool()) {
                voids.push_back(record);
            }
        }
        return voids;
    }

    // The charges the store booked (repeats and results without a charge left out), by EPS number.
    static std::map<std::string, int> Booked(const StoreSimulator& store)
    {
        std::map<std::string, int> booked;
        for (const Json::Value& record : store.Events("pos-booked")) {
            if (record["kind"] == "payment" && record["booked"].asBool() && record["amount"].asInt() > 0) {
                booked[record["eps"].asString()] += record["amount"].asInt();
            }
        }
        return booked;
    }

    // The payment results the stall sent the store whose transaction's field ("TICKET", "EPSNUMBER") holds value,
    // resends included.
    static std::vector<Json::Value> ResolutionsSent(const StoreSimulator& store, const char* field,
                                                    const std::string& value)
    {
        std::vector<Json::Value> sent;
        for (const Json::Value& message : SentOnRetail(store)) {
            const Json::Value& info = message["Payload Retail"]["PayInfo"];
            if (message["Resource"] == "/retail/PaymentResolved" && info["Transaction"][field] == value) {
                sent.push_back(info);
            }
        }
        return sent;
    }

    // The store's answers to void resolutions, all or those given as `answer`.
    static std::vector<Json::Value> VoidAcks(const StoreSimulator& store, const std::string& answer)
    {
        std::vector<Json::Value> acks;
        for (const Json::Value& record : store.Events("pos-ack")) {
            if (record["kind"] == "void" && (answer.empty() || record["answer"] == answer)) {
                acks.push_back(record);
            }
        }
        return acks;
    }

    int m_port = 0;
    // The processor's start and kill waits, the status rechecks and the store handshake at a tenth.
    testing_support::ShortDesignWaits m_shortWaits;
};

}  // namespace payment_program_test
