/*
 * Exercises a serial port class, the lister of candidate serial ports and the registry file reader
 * without real hardware. In the port tests a pseudo-terminal plays the device: the port opens its
 * slave path, and the test sends, receives and inspects settings from the other end. The listing
 * tests write a registry file into a temporary folder and, where a case needs them, add device
 * nodes or a console file that environment variables point the lister to. Those variables and the
 * registry root folder belong to the whole process, so a change outlasts its test unless it is set
 * again at the end.
 */
#include "platform/registry/Registry.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/SerialPortList.h"

#include "support/PseudoTerminal.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using testing_support::PseudoTerminal;
using testing_support::TempDir;
using testing_support::WaitFor;
using namespace std::chrono_literals;

TEST(SerialPortTest, ReadsWithinTheTimeOutAndSendsToTheDevice)
{
    PseudoTerminal device;
    ASSERT_TRUE(device.IsOpen());
    CSerialPort port;
    ASSERT_TRUE(port.Open(device.SlavePath(), true));
    port.SetReadTimeoutMs(2);

    // Nine bytes is one less than the ten sent below, so the text has to be joined from at least
    // two reads.
    char buffer[9];
    EXPECT_EQ(port.Read(buffer, sizeof(buffer)), 0);  // nothing waiting

    ASSERT_TRUE(device.Send("R123 P1\r\nR"));
    std::string read;
    // A read that times out adds nothing and the wait goes on. The wait also ends on more than ten
    // bytes, which the comparison below then reports.
    ASSERT_TRUE(WaitFor([&] {
        const int count = port.Read(buffer, sizeof(buffer));
        if (count > 0) {
            read.append(buffer, static_cast<size_t>(count));
        }
        return read.size() >= 10;
    }));
    EXPECT_EQ(read, "R123 P1\r\nR");  // raw: the CR is not turned into a line feed

    EXPECT_EQ(port.SendString(std::string("\x02\x03\x45\x11\x03", 5)), 5);
    EXPECT_EQ(device.Receive(1s), std::string("\x02\x03\x45\x11\x03", 5));
}

TEST(SerialPortTest, OpensExclusivelyUntilClosed)
{
    PseudoTerminal device;
    CSerialPort first;
    CSerialPort second;
    ASSERT_TRUE(first.Open(device.SlavePath(), false));
    EXPECT_FALSE(second.Open(device.SlavePath(), false));
    first.Close();
    EXPECT_TRUE(second.Open(device.SlavePath(), false));
    // The second port is open at this point. A failed Open still gives up the port held before, so
    // the object ends closed and not on its old device.
    EXPECT_FALSE(second.Open("/nonexistent/tty", false));
    EXPECT_FALSE(second.IsOpen());
}

TEST(SerialPortTest, AppliesLineSettings)
{
    PseudoTerminal device;
    CSerialPort port;
    ASSERT_TRUE(port.Open(device.SlavePath(), false));
    CSerialPort::LineSettings settings;
    settings.baudRate = 57600;
    settings.stopBits = 2;
    ASSERT_TRUE(port.SetLineSettings(settings));
    // A pseudo-terminal keeps the speed and the stop bits (it forces 8 data bits and no parity).
    CSerialPort::LineSettings read;
    ASSERT_TRUE(port.GetLineSettings(read));
    EXPECT_EQ(read.baudRate, 57600);
    EXPECT_EQ(read.stopBits, 2);

    // 12345 is no standard terminal speed. Such a rate has to be refused, not rounded to a near
    // one.
    settings.baudRate = 12345;
    EXPECT_FALSE(port.SetLineSettings(settings));
}

