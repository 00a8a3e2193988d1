#pragma once

#include <cstdint>
#include <vector>

// The red button's HID input reports, pressed and released, as the tests queue them on the fake device.
namespace testing_support {

inline const std::vector<uint8_t> kPressed { 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                             0x00, 0x00, 0x01, 0x31, 0x00, 0x00 };
inline const std::vector<uint8_t> kReleased { 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                              0x00, 0x00, 0x01, 0x30, 0x00, 0x00 };

}  // namespace testing_support
