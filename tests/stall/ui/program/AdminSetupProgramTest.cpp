// The set-up wizard of a fresh stall walked by taps alone: the real stall with its window on an X server of
// the test's own, in a network of its own whose loopback also holds the store's gateway address, with its
// payment processor on the simulated engine and the store simulator listening on that address.

#include "stall/StoreSimulator.h"
#include "stall/ui/program/StallWindowFixture.h"
#include "support/BuildPaths.h"
#include "support/XdoTool.h"
#include "utilities/JsonRead.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace {

using stall_window_test::AnyItem;
using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;

constexpr const char* kGateway = "10.12.34.1";
constexpr const char* kPassword = "Kq7#mz";

// Brings the new network's loopback up and gives it the store's gateway address as well.
bool ConfigureLoopback()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq flags {};
    std::strncpy(flags.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &flags) == 0;
    flags.ifr_flags = static_cast<short>(flags.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &flags) == 0;
    ifreq alias {};
    std::strncpy(alias.ifr_name, "lo:1", IFNAMSIZ - 1);
    auto* address = reinterpret_cast<sockaddr_in*>(&alias.ifr_addr);
    address->sin_family = AF_INET;
    inet_pton(AF_INET, kGateway, &address->sin_addr);
    ok = ok && ioctl(fd, SIOCSIFADDR, &alias) == 0;
    close(fd);
    return ok;
}

// Runs the body in a child process with a network of its own (nothing on the machine changes). The child's
// failures are printed by the child and make it exit non-zero.
void RunInOwnNetwork(const std::function<void()>& body)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 || !ConfigureLoopback()) {
            _exit(77);
        }
        body();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no network namespace here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// One item of the live tree, found by its id path below the admin layout, with whether it and every
// ancestor is visible.
struct Found {
    Json::Value item;
    bool shown = false;
};

bool FindBelow(const Json::Value& item, const std::vector<std::string>& parts, size_t at, bool shown, Found& found)
{
    const bool visible = shown && item["visible"].asBool();
    if (item["id"].asString() != parts[at]) {
        return false;
    }
    if (at + 1 == parts.size()) {
        found = { item, visible };
        return true;
    }
    for (const Json::Value& child : item["children"]) {
        if (FindBelow(child, parts, at + 1, visible, found)) {
            return true;
        }
    }
    return false;
}

std::optional<Found> FindAdminItem(const Json::Value& tree, const std::string& path)
{
    std::vector<std::string> parts = { "Admin" };
    std::stringstream stream(path);
    for (std::string part; std::getline(stream, part, '.');) {
        parts.push_back(part);
    }
    // The admin layout sits below the window's root, the main layer and its base, all shown.
    std::optional<Found> result;
    for (const Json::Value& root : tree["roots"]) {
        AnyItem(root, [&](const Json::Value& item) {
            Found found;
            if (!result && FindBelow(item, parts, 0, true, found)) {
                result = found;
            }
            return result.has_value();
        });
    }
    return result;
}

class AdminSetupProgramTest : public stall_window_test::StallWindowFixture {
protected:
    void SetUp() override
    {
        StallWindowFixture::SetUp();
        // Copies, not links: the stall kills every processor of that exact file, and other tests run theirs.
        const std::filesystem::path built = testing_support::BuildFolder() + "/tillward";
        std::filesystem::copy_file(built / "tillward", Prog() / "tillward");
        std::filesystem::copy_file(built / "QEV_POS.so", Prog() / "QEV_POS.so");
        std::filesystem::copy(built / "Quindel", Prog() / "Quindel", std::filesystem::copy_options::recursive);
    }

    void TearDown() override
    {
        m_run.Close(SIGKILL);
        for (const pid_t pid : testing_support::ProcessesOf(Prog() / "tillward")) {
            kill(pid, SIGKILL);
        }
        StallWindowFixture::TearDown();
    }

    std::filesystem::path Prog() const { return m_dir.Path() / "prog"; }
    std::string SetupFile() const { return Root() + "/conf/stall/setup-config.json"; }

