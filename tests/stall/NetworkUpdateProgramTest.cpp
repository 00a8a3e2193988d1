// A store's update of the DNS list or of the time zone, through the real headless stall and the store simulator,
// on a fake machine whose changes land in the dry-run record; the next start reads the update.

#include "StoreSimulator.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "utilities/configuration/ConfigWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace {

using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::TempDir;

class NetworkUpdateProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
        m_run.SetEnvironment({ "VALKO_FAKE_MACHINE=" + m_dir.Str() + "machine.json" });
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string SetupPath() const { return Root() + "/conf/stall/setup-config.json"; }
    std::string AppPath() const { return m_dir.Str() + "prog/app-config.json"; }

    // The wired adapter of the stall of store 12 with that number, with the right DNS servers.
    void Machine(int stallNumber)
    {
        m_dir.Write("machine.json", R"({ "availableMemory": 4000000000, "adapters": [
            { "name": "eth0", "ip": "10.0.12.)" +
                                        std::to_string(130 + stallNumber) +
                                        R"(", "dns": [ "1.1.1.1", "9.9.9.9" ], "operState": "up" },
            { "name": "wlan0", "wireless": true } ] })");
    }

    // One line: it also goes to the store simulator as a command. Allowed to change the machine's settings.
    std::string AppConfig(const std::string& dnsServers) const
    {
        return R"({"App":{"RootFolder":")" + Root() +
               R"(","RunHeadless":true,"AbleToChangeComputerSettings":true,"GlobalLogLevel":1,)"
               R"("StallReconnectTimeoutSeconds":1,"DnsServers":")" +
               dnsServers + R"("}})";
    }

    // The set-up as the wizard's Save writes it, on the simulator's port.
    std::string SetupConfig(const StoreSimulator& store, int stallNumber, const std::string& timeZone) const
    {
        return R"({"Setup":{"StallNumber":)" + std::to_string(stallNumber) +
               R"(,"StoreNumber":12,"StoreIP":"127.0.0.1","StorePort":)" + std::to_string(store.Port()) +
               R"(,"TimeZone":")" + timeZone +
               R"(","RedButtonProvider":"IDTECH","NetworkType":"Wired"},"App":{"StallType":"Standard",)"
               R"("StallOrientation":0}})";
    }

    void Start(const StoreSimulator& store)
    {
        Machine(4);
        m_dir.Write("prog/app-config.json", AppConfig("1.1.1.1,9.9.9.9"));
        m_dir.Write("root/conf/stall/setup-config.json", SetupConfig(store, 4, "Central Standard Time"));
        ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
        ASSERT_TRUE(store.WaitForEvents("login", 1));
        ASSERT_TRUE(m_run.WaitUntil([&] { return Logged("**** Run: Online.") >= 1; }, "online"));
    }

    // The next start, online on the store's next connection; the dry-run record of that start alone.
    std::string Restart(const StoreSimulator& store)
    {
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
        std::filesystem::remove(Root() + "/data/system/dry-run.txt");
        const int online = Logged("**** Run: Online.");
        EXPECT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
        ++m_logins;
        EXPECT_TRUE(store.WaitForEvents("login", 1, m_logins));
        EXPECT_TRUE(m_run.WaitUntil([&] { return Logged("**** Run: Online.") > online; }, "online again"));
        return std::filesystem::exists(Root() + "/data/system/dry-run.txt")
                   ? ReadFile(Root() + "/data/system/dry-run.txt")
                   : std::string();
    }

    // Sends the update and waits for the reload that follows it; whether it was written.
    void Update(StoreSimulator& store, const std::string& kind, const std::string& document)
    {
        const int reloads = Logged("Reloading config values");
        store.SendConfigUpdate(kind, document);
        ASSERT_TRUE(m_run.WaitUntil([&] { return Logged("Reloading config values") > reloads; }, "the reload"));
    }

    int Logged(const std::string& message) const
    {
        return CountLogMessage(ReadDayLog(Root() + "/logs/stall"), message);
    }

    // How often the log holds the text, anywhere in a line or across lines.
    int Mentions(const std::string& text) const
    {
        const std::string log = ReadDayLog(Root() + "/logs/stall");
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    TempDir m_dir;
    ProgramRun m_run;
    int m_logins = 1;
};

