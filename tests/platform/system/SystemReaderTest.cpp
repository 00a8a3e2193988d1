#include "platform/system/SystemReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// With or without the host name service (containers run without it), the name that holds from the next start is
// the machine's static name, never empty: an empty one reads as a change that waits for a restart.
TEST(SystemReaderTest, TheStaticHostNameIsReadWithOrWithoutTheHostNameService)
{
    ISystemReader& machine = MachineSystemReader();
    const std::string name = machine.ReadStaticHostName();
    EXPECT_FALSE(name.empty());
    std::ifstream file("/etc/hostname");
    std::string kept;
    if (std::getline(file, kept) && !kept.empty()) {
        EXPECT_EQ(name, kept);
    } else {
        EXPECT_EQ(name, machine.ReadActiveHostName());
    }
}

}  // namespace
