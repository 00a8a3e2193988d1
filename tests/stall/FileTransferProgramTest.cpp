// The file transfer manager and the support core of the real headless stall program, against the store
// simulator serving and taking files.

#include "StoreSimulator.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "utilities/configuration/ConfigWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace {

using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::TempDir;

[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

std::string Content(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i * 11 + i / 777);
    return text;
}

class FileTransferProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
    }

    std::string Root() const { return m_dir.Str() + "root"; }

    void Start(const StoreSimulator& store, const std::string& storeIP = "127.0.0.1")
    {
        m_dir.Write("prog/app-config.json", AppConfig(Root()));
        m_dir.Write("root/conf/stall/setup-config.json", SetupConfig(store, 4, storeIP));
        ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
        ASSERT_TRUE(store.WaitForEvents("login", 1));
    }

    // The program's own file, headless, with the root folder given.
    static std::string AppConfig(const std::string& root)
    {
        // One line: it also goes to the store simulator as a command.
        return R"({ "App": { "RootFolder": ")" + root +
               R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,)"
               R"( "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 } })";
    }

    // A set-up stall of store 12 whose store is the simulator.
    static std::string SetupConfig(const StoreSimulator& store, int stallNumber,
                                   const std::string& storeIP = "127.0.0.1")
    {
        return R"({ "Setup": { "StallNumber": )" + std::to_string(stallNumber) +
               R"(, "StoreNumber": 12, "StoreIP": ")" + storeIP + R"(", "NetworkType": "Wired", "StorePort": )" +
               std::to_string(store.Port()) + " } }";
    }

    void Restart()
    {
        ASSERT_EQ(m_run.Close(SIGTERM), 0);
        ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
    }

    void SendConfigUpdate(StoreSimulator& store, const std::string& identifier, const std::string& member)
    {
        store.Command(R"(service support {"Type":"RQST","Verb":"POST","Resource":"/stall/update/config",)"
                      R"("Payloads":{"FileIdentifier":")" +
                      identifier + "\"" + member + "}}");
    }

    int CountLogged(const std::string& message) const
    {
        return CountLogMessage(ReadDayLog(Root() + "/logs/stall"), message);
    }

    // The stall's login on that connection; null when it did not log in there.
    static Json::Value Login(const StoreSimulator& store, int conn)
    {
        for (const Json::Value& record : store.Events("received", conn)) {
            Json::Value payload;
            if (record["device"]["For"].asString() == "stalllogin" &&
                ParseJsonText(record["payload"].asString(), payload)) {
                return payload;
            }
        }
        return Json::Value();
    }

    // The StallNumber of the stall's login on that connection; -2 when it did not log in there.
    static int LoginStallNumber(const StoreSimulator& store, int conn)
    {
        const Json::Value login = Login(store, conn);
        return login.isObject() ? login["StallNumber"].asInt() : -2;
    }

    // How many starts logged the setting with that value, read from that file, in their configuration dump.
    int CountStartsReading(const std::string& setting, const std::string& path) const
    {
        const std::string log = ReadDayLog(Root() + "/logs/stall");
        const std::string line = "\n" + setting + " (" + path + ")\n";
        int count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

    TempDir m_dir;
    ProgramRun m_run;
};

// A support file comes back byte for byte, and a file the stall offers is fetched by the store's block
// requests; a file outside the root folder is neither sent nor offered.
TEST_F(FileTransferProgramTest, TheStoreGetsSupportAndOfferedFilesByteForByte)
{
    StoreOptions options;
    options.saveFolder = m_dir.Str() + "saved";
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    const std::string support = Content(150000);
    const std::string offered = Content(200000);
    m_dir.Write("root/logs/support.log", support);
    m_dir.Write("root/data/offered.bin", offered);
    m_dir.Write("secret.txt", "secret");
    Start(store);

    store.Command("support-file ../secret.txt");
    ASSERT_TRUE(store.WaitForEvents("support-refused", 1));
    store.Command("support-file logs\\support.log");
    ASSERT_TRUE(store.WaitForEvents("support-saved", 1));
    EXPECT_EQ(ReadFile(m_dir.Str() + "saved/support/support.log"), support);

    store.Command(R"(device {"Type":"CMD","For":"/get/files","Payload":{"Count":2,"Script0":"{\"Src\":\")" +
                  m_dir.Str() + R"(secret.txt\",\"Dest\":\"up\"}","Script1":"{\"Src\":\")" + Root() +
                  R"(/data/offered.bin\",\"Dest\":\"up\"}"}})");
    ASSERT_TRUE(store.WaitForEvents("offer-saved", 1));
    EXPECT_EQ(ReadFile(m_dir.Str() + "saved/offered/offered.bin"), offered);
    EXPECT_EQ(store.Events("offer-saved").size(), 1u);
}