    // The stall on a fresh root: no set-up file, only the store's port known.
    bool StartFresh(int storePort)
    {
        const int processorPort = testing_support::FreeLoopbackPort();
        m_dir.Write("prog/app-config-tillward.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                         R"(" }, "Operations": { "ServePaymentPort": )" +
                                                         std::to_string(processorPort) + R"(, "SignOnTimeRange": ")" +
                                                         testing_support::SignOnWindowAwayFromNow() + R"(" } })");
        m_dir.Write("prog/app-config.json",
                    R"({ "App": { "RootFolder": ")" + Root() +
                        R"(", "RunHeadless": false, "KioskMode": false, "AbleToChangeComputerSettings": false,
                         "GlobalLogLevel": 1, "AdminLogin": ")" +
                        kPassword + R"(" }, "Setup": { "StorePort": )" + std::to_string(storePort) +
                        R"( }, "Payment": { "ConnectPaymentProcessorPort": )" + std::to_string(processorPort) +
                        " } }");
        std::filesystem::create_directories(Root());
        if (!m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt")) {
            return false;
        }
        return m_run.WaitUntil([this] { return m_hook.Connect(m_port); }, "the UI test hook") &&
               m_xdo.WaitForWindow();
    }

    // The live tree; the last one read is kept for taps, whose places do not move.
    const Json::Value& Tree()
    {
        m_tree = m_hook.Ask("tree");
        return m_tree;
    }

    bool Shown(const std::string& path)
    {
        const std::optional<Found> found = FindAdminItem(Tree(), path);
        return found && found->shown;
    }

    // A button's text lives on its label: the dump lists an item's own properties only.
    std::string TextOf(const std::string& path)
    {
        const Json::Value& tree = Tree();
        std::optional<Found> found = FindAdminItem(tree, path);
        if (found && !found->item["properties"].isMember("text")) {
            found = FindAdminItem(tree, path + ".mouse.label");
        }
        return found ? found->item["properties"]["text"].asString() : "(missing)";
    }

    // The ids of the admin screens shown.
    std::vector<std::string> ShownScreens()
    {
        std::vector<std::string> shown;
        const Json::Value& tree = Tree();
        for (const char* screen : { "StallDiagnostics", "AdminLogin", "SonarAnalysis", "SetupHardware",
                                    "SetupIdentity", "SetupOrientation", "SetupRedButtonAuto",
                                    "SetupRedButtonManual", "SetupSummary", "SetupTimezone" }) {
            const std::optional<Found> found = FindAdminItem(tree, screen);
            if (found && found->shown) {
                shown.push_back(screen);
            }
        }
        return shown;
    }

    bool WaitForScreen(const std::string& screen)
    {
        std::vector<std::string> last;
        const bool shown = m_run.WaitUntil(
            [&] {
                last = ShownScreens();
                return last == std::vector<std::string> { screen };
            },
            "the screen " + screen, std::chrono::seconds(30));
        if (!shown) {
            std::string seen;
            for (const std::string& id : last) {
                seen += id + " ";
            }
            ADD_FAILURE() << "shown instead: " << seen;
        }
        return shown;
    }

    bool WaitForText(const std::string& path, const std::string& text)
    {
        return m_run.WaitUntil([&] { return TextOf(path) == text; }, path + " showing \"" + text + "\"",
                               std::chrono::seconds(30));
    }

    bool WaitForLog(const std::string& line)
    {
        return m_run.WaitUntil([&] { return CountLogMessage(ReadLog(), line) > 0; }, line, std::chrono::seconds(60));
    }

    // A tap in the middle of the item, as a finger gives it; false when the item was not on screen when the
    // tree was last read. The stall takes the taps in their order.
    bool Tap(const std::string& path)
    {
        const std::optional<Found> found = FindAdminItem(m_tree, path);
        if (!found || !found->shown) {
            ADD_FAILURE() << "not on screen: " << path;
            return false;
        }
        const Json::Value& window = found->item["window"];
        const int x = window[0].asInt() + window[2].asInt() / 2;
        const int y = window[1].asInt() + window[3].asInt() / 2;
        return m_xdo.Click(x, y);
    }

    // Taps the keys of the text; upper-case letters and the shifted digit row go through shift. Waits until
    // the masked field shows them all.
    bool TypeOnKeyboard(const std::string& text)
    {
        const std::string shifted = "!@#$%^&*()";
        const std::string digits = "1234567890";
        const std::pair<const char*, const char*> rows[] = {
            { "row1", "1234567890" }, { "row2", "qwertyuiop" }, { "row3", "asdfghjkl" }, { "row4", "zxcvbnm" }
        };
        const size_t typed = TextOf("AdminLogin.PasswordEntryArea.PasswordTextField.btn").size();
        for (char c : text) {
            const size_t symbol = shifted.find(c);
            const char key = symbol != std::string::npos ? digits[symbol] : static_cast<char>(std::tolower(c));
            if ((symbol != std::string::npos || std::isupper(static_cast<unsigned char>(c))) &&
                !Tap("AdminLogin.Keyboard.KeyboardArea.row4.key_shift")) {
                return false;
            }
            std::string path;
            for (const auto& [row, keys] : rows) {
                if (std::string(keys).find(key) != std::string::npos) {
                    path = std::string("AdminLogin.Keyboard.KeyboardArea.") + row + ".key_" + key;
                }
            }
            if (!Tap(path)) {
                return false;
            }
        }
        return WaitForText("AdminLogin.PasswordEntryArea.PasswordTextField.btn",
                           std::string(typed + text.size(), '*'));
    }

    // The identity keypad's key of a digit.
    static std::string DigitKey(int digit)
    {
        const char* rows[] = { "Row4", "Row1", "Row1", "Row1", "Row2", "Row2", "Row2", "Row3", "Row3", "Row3" };
        return std::string("SetupIdentity.Keypad.") + rows[digit] + ".Key" + std::to_string(digit);
    }

    // Taps the digits into the active field, each waiting for the field to show the number so far (or, for a
    // refused digit, for the screen to have handled it: the field stays as it was).
    bool TapDigits(const std::string& field, const std::string& digits, const std::string& expected)
    {
        for (char digit : digits) {
            if (!Tap(DigitKey(digit - '0'))) {
                return false;
            }
        }
        return WaitForText("SetupIdentity.EntryArea." + field + ".btn", expected);
    }

    testing_support::XdoTool m_xdo;
    Json::Value m_tree;
};

