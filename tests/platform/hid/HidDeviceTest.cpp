/*
 * Checks how report descriptors are searched for report ids, and how devices are listed and read
 * when a folder stands in for the hardware. The fixture points an environment variable at a
 * temporary folder; the tests plug in devices and queue reports there, then look at them through
 * the ordinary enumerate, open and read calls. A last test checks that the hook is off without the
 * variable.
 */
#include "platform/hid/HidDevice.h"
#include "platform/hid/HidDeviceHidraw.h"
#include "platform/hid/HidFake.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using testing_support::TempDir;

TEST(HidDeviceTest, ReportIdsAreFoundOnlyInReportIdItems)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> descriptor;
        bool numbered;
    };
    // The low two bits of an item's first byte give its data length, where 3 means four bytes. So
    // 0x26 takes two bytes, and 0x27 takes four before the real 0x85 follows. A long item, 0xFE,
    // has its length in the next byte: 2 here, covering 0x85 and 0x01 after the tag.
    const Case cases[] = {
        { "vendor page without ids",
          { 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x0C, 0x81, 0x02,
            0xC0 },
          false },
        { "one numbered report",
          { 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x75, 0x08, 0x81, 0x02, 0xC0 },
          true },
        // 0x85 inside an item's data is no item of its own.
        { "0x85 as data", { 0x05, 0x85, 0x09, 0x01, 0x26, 0x85, 0x00, 0xC0 }, false },
        { "0x85 inside a long item", { 0xFE, 0x02, 0x10, 0x85, 0x01, 0xC0 }, false },
        { "four-byte data then an id", { 0x27, 0xFF, 0xFF, 0xFF, 0x7F, 0x85, 0x01 }, true },
        { "empty", {}, false },
        { "cut short", { 0x26, 0xFF }, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportDescriptorHasReportIds(c.descriptor), c.numbered) << c.what;
    }
}

class FakeHidTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("VALKO_FAKE_HID_FOLDER", m_dir.Path().c_str(), 1); }
    // Unset again so that tests run later in this process do not see the fake folder.
    void TearDown() override { unsetenv("VALKO_FAKE_HID_FOLDER"); }

    std::string Folder() const { return m_dir.Path().string(); }

    // Made with the fixture, before SetUp needs its path, and separate for each test, so no device
    // or report carries over.
    TempDir m_dir;
};

TEST_F(FakeHidTest, ListsThePluggedDevicesWithTheirIds)
{
    EXPECT_EQ(FakeHidFolder(), Folder());
    EXPECT_TRUE(EnumerateHidDevices().empty());
    ASSERT_TRUE(PlugInFakeHidDevice(Folder(), "keyboard", 0x046D, 0xC31C));
    ASSERT_TRUE(PlugInFakeHidDevice(Folder(), "button", 0x0ACD, 0x3210));

    const std::vector<HidDeviceInfo> devices = EnumerateHidDevices();
    ASSERT_EQ(devices.size(), 2u);
    // The button comes first although it was plugged in second: the list is not in plugging order.
    EXPECT_EQ(devices[0].vendorId, 0x0ACD);
    EXPECT_EQ(devices[0].productId, 0x3210);
    EXPECT_EQ(devices[1].vendorId, 0x046D);
    EXPECT_EQ(devices[1].productId, 0xC31C);

    ASSERT_TRUE(UnplugFakeHidDevice(Folder(), "keyboard"));
    ASSERT_EQ(EnumerateHidDevices().size(), 1u);
    // Unplugging one device must not change the path of another.
    EXPECT_EQ(EnumerateHidDevices()[0].path, devices[0].path);
}

TEST_F(FakeHidTest, ReadsEachQueuedReportOnceAcrossReopensAndFailsWhenUnplugged)
{
    ASSERT_TRUE(PlugInFakeHidDevice(Folder(), "button", 0x0ACD, 0x3210));
    const HidDeviceInfo info = EnumerateHidDevices().at(0);
    std::unique_ptr<CHidDevice> device = OpenHidDevice(info);
    ASSERT_TRUE(device);
    uint8_t buffer[16] = {};
    // A read gives the number of bytes, 0 when no report is there, and -1 once the device is gone.
    EXPECT_EQ(device->ReadInputReport(buffer, sizeof buffer, 10), 0) << "nothing queued";

    ASSERT_TRUE(QueueFakeHidReport(Folder(), "button", { 0x00, 0x01, 0x31 }));
    // Queued before the first read but read after the reopening below, which shows that waiting
    // reports outlive the handle.
    ASSERT_TRUE(QueueFakeHidReport(Folder(), "button", { 0x02, 0xAB }));
    ASSERT_EQ(device->ReadInputReport(buffer, sizeof buffer, 10), 3);
    EXPECT_EQ(buffer[0], 0x00);
    EXPECT_EQ(buffer[2], 0x31);

    // The new handle is opened before the assignment closes the old one.
    device = OpenHidDevice(info);
    ASSERT_TRUE(device);
    // The report has two bytes and the buffer takes one; the rest is dropped, as the next read
    // finds nothing.
    ASSERT_EQ(device->ReadInputReport(buffer, 1, 10), 1) << "cut to the buffer";
    EXPECT_EQ(buffer[0], 0x02);
    EXPECT_EQ(device->ReadInputReport(buffer, sizeof buffer, 10), 0) << "each report once";

    ASSERT_TRUE(UnplugFakeHidDevice(Folder(), "button"));
    EXPECT_EQ(device->ReadInputReport(buffer, sizeof buffer, 10), -1);
    EXPECT_FALSE(OpenHidDevice(info));
}

TEST(HidDeviceHookTest, IsOffWithoutTheVariable)
{
    // A plain test without the fixture, which would set the variable; unset here in case the
    // environment supplies it.
    unsetenv("VALKO_FAKE_HID_FOLDER");
    EXPECT_EQ(FakeHidFolder(), "");
}

}  // namespace
