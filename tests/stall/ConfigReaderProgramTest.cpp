// Configuration updates from the store simulator to the real headless stall program, and the start that follows.

#include "StoreSimulator.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "utilities/JsonRead.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace config_reader_program_test {
namespace {

using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::TempDir;

// Set during static initialization, so the variable is in the environment before any test starts
// the stall. The flag itself is never read.
[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

// Runs the stall from a temporary folder: the program and its app-config.json sit in prog, its
// configuration and logs under root.
class ConfigReaderProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
    }

    std::string Root() const { return m_dir.Str() + "root"; }

    // Requires exit status 0 after SIGTERM, so a stall that dies while shutting down fails here.
    // Files under root stay, which lets the new start read what the last update left.
    void Restart()
    {
        ASSERT_EQ(m_run.Close(SIGTERM), 0);
        ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
    }

    // The log outlives a restart, so counts add up over all starts of a test; callers compare with
    // an earlier count or a running total.
    int CountLogged(const std::string& message) const
    {
        return CountLogMessage(ReadDayLog(Root() + "/logs/stall"), message);
    }

    // Declared before m_run and therefore destroyed after it, so the folder outlasts the run that
    // uses it.
    TempDir m_dir;
    ProgramRun m_run;
};

// A whole set-up update whose store address carries the port, or a second address, would be written and the next
// start would find no store to log in to: it is refused with the file kept, and the stall logs in again after a
// restart. A whole update with the address alone renumbers the stall.
TEST_F(ConfigReaderProgramTest, ASetUpUpdateWithAStoreAddressNoLookupTakesIsRefusedAndTheStallLogsInAgain)
{
    StoreOptions options;
    options.host = "127.0.0.2";
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    const std::string port = std::to_string(store.Port());
    // Only the stall number and the address vary, so a refusal can come from nothing but the
    // address.
    const auto setUp = [&](const std::string& stall, const std::string& address) {
        return R"({"Setup":{"StallNumber":)" + stall + R"(,"StoreNumber":12,"StoreIP":")" + address +
               R"(","StorePort":)" + port +
               R"(,"TimeZone":"Central Standard Time","RedButtonProvider":"IDTECH","NetworkType":"Wired"},)"
               R"("App":{"StallType":"Standard","StallOrientation":0}})";
    };
    const std::string wizard = setUp("4", options.host);
    m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                            R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,)"
                                            R"( "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 } })");
    // Written before the first start, so the stall comes up already set up as number 4 and logs in
    // without the wizard.
    const std::string setupPath = m_dir.Write("root/conf/stall/setup-config.json", wizard);
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
    ASSERT_TRUE(store.WaitForEvents("login", 1));
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("**** Run: Online.") >= 1; }, "online"));

    // The reload is logged after a refused update as well, once per update, so it marks the moment
    // when the file can be checked.
    int reloads = 0;
    for (const std::string& address : { options.host + ":" + port, options.host + ",127.0.0.3" }) {
        SCOPED_TRACE(address);
        // Asks for stall 5, so an update written by mistake would also show in the login number
        // after the restart.
        store.SendConfigUpdate("SETUP", setUp("5", address));
        ++reloads;
        ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("Reloading config values") >= reloads; }, "the reload"));
        EXPECT_EQ(ReadFile(setupPath), wizard);
        // The message contains the address, so each of the two refusals is counted separately and
        // must appear exactly once.
        EXPECT_EQ(CountLogged("Refusing to replace config file " + setupPath + " with \"" + address +
                              "\" as Setup.StoreIP; that setting takes a numeric address or a host name"),
                  1);
    }
    Restart();
    // The last argument is the connection: the first start logged in on 1, the restarted stall on
    // 2.
    ASSERT_TRUE(store.WaitForEvents("login", 1, 2));
    EXPECT_EQ(store.LoginStallNumber(2), 4);

    store.SendConfigUpdate("SETUP", setUp("5", options.host));
    // The two refused updates left reloads at 2, so this waits for a third reload before the
    // restart; stopping earlier could cut the write short.
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogged("Reloading config values") > reloads; }, "the reload"));
    Restart();
    ASSERT_TRUE(store.WaitForEvents("login", 1, 3));
    EXPECT_EQ(store.LoginStallNumber(3), 5);
}

}  // namespace
}  // namespace config_reader_program_test