TEST_F(AdminSetupProgramTest, AFreshStallIsSetUpByTapsAlone)
{
    RunInOwnNetwork([this] {
        StoreOptions options;
        options.host = kGateway;
        StoreSimulator store(m_dir.Str(), options);
        ASSERT_TRUE(StartFresh(store.Port()));
        ASSERT_TRUE(WaitForLog("**** Boot: Stall setup."));
        ASSERT_TRUE(WaitForScreen("SetupOrientation"));

        ASSERT_TRUE(Tap("SetupOrientation.TopArrowLayer.TopArrow"));
        ASSERT_TRUE(WaitForScreen("AdminLogin"));
        EXPECT_FALSE(Shown("AdminLogin.CancelButton"));
        ASSERT_TRUE(TypeOnKeyboard("abc"));
        ASSERT_TRUE(Tap("AdminLogin.LoginButton"));
        ASSERT_TRUE(WaitForText("AdminLogin.PasswordEntryArea.PasswordError", "Invalid password. Please try again."));
        EXPECT_TRUE(Shown("AdminLogin.PasswordEntryArea.PasswordError"));
        EXPECT_EQ(TextOf("AdminLogin.PasswordEntryArea.PasswordTextField.btn"), "");
        ASSERT_TRUE(TypeOnKeyboard(kPassword));
        EXPECT_FALSE(Shown("AdminLogin.PasswordEntryArea.PasswordError"));
        ASSERT_TRUE(Tap("AdminLogin.LoginButton"));

        ASSERT_TRUE(WaitForScreen("SetupHardware"));
        ASSERT_TRUE(Tap("SetupHardware.background_stalltype.PatioButton"));
        ASSERT_TRUE(m_run.WaitUntil([&] { return Shown("SetupHardware.background_networktype"); }, "network types"));
        ASSERT_TRUE(Tap("SetupHardware.background_networktype.WiredButton"));

        ASSERT_TRUE(WaitForScreen("SetupIdentity"));
        ASSERT_TRUE(TapDigits("StoreNumberTextField", "1234", "1234"));
        EXPECT_FALSE(Shown("SetupIdentity.ConfirmButton"));
        // A fifth store digit, and an 8 after the stall's 5, are refused: the 4 that follows makes 54.
        ASSERT_TRUE(Tap(DigitKey(5)));
        ASSERT_TRUE(Tap("SetupIdentity.EntryArea.StallNumberTextField.btn"));
        ASSERT_TRUE(TapDigits("StallNumberTextField", "584", "54"));
        EXPECT_EQ(TextOf("SetupIdentity.EntryArea.StoreNumberTextField.btn"), "1234");
        ASSERT_TRUE(Tap("SetupIdentity.Keypad.Row4.KeyClr"));
        ASSERT_TRUE(WaitForText("SetupIdentity.EntryArea.StallNumberTextField.btn", "enter stall number"));
        EXPECT_FALSE(Shown("SetupIdentity.ConfirmButton"));
        ASSERT_TRUE(TapDigits("StallNumberTextField", "94", "94"));
        ASSERT_TRUE(m_run.WaitUntil([&] { return Shown("SetupIdentity.ConfirmButton"); }, "Confirm"));
        ASSERT_TRUE(Tap("SetupIdentity.ConfirmButton"));

        ASSERT_TRUE(WaitForScreen("SetupTimezone"));
        ASSERT_TRUE(Tap("SetupTimezone.TimeZoneRect.MountainMouseAreaRect.MouseArea"));
        // The detection, under its bubbles, finds no button without an image version file: the manual step
        // follows. The bubbles' step may pass quicker than the tree can be read; the module's log tells it.
        ASSERT_TRUE(WaitForScreen("SetupRedButtonManual"));
        EXPECT_GT(CountLogMessage(ReadLog(), "Showing layout \"/layout/setup/redbtn/auto\""), 0);
        ASSERT_TRUE(Tap("SetupRedButtonManual.background_sonartype.TarvexButton"));

        ASSERT_TRUE(WaitForScreen("SetupSummary"));
        const std::pair<const char*, const char*> summary[] = {
            { "hardware_type", "Patio" },       { "hardware_network", "Wired" },
            { "stall_number", "94" },           { "store_number", "1234" },
            { "time_zone", "Mountain Standard Time" }, { "red_button_type", "Tarvex" },
        };
        for (const auto& [value, text] : summary) {
            EXPECT_EQ(TextOf(std::string("SetupSummary.Values.") + value), text) << value;
        }
        ASSERT_TRUE(Tap("SetupSummary.background.save"));

        ASSERT_TRUE(WaitForLog("**** Boot: Stall setup done."));
        ASSERT_TRUE(WaitForLog("**** Boot complete."));
        Json::Value setup;
        std::ifstream file(SetupFile());
        ASSERT_TRUE(ParseJsonText(std::string(std::istreambuf_iterator<char>(file), {}), setup));
        const Json::Value& keys = setup["Setup"];
        EXPECT_EQ(keys["StoreNumber"].asInt(), 1234);
        EXPECT_EQ(keys["StallNumber"].asInt(), 94);
        EXPECT_EQ(keys["StoreIP"].asString(), kGateway);
        EXPECT_EQ(keys["TimeZone"].asString(), "Mountain Standard Time");
        EXPECT_EQ(keys["RedButtonProvider"].asString(), "TARVEX");
        EXPECT_EQ(keys["NetworkType"].asString(), "Wired");
        EXPECT_EQ(setup["App"]["StallType"].asString(), "Patio");
        EXPECT_EQ(setup["App"]["StallOrientation"].asInt(), 0);
        ASSERT_TRUE(store.WaitForEvents("login", 1));
        // The stall's login names the stall set up.
        std::string logins;
        for (const Json::Value& record : store.Events("received")) {
            if (record["device"]["For"].asString() == "stalllogin") {
                logins += record["payload"].asString() + "\n";
            }
        }
        EXPECT_NE(logins.find("\"StallNumber\":94"), std::string::npos) << logins;
        // The log runs at Trace level, and the password is in none of its lines.
        EXPECT_EQ(ReadLog().find(kPassword), std::string::npos);
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
    });
}

