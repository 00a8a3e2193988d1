#pragma once

namespace testing_support {

// A loopback port nobody listens on at the moment; -1 when none could be had.
int FreeLoopbackPort();

}  // namespace testing_support
