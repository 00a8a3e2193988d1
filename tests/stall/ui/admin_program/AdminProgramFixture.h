#pragma once

// The real stall with its window for the admin screens: an X server of the test's own, a network of its own
// whose loopback also holds the store's gateway address, the payment processor on the simulated engine and the
// store simulator listening on that address. Screens are read from the UI test hook's tree and tapped with
// xdotool.

#include "stall/StoreSimulator.h"
#include "stall/ui/program/StallWindowFixture.h"
#include "support/BuildPaths.h"
#include "support/OwnNetwork.h"
#include "support/XdoTool.h"
#include "utilities/JsonRead.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

namespace admin_program_test {

using stall_window_test::AnyItem;
using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;

inline constexpr const char* kGateway = "10.12.34.1";
inline constexpr const char* kPassword = "Kq7#mz";

// Gives the own network's loopback the store's gateway address as well.
inline bool AddGatewayAddress()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq alias {};
    std::strncpy(alias.ifr_name, "lo:1", IFNAMSIZ - 1);
    auto* address = reinterpret_cast<sockaddr_in*>(&alias.ifr_addr);
    address->sin_family = AF_INET;
    inet_pton(AF_INET, kGateway, &address->sin_addr);
    const bool ok = ioctl(fd, SIOCSIFADDR, &alias) == 0;
    close(fd);
    return ok;
}

// Runs the body in a network of its own (nothing on the machine changes) that holds the store's gateway address.
inline void RunInOwnNetwork(const std::function<void()>& body)
{
    testing_support::RunInOwnNetwork([&] {
        ASSERT_TRUE(AddGatewayAddress());
        body();
    });
}

// One item of the live tree, found by its id path below the admin layout, with whether it and every
// ancestor is visible.
struct Found {
    Json::Value item;
    bool shown = false;
};

inline bool FindBelow(const Json::Value& item, const std::vector<std::string>& parts, size_t at, bool shown,
                      Found& found)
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

inline std::optional<Found> FindAdminItem(const Json::Value& tree, const std::string& path)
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

class AdminProgramFixture : public stall_window_test::StallWindowFixture {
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
        StopPrograms();
        StallWindowFixture::TearDown();
    }

    void StopPrograms()
    {
        m_run.Close(SIGKILL);
        for (const pid_t pid : testing_support::ProcessesOf(Prog() / "tillward")) {
            kill(pid, SIGKILL);
        }
    }

    // The body in a network of its own; the programs it started end there too, before the child does (they
    // are the child's: the test's own tear-down cannot see them, and they would write on into its folder).
    void InOwnNetwork(const std::function<void()>& body)
    {
        RunInOwnNetwork([&] {
            body();
            StopPrograms();
            if (::testing::Test::HasFailure()) {
                // What the stall did, from the child: the parent's tear-down no longer sees a failure's cause.
                for (const testing_support::LogLine& line : testing_support::ParseLog(ReadLog())) {
                    std::printf("stall log: %s | %s | %s\n", line.level.c_str(), line.file.c_str(),
                                line.message.c_str());
                }
                std::fflush(stdout);
            }
        });
    }

    std::filesystem::path Prog() const { return m_dir.Path() / "prog"; }

    // As the run's own wait, but a tenth of a second apart: most conditions read the whole item tree, which
    // the stall's main loop writes out for each read.
    bool Await(const std::function<bool()>& condition, const std::string& what,
               std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            // What it did just before it ended counts.
            if (m_run.HasEnded() && !condition()) {
                ADD_FAILURE() << "the program ended before " << what;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "timed out waiting for " << what;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    std::string SetupFile() const { return Root() + "/conf/stall/setup-config.json"; }

    // The stall set up as store 1234's stall 94, at the store's gateway address.
    bool StartSetUp(int storePort)
    {
        // No card comes to the simulated terminal: the payment link stays ready for a swipe.
        m_dir.Replace("prog/Quindel/sim-control.txt", "swipe = none\n");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 94, "StoreNumber": 1234, "StoreIP": ")" + std::string(kGateway) +
                        R"(", "StorePort": )" + std::to_string(storePort) + R"( }, "App": { "StallType": "Patio" } })");
        return StartFresh(storePort);
    }

    // What a customer screen's hidden hotspot sends: the admin module made active, asked for the diagnostics.
    bool HotspotToDiagnostics()
    {
        // One line each: the hook reads a line per request.
        return m_hook
                   .Ask(R"(send {"verb": "ACTIVATE", "resource": "/module", "to": "Module Mgr", )"
                        R"("payloads": ["AdminModule"]})")["ok"]
                   .asBool() &&
               m_hook
                   .Ask(R"(send {"verb": "SHOW", "resource": "/admin/diagnostics", )"
                        R"("to": "Module Mgr|AdminModule"})")["ok"]
                   .asBool();
    }

    std::string DryRunLines() const
    {
        std::ifstream file(Root() + "/data/system/dry-run.txt");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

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
                        R"( }, "Payment": { "ConnectPaymentProcessorPort": )" + std::to_string(processorPort) + " }" +
                        IdleConfig() + " }");
        std::filesystem::create_directories(Root());
        if (!m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt")) {
            return false;
        }
        return Await([this] { return m_hook.Connect(m_port); }, "the UI test hook") && m_xdo.WaitForWindow();
    }

    // Carhop assist's idle time-out in seconds for the next start; 0 leaves the stall's own.
    int m_carhopIdleSeconds = 0;

    // False for the next start turns off the check that declares the touch screen bad after a burst of taps.
    bool m_screenSensorCheck = true;

    std::string IdleConfig() const
    {
        std::string config = m_carhopIdleSeconds > 0 ? R"(, "Experience": { "CarhopAssistIdleTimerSeconds": )" +
                                                           std::to_string(m_carhopIdleSeconds) + " }"
                                                     : std::string();
        if (!m_screenSensorCheck) {
            config += R"(, "Sensors": { "ScreenBadSensorCheckEnabled": false })";
        }
        return config;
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
        for (const char* screen :
             { "StallDiagnostics", "AdminLogin", "SonarAnalysis", "SetupHardware", "SetupIdentity", "SetupOrientation",
               "SetupRedButtonAuto", "SetupRedButtonManual", "SetupSummary", "SetupTimezone" }) {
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
        const bool shown = Await(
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
        return Await([&] { return TextOf(path) == text; }, path + " showing \"" + text + "\"",
                     std::chrono::seconds(30));
    }

    bool WaitForLog(const std::string& line)
    {
        return Await([&] { return CountLogMessage(ReadLog(), line) > 0; }, line, std::chrono::seconds(60));
    }

    // Once true, every line the stall logged before the call is in its log file.
    bool CatchUpWithLog(StoreSimulator& store) { return WaitForLog(store.SendLogMark()); }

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
        return WaitForText("AdminLogin.PasswordEntryArea.PasswordTextField.btn", std::string(typed + text.size(), '*'));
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

}  // namespace admin_program_test
