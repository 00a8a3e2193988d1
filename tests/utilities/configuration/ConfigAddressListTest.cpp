/*
 * Checks that a comma-separated list of IPv4 addresses reads the same however it is spaced, and
 * what is reported when an entry is not an address. Each row is read and compared, and a list that
 * reads well is also written out with Text() and read again, which has to give the same addresses.
 */
#include "utilities/configuration/ConfigAddressList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// However a peer spaces the list, it is the same servers in the same order; an entry that is no IPv4 address is
// named as written.
TEST(ConfigAddressListTest, AListIsTheSameServersHoweverItIsSpacedAndAnEntryThatIsNoAddressIsNamed)
{
    const std::vector<std::string> two = { "1.1.1.1", "9.9.9.9" };
    struct Case {
        const char* text;
        std::vector<std::string> addresses;
        std::optional<std::string> notAnAddress;
    };
    const Case cases[] = {
        { "1.1.1.1,9.9.9.9", two, std::nullopt },
        { "1.1.1.1, 9.9.9.9", two, std::nullopt },
        { " 1.1.1.1,9.9.9.9", two, std::nullopt },
        { "\t1.1.1.1 ,\r\n9.9.9.9 ", two, std::nullopt },
        { "9.9.9.9,1.1.1.1", { "9.9.9.9", "1.1.1.1" }, std::nullopt },
        { "10.0.12.1", { "10.0.12.1" }, std::nullopt },
        { "", {}, "" },
        { " ", {}, " " },
        { "1.1.1.1,", { "1.1.1.1" }, "" },
        { "1.1.1.1,,9.9.9.9", { "1.1.1.1" }, "" },
        { "1.1.1.1 9.9.9.9", {}, "1.1.1.1 9.9.9.9" },
        { "1.1.1.1;9.9.9.9", {}, "1.1.1.1;9.9.9.9" },
        { "1.1.1.1, dns.example", { "1.1.1.1" }, " dns.example" },
        { "1.1.1", {}, "1.1.1" },
        { "256.1.1.1", {}, "256.1.1.1" },
        { "01.1.1.1", {}, "01.1.1.1" },
        { "::1", {}, "::1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const ConfigAddressList list = ReadConfigAddressList(c.text);
        EXPECT_EQ(list.addresses, c.addresses);
        EXPECT_EQ(list.notAnAddress, c.notAnAddress);
        // The bad entry can itself be an empty text, so failure is told by the optional holding a
        // value, not by that value's length.
        EXPECT_EQ(list.Reads(), !c.notAnAddress);
        if (list.Reads()) {
            EXPECT_EQ(ReadConfigAddressList(list.Text()).addresses, list.addresses);
        }
    }
    EXPECT_EQ(ReadConfigAddressList(" 1.1.1.1 , 9.9.9.9").Text(), "1.1.1.1,9.9.9.9");
    EXPECT_TRUE(IsConfigAddressList("App", "DnsServers"));
    EXPECT_FALSE(IsConfigAddressList("Setup", "StoreIP"));
}

}  // namespace