// A configuration update replaces the file it names only when the next start reads all of it: the set-up survives
// updates of any other kind (no object, a group that is no object, a value of the wrong kind), so do the program's
// own file and the payment file, the stall starts again set up and logs in, and a sound update is what the next
// start runs with.
TEST_F(FileTransferProgramTest, AConfigUpdateTheNextStartWouldNotReadLeavesTheFileAndTheStallLogsInAfterARestart)
{
    StoreSimulator store(m_dir.Str());
    ASSERT_GT(store.Port(), 0);
    m_dir.Write("root/conf/stall/payment-config.json", R"({ "Payment": { "TicketClaimTimeoutSeconds": 12 } })");
    Start(store);
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("**** Run: Online.") >= 1; }, "online"));
    const std::string setupPath = Root() + "/conf/stall/setup-config.json";
    const std::string setup = ReadFile(setupPath);
    const auto update = [&](const std::string& identifier, const std::string& member) {
        SendConfigUpdate(store, identifier, member);
    };
    struct Refused {
        const char* identifier;
        std::string member;
        std::string path;
        const char* refusal;
    };
    const std::string appPath = m_dir.Str() + "prog/app-config.json";
    const std::string paymentPath = Root() + "/conf/stall/payment-config.json";
    const Refused refused[] = {
        { "SETUP", "", setupPath, "a JSON null; only an object replaces it" },
        { "SETUP", R"(,"ConfigUpdate":"{\"Setup\":{\"StallNumber\":5}}")", setupPath,
          "a JSON string; only an object replaces it" },
        { "SETUP", R"(,"ConfigUpdate":0)", setupPath, "a JSON integer; only an object replaces it" },
        { "SETUP", R"(,"ConfigUpdate":[1])", setupPath, "a JSON array; only an object replaces it" },
        { "SETUP", R"(,"ConfigUpdate":{"Setup":{"StallNumber":"five","StoreNumber":12}})", setupPath,
          "a JSON string as Setup.StallNumber; that setting takes a whole number" },
        { "SETUP", R"(,"ConfigUpdate":{"Setup":{"StallNumber":1e20,"StoreNumber":12}})", setupPath,
          "a JSON real as Setup.StallNumber; that setting takes a whole number" },
        { "SETUP", R"(,"ConfigUpdate":{"Setup":{"StallNumber":5.5,"StoreNumber":12}})", setupPath,
          "a JSON real as Setup.StallNumber; that setting takes a whole number" },
        { "SETUP", R"(,"ConfigUpdate":{"Setup":{"StallNumber":5,"StoreNumber":12,"StoreIP":2130706433}})", setupPath,
          "a JSON integer as Setup.StoreIP; that setting takes a text" },
        { "SETUP", R"(,"ConfigUpdate":{"Setup":"StallNumber=5"})", setupPath,
          "a JSON string as group Setup; only an object is read as a group" },
        { "SETUP", R"(,"ConfigUpdate":{"Setup":[{"StallNumber":5}]})", setupPath,
          "a JSON array as group Setup; only an object is read as a group" },
        // Stays in the test's folder should it ever be written.
        { "APP", R"(,"ConfigUpdate":{"App":{"RootFolder":")" + Root() + R"(","AdminLogin":482913}})", appPath,
          "a JSON integer as App.AdminLogin; that setting takes a text" },
        { "PAYMENT", R"(,"ConfigUpdate":{"Payment":{"TicketClaimTimeoutSeconds":"twelve"}})", paymentPath,
          "a JSON string as Payment.TicketClaimTimeoutSeconds; that setting takes a whole number" },
    };
    int reloads = 0;
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.member);
        const std::string before = ReadFile(r.path);
        const std::string refusal = "Refusing to replace config file " + r.path + " with " + r.refusal;
        const int refusals = CountLogged(refusal);
        update(r.identifier, r.member);
        ++reloads;
        ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("Reloading config values") >= reloads; }, "the reload"));
        EXPECT_EQ(ReadFile(r.path), before);
        EXPECT_EQ(CountLogged(refusal), refusals + 1);
    }
    EXPECT_EQ(ReadDayLog(Root() + "/logs/stall").find("482913"), std::string::npos);
    Restart();
    ASSERT_TRUE(store.WaitForEvents("login", 1, 2));
    EXPECT_EQ(LoginStallNumber(store, 2), 4);
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("**** Run: Online.") >= 2; }, "online again"));

    Json::Value sound;
    ASSERT_TRUE(ParseJsonText(SetupConfig(store, 5), sound));
    update("SETUP", ",\"ConfigUpdate\":" + SetupConfig(store, 5));
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("Reloading config values") > reloads; }, "the reload"));
    EXPECT_EQ(ReadFile(setupPath), StyledJsonText(sound));
    Restart();
    ASSERT_TRUE(store.WaitForEvents("login", 1, 3));
    EXPECT_EQ(LoginStallNumber(store, 3), 5);
}