// The left arrow of a display at its default rotation asks for 90 degrees: the window turns portrait and the
// display's rotation is asked for (a dry run here).
TEST_F(AdminSetupProgramTest, TheLeftArrowTurnsTheWindowPortrait)
{
    // The test's machine, with a display at its default rotation.
    const std::string machine = m_dir.Write(
        "machine.json", R"({ "adapters": [ { "name": "eth0", "wireless": false, "mac": "02:00:00:00:00:01",
                             "operState": "up" } ], "display": { "output": "screen", "rotation": "normal" } })");
    const char* previous = std::getenv("VALKO_FAKE_MACHINE");
    const std::string kept = previous ? previous : "";
    setenv("VALKO_FAKE_MACHINE", machine.c_str(), 1);
    RunInOwnNetwork([this] {
        StoreOptions options;
        options.host = kGateway;
        StoreSimulator store(m_dir.Str(), options);
        ASSERT_TRUE(StartFresh(store.Port()));
        ASSERT_TRUE(WaitForScreen("SetupOrientation"));
        ASSERT_TRUE(Tap("SetupOrientation.LeftArrowLayer.LeftArrow"));
        ASSERT_TRUE(WaitForScreen("AdminLogin"));
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                const std::optional<Found> root = FindAdminItem(Tree(), "");
                return root && root->item["frame"][2].asFloat() < root->item["frame"][3].asFloat();
            },
            "the portrait window"));
        std::string commands;
        EXPECT_TRUE(m_run.WaitUntil(
            [&] {
                std::ifstream dryRun(Root() + "/data/system/dry-run.txt");
                commands.assign(std::istreambuf_iterator<char>(dryRun), {});
                return commands.find("--rotate left") != std::string::npos;
            },
            "the display's rotation"))
            << commands;
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
    });
    if (previous) {
        setenv("VALKO_FAKE_MACHINE", kept.c_str(), 1);
    } else {
        unsetenv("VALKO_FAKE_MACHINE");
    }
}

