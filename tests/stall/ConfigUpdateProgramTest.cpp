// Configuration updates from the store simulator to the real headless stall, read by the next start: each setting is
// checked at the update by the rule its reader applies then, so an update is written exactly when the next start
// takes it, and one it would not is refused with the file kept byte for byte.

#include "StoreSimulator.h"

#include "Pressmon/ButtonReports.h"
#include "platform/hid/HidFake.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "utilities/configuration/ConfigWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace {

using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::kPressed;
using testing_support::kReleased;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::TempDir;

[[maybe_unused]] const bool g_configUpdateDryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

// The headless stall with Pressmon.so beside it, the USB button of the test's folder plugged in, and the set-up as
// the wizard's Save writes it, on the store simulator.
class ConfigUpdateProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string build = testing_support::BuildFolder();
        std::filesystem::create_directories(m_dir.Path() / "prog");
        std::filesystem::create_directories(m_dir.Path() / "hid");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", build + "/stall/stall");
        std::filesystem::create_symlink(build + "/stall/Pressmon.so", m_dir.Str() + "prog/Pressmon.so");
        setenv("VALKO_FAKE_HID_FOLDER", Hid().c_str(), 1);
        ASSERT_TRUE(PlugInFakeHidDevice(Hid(), "button", 0x0ACD, 0x3210));
    }
    void TearDown() override { unsetenv("VALKO_FAKE_HID_FOLDER"); }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string Hid() const { return m_dir.Str() + "hid"; }
    std::string SetupPath() const { return Root() + "/conf/stall/setup-config.json"; }
    std::string TuningPath() const { return Root() + "/conf/stall/tuning-config.json"; }
    std::string AppPath() const { return m_dir.Str() + "prog/app-config.json"; }

    // One line: it also goes to the store simulator as a command. `more`: further App members.
    std::string AppConfig(const std::string& more = "") const
    {
        return R"({ "App": { "RootFolder": ")" + Root() +
               R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false, "GlobalLogLevel": 1,)"
               R"( "StallReconnectTimeoutSeconds": 1)" +
               more + " } }";
    }

    // The set-up as the wizard writes it, with the provider given and further groups (each with its comma).
    static std::string SetUpConfig(const StoreSimulator& store, const std::string& provider,
                                   const std::string& groups = "")
    {
        return R"({)" + groups + R"("Setup":{"StallNumber":4,"StoreNumber":12,"StoreIP":"127.0.0.1","StorePort":)" +
               std::to_string(store.Port()) + R"(,"TimeZone":"Eastern Standard Time","RedButtonProvider":")" +
               provider + R"(","NetworkType":"Wired"},"App":{"StallType":"Standard","StallOrientation":0}})";
    }

    bool Start() { return m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"); }
    void Restart()
    {
        ASSERT_EQ(m_run.Close(SIGTERM), 0);
        ASSERT_TRUE(Start());
    }

    std::string Log() const { return testing_support::ReadDayLog(Root() + "/logs/stall"); }
    int CountLogged(const std::string& message) const { return CountLogMessage(Log(), message); }
    bool WaitForLogged(const std::string& message, int count)
    {
        return m_run.WaitUntil([&] { return CountLogged(message) >= count; }, message);
    }

    // Sends the update and waits for the reload that follows it, taken or refused.
    void Update(StoreSimulator& store, const std::string& kind, const std::string& update)
    {
        const int reloads = CountLogged("Reloading config values");
        store.SendConfigUpdate(kind, update);
        ASSERT_TRUE(WaitForLogged("Reloading config values", reloads + 1));
    }

    // How many starts logged the setting with that value, read from that file, in their configuration dump.
    int CountStartsReading(const std::string& setting, const std::string& path) const
    {
        const std::string log = Log();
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

// A provider, an algorithm or a password in a form their readers do not take is refused and every file stays as it
// was; a provider and an algorithm with spaces around them or in another case are written, and after a restart the
// red-button service boots its provider, each single press is counted under an event limit of 1, and the sonar's
// algorithm is read by its own name.
TEST_F(ConfigUpdateProgramTest, AnUpdateIsWrittenExactlyWhenTheNextStartTakesItsProviderAlgorithmAndPassword)
{
    StoreSimulator store(m_dir.Str());
    ASSERT_GT(store.Port(), 0);
    m_dir.Write("prog/app-config.json", AppConfig(R"(, "AdminLogin": "Old7pass")"));
    const std::string wizard = SetUpConfig(store, "IDTECH");
    m_dir.Write("root/conf/stall/setup-config.json", wizard);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(store.WaitForEvents("login", 1));
    ASSERT_TRUE(WaitForLogged("**** Run: Online.", 1));
    ASSERT_EQ(CountLogged("InitializeLib Completed"), 1);

    struct Refused {
        const char* kind;
        std::string update;
        std::string path;
        std::string refusal;
    };
    const std::string providers = R"( as Setup.RedButtonProvider; that setting takes "TARVEX" or "IDTECH")";
    const Refused refused[] = {
        { "SETUP", SetUpConfig(store, "Pressmon"), SetupPath(), R"(with "Pressmon")" + providers },
        { "SETUP", SetUpConfig(store, ""), SetupPath(), R"(with "")" + providers },
        { "TUNING", R"({"CarDetect":{"SonarDetectionAlgorithm":"Ranged"}})", TuningPath(),
          R"(with "Ranged" as CarDetect.SonarDetectionAlgorithm; that setting takes "Proximity" or "Range")" },
        { "APP", AppConfig(R"(, "AdminLogin": "")"), AppPath(),
          "with an empty text as App.AdminLogin; that setting takes a text that is not empty" },
        { "APP", AppConfig(R"(, "AdminLogin": " ")"), AppPath(),
          "with an empty text as App.AdminLogin; that setting takes a text that is not empty" },
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.update);
        const bool existed = std::filesystem::exists(r.path);
        const std::string before = existed ? ReadFile(r.path) : std::string();
        const std::string refusal = "Refusing to replace config file " + r.path + " " + r.refusal;
        const int refusals = CountLogged(refusal);
        ASSERT_NO_FATAL_FAILURE(Update(store, r.kind, r.update));
        EXPECT_EQ(std::filesystem::exists(r.path), existed);
        EXPECT_EQ(existed ? ReadFile(r.path) : std::string(), before);
        EXPECT_EQ(CountLogged(refusal), refusals + 1);
    }
    EXPECT_EQ(Log().find("Old7pass"), std::string::npos);

    // The provider as a peer may write it, and a limit of one event.
    const std::string spaced = SetUpConfig(store, "\\tidtech ", R"("Sensors":{"RedButtonEventLimit":1},)");
    const std::string algorithm = R"({"CarDetect":{"SonarDetectionAlgorithm":" range"}})";
    Json::Value sound;
    ASSERT_TRUE(ParseJsonText(spaced, sound));
    ASSERT_NO_FATAL_FAILURE(Update(store, "SETUP", spaced));
    EXPECT_EQ(ReadFile(SetupPath()), StyledJsonText(sound));
    ASSERT_TRUE(ParseJsonText(algorithm, sound));
    ASSERT_NO_FATAL_FAILURE(Update(store, "TUNING", algorithm));
    EXPECT_EQ(ReadFile(TuningPath()), StyledJsonText(sound));

    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_TRUE(store.WaitForEvents("login", 1, 2));
    ASSERT_TRUE(WaitForLogged("**** Run: Online.", 2));
    ASSERT_TRUE(WaitForLogged("InitializeLib Completed", 2));
    EXPECT_EQ(Log().find("Unknown Red Button Provider"), std::string::npos);
    EXPECT_EQ(CountStartsReading(R"(Setup.RedButtonProvider = "IDTECH")", SetupPath()), 2);
    EXPECT_EQ(CountStartsReading(R"(CarDetect.SonarDetectionAlgorithm = "Range")", TuningPath()), 1);
    ASSERT_TRUE(WaitForLogged("Detected", 2));
    for (int press = 1; press <= 2; ++press) {
        ASSERT_TRUE(QueueFakeHidReport(Hid(), "button", kPressed));
        ASSERT_TRUE(QueueFakeHidReport(Hid(), "button", kReleased));
        ASSERT_TRUE(WaitForLogged("Red button pressed", press)) << press;
        ASSERT_TRUE(WaitForLogged("Released", press));
    }
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
    EXPECT_EQ(CountLogged("Red button events coming too quickly, sensor is bad"), 0);
}

}  // namespace
