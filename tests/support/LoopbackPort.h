#pragma once

namespace testing_support {

// A loopback port nobody listens on, kept for this process: a port given back to the system would be handed to
// the next program that asks for any port (a store simulator of a test running beside this one), and whatever
// this test aims at it would then reach that program. Connecting to it is refused until a program listens on it
// with SO_REUSEADDR, as the tested programs do. -1 when none could be had.
int FreeLoopbackPort();

}  // namespace testing_support