// The wizard's other roads: a detected button board leads from the bubbles to the summary; the summary's red-button and retry buttons; a drive-thru stall skips the red
// button; a set-up file that cannot be written keeps the summary up and the boot held.
TEST_F(AdminSetupProgramTest, TheWizardsOtherRoadsEndOnTheSummaryUntilTheSetUpIsSaved)
{
    m_dir.Write("root/ImageVersion.txt", "GOLD_V3");
    RunInOwnNetwork([this] {
        StoreOptions options;
        options.host = kGateway;
        StoreSimulator store(m_dir.Str(), options);
        ASSERT_TRUE(StartFresh(store.Port()));
        ASSERT_TRUE(WaitForScreen("SetupOrientation"));

        ASSERT_TRUE(Tap("SetupOrientation.TopArrowLayer.TopArrow"));
        ASSERT_TRUE(WaitForScreen("AdminLogin"));

        ASSERT_TRUE(TypeOnKeyboard(kPassword));
        ASSERT_TRUE(Tap("AdminLogin.LoginButton"));
        ASSERT_TRUE(WaitForScreen("SetupHardware"));
        ASSERT_TRUE(Tap("SetupHardware.background_stalltype.StandardButton"));
        ASSERT_TRUE(m_run.WaitUntil([&] { return Shown("SetupHardware.background_networktype"); }, "network types"));
        ASSERT_TRUE(Tap("SetupHardware.background_networktype.IDKButton"));
        ASSERT_TRUE(WaitForScreen("SetupIdentity"));
        ASSERT_TRUE(TapDigits("StoreNumberTextField", "4321", "4321"));
        ASSERT_TRUE(Tap("SetupIdentity.EntryArea.StallNumberTextField.btn"));
        ASSERT_TRUE(TapDigits("StallNumberTextField", "12", "12"));
        ASSERT_TRUE(m_run.WaitUntil([&] { return Shown("SetupIdentity.ConfirmButton"); }, "Confirm"));
        ASSERT_TRUE(Tap("SetupIdentity.ConfirmButton"));
        ASSERT_TRUE(WaitForScreen("SetupTimezone"));
        ASSERT_TRUE(Tap("SetupTimezone.TimeZoneRect.PacificMouseAreaRect.MouseArea"));

        // The board's version names the Tarvex provider: no manual step.
        ASSERT_TRUE(WaitForScreen("SetupSummary"));
        EXPECT_EQ(CountLogMessage(ReadLog(), "Showing layout \"/layout/setup/redbtn/auto\""), 1);
        EXPECT_EQ(CountLogMessage(ReadLog(), "Showing layout \"/layout/setup/redbtn/manual\""), 0);
        EXPECT_EQ(TextOf("SetupSummary.Values.red_button_type"), "Tarvex");
        EXPECT_EQ(TextOf("SetupSummary.Values.hardware_network"), "Wireless");
        EXPECT_EQ(TextOf("SetupSummary.Values.time_zone"), "Pacific Standard Time");

        ASSERT_TRUE(Tap("SetupSummary.background.reconfigure_redbtn"));
        ASSERT_TRUE(WaitForScreen("SetupRedButtonManual"));
        ASSERT_TRUE(Tap("SetupRedButtonManual.background_sonartype.IDTechButton"));
        ASSERT_TRUE(WaitForScreen("SetupSummary"));
        ASSERT_TRUE(WaitForText("SetupSummary.Values.red_button_type", "IDTech"));

        ASSERT_TRUE(Tap("SetupSummary.background.retry"));
        ASSERT_TRUE(WaitForScreen("SetupOrientation"));
        ASSERT_TRUE(Tap("SetupOrientation.TopArrowLayer.TopArrow"));
        // Logged in already: straight to the hardware step.
        ASSERT_TRUE(WaitForScreen("SetupHardware"));
        ASSERT_TRUE(Tap("SetupHardware.background_stalltype.DriveThruButton"));
        ASSERT_TRUE(m_run.WaitUntil([&] { return Shown("SetupHardware.background_networktype"); }, "network types"));
        ASSERT_TRUE(Tap("SetupHardware.background_networktype.WiredButton"));
        ASSERT_TRUE(WaitForScreen("SetupIdentity"));
        ASSERT_TRUE(TapDigits("StoreNumberTextField", "4321", "4321"));
        ASSERT_TRUE(Tap("SetupIdentity.EntryArea.StallNumberTextField.btn"));
        ASSERT_TRUE(TapDigits("StallNumberTextField", "12", "12"));
        ASSERT_TRUE(m_run.WaitUntil([&] { return Shown("SetupIdentity.ConfirmButton"); }, "Confirm"));
        ASSERT_TRUE(Tap("SetupIdentity.ConfirmButton"));
        ASSERT_TRUE(WaitForScreen("SetupTimezone"));
        ASSERT_TRUE(Tap("SetupTimezone.TimeZoneRect.CentralMouseAreaRect.MouseArea"));
        // A drive-thru stall has no red button: the summary follows the time zone.
        ASSERT_TRUE(WaitForScreen("SetupSummary"));
        ASSERT_TRUE(WaitForText("SetupSummary.Values.hardware_type", "DriveThru"));
        EXPECT_EQ(CountLogMessage(ReadLog(), "Showing layout \"/layout/setup/redbtn/auto\""), 1);

        // A folder where the set-up file belongs: the save fails, the summary is shown again.
        std::filesystem::create_directories(SetupFile());
        const int summaries = CountLogMessage(ReadLog(), "Showing layout \"/layout/setup/summary\"");
        ASSERT_TRUE(Tap("SetupSummary.background.save"));
        ASSERT_TRUE(WaitForLog("(SetupSummary->Idle) Setup save requested"));
        ASSERT_TRUE(m_run.WaitUntil(
            [&] { return CountLogMessage(ReadLog(), "Showing layout \"/layout/setup/summary\"") > summaries; },
            "the summary again"));
        EXPECT_TRUE(WaitForScreen("SetupSummary"));
        EXPECT_EQ(CountLogMessage(ReadLog(), "**** Boot: Stall setup done."), 0);
        EXPECT_EQ(store.Events("login").size(), 0u);
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
    });
}

}  // namespace
