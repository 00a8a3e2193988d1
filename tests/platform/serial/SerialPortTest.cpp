#include "platform/registry/Registry.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/SerialPortList.h"

#include "support/PseudoTerminal.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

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

    char buffer[9];
    EXPECT_EQ(port.Read(buffer, sizeof(buffer)), 0);  // nothing waiting

    ASSERT_TRUE(device.Send("R123 P1\r\nR"));
    std::string read;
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

    settings.baudRate = 12345;
    EXPECT_FALSE(port.SetLineSettings(settings));
}

TEST(SerialPortTest, ReceiveCallbackCountsAndHandsOutBytesAndCloseStopsIt)
{
    PseudoTerminal device;
    CSerialPort port;
    ASSERT_TRUE(port.Open(device.SlavePath(), true));
    std::atomic<int> events { 0 };
    ASSERT_TRUE(port.StartReceiving([&](int event) {
        EXPECT_EQ(event, CSerialPort::kEventReceived);
        ++events;
    }));
    ASSERT_TRUE(device.Send(std::string("\x02\x00\x03", 3)));
    ASSERT_TRUE(WaitFor([&] { return events > 0 && port.ReceivedCount() == 3; }));
    EXPECT_EQ(port.ReadReceivedByte(), 0x02);
    EXPECT_EQ(port.ReadReceivedByte(), 0x00);
    EXPECT_EQ(port.ReadReceivedByte(), 0x03);
    EXPECT_EQ(port.ReadReceivedByte(), -1);

    port.Close();  // joins the reader
    const int seen = events;
    ASSERT_TRUE(device.Send("x"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(events, seen);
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
    ASSERT_GE(ports.size(), 2u);
    EXPECT_EQ(ports[0], std::make_pair(std::string("\\Device\\Serial0"), std::string("/dev/pts/91")));
    EXPECT_EQ(ports[1].second, "/dev/pts/92");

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
    const std::string kept = dryRun ? dryRun : "";
    ASSERT_EQ(setenv("VALKO_SERIAL_DEVICE_FOLDER", nodes.Path().c_str(), 1), 0);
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

TEST_F(SerialPortListTest, AMissingFileListsTheDevicesAndABrokenOneFails)
{
    std::vector<std::pair<std::string, std::string>> ports;
    EXPECT_TRUE(ListSerialCommPorts(m_root.Str(), ports));
    for (const auto& [name, path] : ports) {
        EXPECT_EQ(path.rfind("/dev/tty", 0), 0u) << path;
    }
    m_root.Write("data/system/registry.json", "{ not json");
    EXPECT_FALSE(ListSerialCommPorts(m_root.Str(), ports));

    CRegistryKey key;
    EXPECT_FALSE(key.Open(m_root.Str(), kSerialCommKey));
    m_root.Write("data/system/registry.json", R"({ "HKEY_LOCAL_MACHINE\\Other": { "a": "b", "n": 3 } })");
    EXPECT_FALSE(key.Open(m_root.Str(), kSerialCommKey));
    ASSERT_TRUE(key.Open(m_root.Str(), "HKEY_LOCAL_MACHINE\\Other"));
    const std::vector<CRegistryKey::Value> textOnly { { "a", "b" } };
    EXPECT_EQ(key.Values(), textOnly);  // only text values
}

}  // namespace