TEST(SerialPortTest, ReceiveCallbackCountsAndHandsOutBytesAndCloseStopsIt)
{
    PseudoTerminal device;
    CSerialPort port;
    ASSERT_TRUE(port.Open(device.SlavePath(), true));
    // Atomic because the callback counts on the reader thread while the test reads the value here.
    std::atomic<int> events { 0 };
    ASSERT_TRUE(port.StartReceiving([&](int event) {
        EXPECT_EQ(event, CSerialPort::kEventReceived);
        ++events;
    }));
    // The length is given because the middle byte is zero; without it the string would end after
    // the first byte.
    ASSERT_TRUE(device.Send(std::string("\x02\x00\x03", 3)));
    // Three bytes may arrive in one event or in several, so the byte count is exact while the
    // event count need only be above zero.
    ASSERT_TRUE(WaitFor([&] { return events > 0 && port.ReceivedCount() == 3; }));
    EXPECT_EQ(port.ReadReceivedByte(), 0x02);
    EXPECT_EQ(port.ReadReceivedByte(), 0x00);
    EXPECT_EQ(port.ReadReceivedByte(), 0x03);
    // An empty buffer answers -1, which keeps it apart from the zero byte read above.
    EXPECT_EQ(port.ReadReceivedByte(), -1);

    port.Close();  // joins the reader
    // Taken after Close has joined the reader, so no late event can raise the count between this
    // line and the comparison.
    const int seen = events;
    ASSERT_TRUE(device.Send("x"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(events, seen);
}

// A machine's serial console or login line must be given back as it was found, whatever the port was used for.
TEST(SerialPortTest, ClosingGivesThePortBackAsItWasFound)
{
    // Each use gets a port already open in raw mode. A failing ASSERT inside one returns from that
    // function alone, so the comparison with the found settings still runs.
    const std::pair<const char*, std::function<void(CSerialPort&, PseudoTerminal&)>> uses[] = {
        { "line settings, a send and a read",
          [](CSerialPort& port, PseudoTerminal& device) {
              ASSERT_TRUE(port.SetLineSettings(CSerialPort::LineSettings {}));
              EXPECT_EQ(port.SendString("\x02\x03\x45\x11\x03"), 5);
              EXPECT_FALSE(device.Receive(1s).empty());
              port.SetReadTimeoutMs(2);
              char buffer[4];
              EXPECT_EQ(port.Read(buffer, sizeof(buffer)), 0);
              port.Close();
          } },
        { "the reader thread",
          [](CSerialPort& port, PseudoTerminal&) {
              ASSERT_TRUE(port.StartReceiving([](int) {}));
              port.Close();
          } },
        { "a second opener refused",  // the refused one must not take the first one's raw settings as the port's own
          [](CSerialPort& port, PseudoTerminal& device) {
              CSerialPort second;
              EXPECT_FALSE(second.Open(device.SlavePath(), true));
              // Closing a port that never opened must leave the device's settings and the first
              // port's hold on it alone.
              second.Close();
              port.Close();
          } },
        { "opened again",
          [](CSerialPort& port, PseudoTerminal& device) { ASSERT_TRUE(port.Open(device.SlavePath(), true)); } },
        { "left to the destructor", [](CSerialPort&, PseudoTerminal&) {} },
    };
    for (const auto& [use, run] : uses) {
        SCOPED_TRACE(use);
        PseudoTerminal device;
        ASSERT_TRUE(device.SetConsoleSettings());
        const std::string found = device.SettingsText();
        {
            // The inner scope destroys the port before the settings are compared. Two of the uses
            // return with it still open and depend on this.
            CSerialPort port;
            ASSERT_TRUE(port.Open(device.SlavePath(), true));
            EXPECT_NE(device.SettingsText(), found);  // raw while the project has it
            run(port, device);
        }
        EXPECT_EQ(device.SettingsText(), found);
        EXPECT_FALSE(device.IsExclusive());
    }
}

class SerialPortListTest : public ::testing::Test {
protected:
    TempDir m_root;
};

TEST_F(SerialPortListTest, ListsTheRegistryFilePortsFirst)
{
    m_root.Write("data/system/registry.json", testing_support::SerialCommRegistryJson("/dev/pts/91", "/dev/pts/92"));
    std::vector<std::pair<std::string, std::string>> ports;
    ASSERT_TRUE(ListSerialCommPorts(m_root.Str(), ports));
    // At least two, not exactly two, since the machine's own ports may follow the listed ones.
    ASSERT_GE(ports.size(), 2u);
    EXPECT_EQ(ports[0], std::make_pair(std::string("\\Device\\Serial0"), std::string("/dev/pts/91")));
    EXPECT_EQ(ports[1].second, "/dev/pts/92");

    // The lookup by number takes no folder and uses the root set here. Numbers count from zero, so
    // 1 gives the second path, and a negative one gives an empty path.
    SetRegistryRootFolder(m_root.Str());
    EXPECT_EQ(SerialPortPathByNumber(1), "/dev/pts/92");
    EXPECT_EQ(SerialPortPathByNumber(-1), "");
    SetRegistryRootFolder("/opt/valko");
}

// A real stall also takes the machine's USB serial ports and UARTs; a dry run takes only the ports listed by hand.
TEST_F(SerialPortListTest, TheMachinesDeviceNodesAreCandidatesOnlyOutsideADryRun)
{
    m_root.Write("data/system/registry.json", testing_support::SerialCommRegistryJson("/dev/pts/91"));
    TempDir nodes;
    // "ttyS1" is no UART (a plain file answers no serial ioctl) and "ttyS" names no slot.
    for (const char* name : { "ttyUSB0", "ttyACM3", "ttyS1", "ttyS", "console" }) {
        nodes.Write(name, "");
    }
    const char* dryRun = std::getenv("VALKO_DRY_RUN");
    // Copied because the setenv calls below may invalidate the text getenv returned. An unset
    // variable is kept as an empty one.
    const std::string kept = dryRun ? dryRun : "";
    ASSERT_EQ(setenv("VALKO_SERIAL_DEVICE_FOLDER", nodes.Path().c_str(), 1), 0);
    // Order counts: the port listed by hand comes first, then the nodes by name, so ttyACM3
    // precedes ttyUSB0 although it was created later.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        { "1", { "/dev/pts/91" } },
        { "0", { "/dev/pts/91", nodes.Str() + "ttyACM3", nodes.Str() + "ttyUSB0" } },
    };
    for (const auto& [setting, expected] : cases) {
        SCOPED_TRACE(std::string("VALKO_DRY_RUN=") + setting);
        setenv("VALKO_DRY_RUN", setting, 1);
        std::vector<std::pair<std::string, std::string>> ports;
        EXPECT_TRUE(ListSerialCommPorts(m_root.Str(), ports));
        std::vector<std::string> paths;
        for (const auto& [name, path] : ports) {
            paths.push_back(path);
        }
        EXPECT_EQ(paths, expected);
    }
    unsetenv("VALKO_SERIAL_DEVICE_FOLDER");
    setenv("VALKO_DRY_RUN", kept.c_str(), 1);
}

// The kernel's console (a name there is a node in /dev, or in the test's device folder) is never a candidate, not
// even listed by hand under another name. "tty0" is the screen's console and no serial port.
TEST_F(SerialPortListTest, TheKernelsConsoleIsNoCandidate)
{
    PseudoTerminal console;
    PseudoTerminal other;
    const std::string ptsFolder = "/dev/pts/";
    // Console names are relative to /dev, so the slave path must start with this prefix for its
    // number to be cut off below.
    ASSERT_EQ(console.SlavePath().rfind(ptsFolder, 0), 0u);
    TempDir nodes;
    const std::string nodeFolder = nodes.Str();
    // The link gives the console a second name, so comparing path texts is not enough to recognise
    // it.
    std::filesystem::create_symlink(console.SlavePath(), nodes.Path() / "serial-console");
    for (const char* name : { "ttyUSB0", "ttyACM3" }) {
        nodes.Write(name, "");
    }
    m_root.Write("data/system/registry.json",
                 testing_support::SerialCommRegistryJson(nodes.Str() + "serial-console", other.SlavePath()));
    const char* dryRun = std::getenv("VALKO_DRY_RUN");
    const std::string kept = dryRun ? dryRun : "";
    ASSERT_EQ(setenv("VALKO_SERIAL_CONSOLE_FILE", (m_root.Str() + "console-active").c_str(), 1), 0);
    struct Case {
        const char* consoles;
        const char* deviceFolder;  // empty: /dev
        const char* dryRun;
        std::vector<std::string> expected;
    };
    // In the last case ttyUSB0 names a node in the test's folder and drops out, ttyACM3 stays, and
    // the linked terminal stays too because this time no console name refers to it.
    const Case cases[] = {
        { "", "", "1", { nodes.Str() + "serial-console", other.SlavePath() } },
        { "tty0 ", "", "1", { nodes.Str() + "serial-console", other.SlavePath() } },
        { "tty0 pts/", "", "1", { other.SlavePath() } },  // "pts/" gets the console's number below
        { "ttyUSB0\n",
          nodeFolder.c_str(),
          "0",
          { nodes.Str() + "serial-console", other.SlavePath(), nodes.Str() + "ttyACM3" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string("console \"") + test.consoles + "\", dry run " + test.dryRun);
        std::string consoles = test.consoles;
        // The terminal's number is known only at run time: with slave path /dev/pts/7, "tty0 pts/"
        // becomes "tty0 pts/7". The empty check must come first, as back() needs a character.
        if (!consoles.empty() && consoles.back() == '/') {
            consoles += console.SlavePath().substr(ptsFolder.size());
        }
        m_root.Write("console-active", consoles + "\n");
        setenv("VALKO_DRY_RUN", test.dryRun, 1);
        if (*test.deviceFolder != '\0') {
            setenv("VALKO_SERIAL_DEVICE_FOLDER", test.deviceFolder, 1);
        }
        std::vector<std::pair<std::string, std::string>> ports;
        EXPECT_TRUE(ListSerialCommPorts(m_root.Str(), ports));
        std::vector<std::string> paths;
        for (const auto& [name, path] : ports) {
            paths.push_back(path);
        }
        EXPECT_EQ(paths, test.expected);
        // Cleared in each round so that a case with no folder of its own falls back to /dev.
        unsetenv("VALKO_SERIAL_DEVICE_FOLDER");
    }
    unsetenv("VALKO_SERIAL_CONSOLE_FILE");
    setenv("VALKO_DRY_RUN", kept.c_str(), 1);
}

TEST_F(SerialPortListTest, AMissingFileListsTheDevicesAndABrokenOneFails)
{
    std::vector<std::pair<std::string, std::string>> ports;
    // A missing registry file is no error. The list then holds just device nodes, possibly none,
    // while the malformed file below makes the call fail.
    EXPECT_TRUE(ListSerialCommPorts(m_root.Str(), ports));
    for (const auto& [name, path] : ports) {
        EXPECT_EQ(path.rfind("/dev/tty", 0), 0u) << path;
    }
    m_root.Write("data/system/registry.json", "{ not json");
    EXPECT_FALSE(ListSerialCommPorts(m_root.Str(), ports));

    CRegistryKey key;
    EXPECT_FALSE(key.Open(m_root.Str(), kSerialCommKey));
    // The raw literal passes both backslashes to the JSON text, where they stand for one; this
    // matches the single backslash in the key name opened below. The file is valid now, so the
    // next Open fails only because its key is absent.
    m_root.Write("data/system/registry.json", R"({ "HKEY_LOCAL_MACHINE\\Other": { "a": "b", "n": 3 } })");
    EXPECT_FALSE(key.Open(m_root.Str(), kSerialCommKey));
    ASSERT_TRUE(key.Open(m_root.Str(), "HKEY_LOCAL_MACHINE\\Other"));
    const std::vector<CRegistryKey::Value> textOnly { { "a", "b" } };
    EXPECT_EQ(key.Values(), textOnly);  // only text values
}

}  // namespace