// A set-up update that would leave the next start without what the stall needs to reach its store as itself (the
// settings to change in place of the whole file, a misspelt name, a root folder without the set-up), or with a value
// it cannot work with, keeps the files as they were: after a restart the stall logs in as the same stall at the same
// address. A whole update renumbers the stall; an explicit -1 takes it to the set-up wizard on purpose.
TEST_F(FileTransferProgramTest, ASetUpUpdateThatWouldTakeTheStallOffItsStoreIsRefusedAndAWholeOneRenumbersIt)
{
    // An address of its own, so that the default one reaches no store.
    StoreOptions options;
    options.host = "127.0.0.2";
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    Start(store, options.host);
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("**** Run: Online.") >= 1; }, "online"));
    const std::string setupPath = Root() + "/conf/stall/setup-config.json";
    const std::string appPath = m_dir.Str() + "prog/app-config.json";
    const std::string paymentPath = Root() + "/conf/stall/payment-config.json";
    const std::string port = std::to_string(store.Port());
    struct Refused {
        const char* identifier;
        std::string update;
        std::string path;
        std::string refusal;
    };
    const Refused refused[] = {
        { "SETUP", R"({"Setup":{"StallNumber":5,"StoreNumber":12}})", setupPath,
          R"(without Setup.StoreIP; the next start would read "127.0.0.1" in place of "127.0.0.2")" },
        { "SETUP", R"({"Setup":{"StallNumbr":5,"StoreNumber":12,"StoreIP":"127.0.0.2","StorePort":)" + port + "}}",
          setupPath, "without Setup.StallNumber; the next start would read -1 in place of 4" },
        { "SETUP", R"({"Setup":{"StallNumber":4,"StoreIP":"127.0.0.2","StorePort":)" + port + "}}", setupPath,
          "without Setup.StoreNumber; the next start would read -1 in place of 12" },
        { "APP", AppConfig(m_dir.Str() + "elsewhere"), appPath,
          "without Setup.StallNumber; the next start would read -1 in place of 4" },
        { "SETUP", R"({"Setup":{"StallNumber":4,"StoreNumber":12,"StoreIP":"127.0.0.2","StorePort":70000}})", setupPath,
          "with 70000 as Setup.StorePort; that setting takes a whole number from 1 to 65535" },
        { "SETUP", R"({"Setup":{"StallNumber":4,"StoreNumber":12,"StoreIP":"127.0.0.2","StorePort":0}})", setupPath,
          "with 0 as Setup.StorePort; that setting takes a whole number from 1 to 65535" },
        { "SETUP", R"({"Setup":{"StallNumber":4,"StoreNumber":-5,"StoreIP":"127.0.0.2","StorePort":)" + port + "}}",
          setupPath, "with -5 as Setup.StoreNumber; that setting takes -1 or a whole number from 0 to 25599" },
        { "SETUP", R"({"Setup":{"StallNumber":4,"StoreNumber":12,"StoreIP":"","StorePort":)" + port + "}}", setupPath,
          "with an empty text as Setup.StoreIP; that setting takes a text that is not empty" },
        { "PAYMENT", R"({"Payment":{"PaymentProcessorHeartbeatTimeoutSeconds":0}})", paymentPath,
          "with 0 as Payment.PaymentProcessorHeartbeatTimeoutSeconds; that setting takes a whole number from 1 to "
          "3600" },
    };
    int reloads = 0;
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.update);
        const bool existed = std::filesystem::exists(r.path);
        const std::string before = existed ? ReadFile(r.path) : std::string();
        const std::string refusal = "Refusing to replace config file " + r.path + " " + r.refusal;
        const int refusals = CountLogged(refusal);
        SendConfigUpdate(store, r.identifier, ",\"ConfigUpdate\":" + r.update);
        ++reloads;
        ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("Reloading config values") >= reloads; }, "the reload"));
        EXPECT_EQ(std::filesystem::exists(r.path), existed);
        EXPECT_EQ(existed ? ReadFile(r.path) : std::string(), before);
        EXPECT_EQ(CountLogged(refusal), refusals + 1);
    }
    Restart();
    ASSERT_TRUE(store.WaitForEvents("login", 1, 2));
    EXPECT_EQ(LoginStallNumber(store, 2), 4);

    // Renumbered by a whole update.
    const std::string renumbered = SetupConfig(store, 5, options.host);
    Json::Value sound;
    ASSERT_TRUE(ParseJsonText(renumbered, sound));
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("**** Run: Online.") >= 2; }, "online again"));
    const int reloaded = CountLogged("Reloading config values");
    SendConfigUpdate(store, "SETUP", ",\"ConfigUpdate\":" + renumbered);
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("Reloading config values") > reloaded; }, "the reload"));
    EXPECT_EQ(ReadFile(setupPath), StyledJsonText(sound));
    Restart();
    ASSERT_TRUE(store.WaitForEvents("login", 1, 3));
    EXPECT_EQ(LoginStallNumber(store, 3), 5);

    // Re-provisioned on purpose; the port, which the wizard never writes, may be left out.
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("**** Run: Online.") >= 3; }, "online as 5"));
    const std::string unset = R"({"Setup":{"StallNumber":-1,"StoreNumber":12,"StoreIP":"127.0.0.2"}})";
    ASSERT_TRUE(ParseJsonText(unset, sound));
    const int reloadedAs5 = CountLogged("Reloading config values");
    SendConfigUpdate(store, "SETUP", ",\"ConfigUpdate\":" + unset);
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("Reloading config values") > reloadedAs5; }, "the reload"));
    EXPECT_EQ(ReadFile(setupPath), StyledJsonText(sound));
    const int setups = CountLogged("**** Boot: Stall setup.");
    Restart();
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("**** Boot: Stall setup.") > setups; }, "the wizard"));
}