// The adapter holds the right servers: a list written with spaces is that list at the next start, which finds the
// settings correct, changes nothing and proposes no restart. A list with an entry that is no address is refused and
// the file kept byte for byte.
TEST_F(NetworkUpdateProgramTest, ADnsListWrittenWithSpacesIsTheAdaptersListAndTheNextStartDoesNotRestart)
{
    StoreSimulator store(m_dir.Str());
    ASSERT_GT(store.Port(), 0);
    Start(store);
    ASSERT_EQ(Logged("Wired settings correct"), 1);

    const std::string app = ReadFile(AppPath());
    Update(store, "APP", AppConfig("1.1.1.1,dns.example"));
    EXPECT_EQ(ReadFile(AppPath()), app);
    EXPECT_EQ(Logged("Refusing to replace config file " + AppPath() +
                     R"( with "dns.example" in App.DnsServers; that setting takes IPv4 addresses separated by ",")"),
              1);

    int checks = 1;
    for (const char* list : { "1.1.1.1, 9.9.9.9", " 1.1.1.1,9.9.9.9" }) {
        SCOPED_TRACE(list);
        const std::string update = AppConfig(list);
        Json::Value sound;
        ASSERT_TRUE(ParseJsonText(update, sound));
        Update(store, "APP", update);
        EXPECT_EQ(ReadFile(AppPath()), StyledJsonText(sound));
        const std::string changes = Restart(store);
        EXPECT_EQ(Logged("Wired settings correct"), ++checks);
        EXPECT_EQ(Mentions("DNS Mismatch"), 0);
        EXPECT_EQ(changes.find("ipv4.method manual"), std::string::npos) << changes;
        EXPECT_EQ(changes.find("systemctl reboot"), std::string::npos) << changes;
        EXPECT_EQ(Mentions("Restarting the Stall to update the network settings."), 0);
    }
}

// A whole set-up written the wizard's way, its zone with a space before it, renumbers the stall; the next start
// reads the wizard's zone and, finishing a set-up save cut short, applies its IANA zone. A zone the stall cannot
// apply is refused with the file kept byte for byte.
TEST_F(NetworkUpdateProgramTest, ASetUpUpdateWithSpacesAroundItsZoneRenumbersTheStallAndAppliesTheWizardsZone)
{
    StoreSimulator store(m_dir.Str());
    ASSERT_GT(store.Port(), 0);
    Start(store);

    const std::string setup = ReadFile(SetupPath());
    for (const char* zone : { "Nowhere Standard Time", "" }) {
        SCOPED_TRACE(zone);
        Update(store, "SETUP", SetupConfig(store, 5, zone));
        EXPECT_EQ(ReadFile(SetupPath()), setup);
        EXPECT_EQ(Mentions("Refusing to replace config file " + SetupPath() + " with \"" + zone +
                           "\" as Setup.TimeZone; that setting takes \"Eastern Standard Time\""),
                  1);
    }

    const std::string update = SetupConfig(store, 5, " Eastern Standard Time");
    Json::Value sound;
    ASSERT_TRUE(ParseJsonText(update, sound));
    Update(store, "SETUP", update);
    EXPECT_EQ(ReadFile(SetupPath()), StyledJsonText(sound));
    // The stall's new address on the adapter, and a set-up save that stopped before its computer settings.
    Machine(5);
    m_dir.Write("root/data/stall/setup-computer-settings.pending", "");
    const std::string changes = Restart(store);
    EXPECT_EQ(store.LoginStallNumber(2), 5);
    EXPECT_EQ(Mentions("\nSetup.TimeZone = \"Eastern Standard Time\" (" + SetupPath() + ")\n"), 1);
    EXPECT_NE(changes.find("timedatectl set-timezone America/New_York\n"), std::string::npos) << changes;
    EXPECT_EQ(Mentions("is none the stall knows"), 0);
    EXPECT_EQ(Logged("Wired settings correct"), 2);
}

}  // namespace