// The set-up as the wizard's Save writes it, on a store not on 8005: an update that names only the identity, or
// leaves out or misspells the port or the network type, or names no stall type, is refused with the file kept, and
// the next start logs in as the same drive-thru stall, portrait and wired, on the same store. A whole update whose
// address and types come with spaces around them or in another case renumbers the stall, and the next start reads
// them without.
TEST_F(FileTransferProgramTest,
       ASetUpUpdateThatWouldStartTheStallAsAnotherKindOfStallIsRefusedAndSpacesAroundItsValuesAreDropped)
{
    StoreOptions options;
    options.host = "127.0.0.2";
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    ASSERT_NE(store.Port(), 8005);
    const std::string port = std::to_string(store.Port());
    const auto setUp = [&](const std::string& stall, const std::string& address, const std::string& stallType,
                           const std::string& networkType) {
        return R"({"Setup":{"StallNumber":)" + stall + R"(,"StoreNumber":12,"StoreIP":")" + address +
               R"(","StorePort":)" + port +
               R"(,"TimeZone":"Eastern Standard Time","RedButtonProvider":"TARVEX",)"
               R"("NetworkType":")" +
               networkType + R"("},"App":{"StallType":")" + stallType + R"(","StallOrientation":1}})";
    };
    const std::string wizard = setUp("4", options.host, "DriveThru", "Wired");
    m_dir.Write("prog/app-config.json", AppConfig(Root()));
    const std::string setupPath = m_dir.Write("root/conf/stall/setup-config.json", wizard);
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
    ASSERT_TRUE(store.WaitForEvents("login", 1));
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("**** Run: Online.") >= 1; }, "online"));
    const auto replaced = [&](const std::string& member, const std::string& by) {
        std::string text = wizard;
        return text.replace(text.find(member), member.size(), by);
    };
    const std::string ofThisFile = "Refusing to replace config file " + setupPath + " ";
    const std::pair<std::string, std::string> refused[] = {
        { R"({"Setup":{"StallNumber":5,"StoreNumber":12,"StoreIP":"127.0.0.2","StorePort":)" + port + "}}",
          R"(without App.StallType; the next start would read "Standard" in place of "DriveThru")" },
        { replaced(R"("StorePort":)" + port + ",", ""),
          "without Setup.StorePort; the next start would read 8005 in place of " + port },
        { replaced("StorePort", "StorPort"),
          "without Setup.StorePort; the next start would read 8005 in place of " + port },
        { replaced(R"(,"NetworkType":"Wired")", ""),
          R"(without Setup.NetworkType; the next start would read "Wireless" in place of "Wired")" },
        { setUp("4", options.host, "2", "Wired"),
          R"(with "2" as App.StallType; that setting takes "Standard", "Patio" or "DriveThru")" },
    };
    int reloads = 0;
    for (const auto& [update, refusal] : refused) {
        SCOPED_TRACE(update);
        const int refusals = CountLogged(ofThisFile + refusal);
        SendConfigUpdate(store, "SETUP", ",\"ConfigUpdate\":" + update);
        ++reloads;
        ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("Reloading config values") >= reloads; }, "the reload"));
        EXPECT_EQ(ReadFile(setupPath), wizard);
        EXPECT_EQ(CountLogged(ofThisFile + refusal), refusals + 1);
    }
    Restart();
    ASSERT_TRUE(store.WaitForEvents("login", 1, 2));
    EXPECT_EQ(Login(store, 2)["StallNumber"], 4);
    EXPECT_EQ(Login(store, 2)["StallType"], "DriveThru");
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("**** Run: Online.") >= 2; }, "online again"));
    EXPECT_EQ(CountStartsReading("App.StallOrientation = 1", setupPath), 2);
    EXPECT_EQ(CountStartsReading(R"(Setup.NetworkType = "Wired")", setupPath), 2);
    EXPECT_EQ(CountStartsReading("Setup.StorePort = " + port, setupPath), 2);

    // Renumbered by a whole update a peer wrote with spaces and another case.
    const std::string spaced = setUp("5", "127.0.0.2 ", "drivethru", " wired");
    Json::Value sound;
    ASSERT_TRUE(ParseJsonText(spaced, sound));
    SendConfigUpdate(store, "SETUP", ",\"ConfigUpdate\":" + spaced);
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("Reloading config values") > reloads; }, "the reload"));
    EXPECT_EQ(ReadFile(setupPath), StyledJsonText(sound));
    Restart();
    ASSERT_TRUE(store.WaitForEvents("login", 1, 3));
    EXPECT_EQ(Login(store, 3)["StallNumber"], 5);
    EXPECT_EQ(Login(store, 3)["StallType"], "DriveThru");
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("**** Run: Online.") >= 3; }, "online as 5"));
    EXPECT_EQ(CountStartsReading(R"(Setup.StoreIP = "127.0.0.2")", setupPath), 3);
    EXPECT_EQ(CountStartsReading(R"(Setup.NetworkType = "Wired")", setupPath), 3);
    EXPECT_GE(CountLogged("Setting Setup.StoreIP in " + setupPath + R"( is "127.0.0.2 "; read as "127.0.0.2")"), 1);
}

}  // namespace
