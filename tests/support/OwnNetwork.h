#pragma once

#include <functional>
#include <string>

namespace testing_support {

// Runs the body in a child process with a network of its own, its loopback up, in which the test's user is
// root (a user namespace of its own maps it), so that the body may lose packets there with nft; nothing of
// the machine's network changes. The child's failures are printed by the child and fail the test. `atEnd` runs
// in the child after the body, also when an assertion ended the body: what the child started must not outlive
// it. Under the X server runner the child sees the run's own X server socket folder in /tmp/.X11-unix, so that
// programs started there reach the run's server. Skips the test where no namespace can be made.
void RunInOwnNetwork(const std::function<void()>& body, const std::function<void()>& atEnd = {});

// The largest packet of the own network's loopback (65536 at the start), to send data in packets of a real
// network's size; false when it cannot be set.
bool SetLoopbackMtu(int mtu);

// Packets of the own network that nft loses or counts, chosen by TCP ports (0: any port). Lost packets go at
// their arrival, as on a network between the two ends: the sender sees its write succeed.
class PacketFilter {
public:
    PacketFilter();
    // False (with a test failure) when nft could not set up its table.
    bool IsReady() const { return m_ready; }

    // Packets from port `from` to port `to` are lost from now on.
    bool Drop(int from, int to);
    // Each such packet is lost by chance, `percent` in a hundred, from now on.
    bool DropSome(int from, int to, int percent);
    // Nothing is lost any longer.
    bool Restore();
    // Packets from port `from` to port `to` (both given) are counted from now on; `match` narrows them with
    // more of nft's matches (e.g. "tcp flags == ack": no data pushed, no connection opened or closed).
    bool Count(int from, int to, const std::string& match = "");
    // How many were counted; -1 when that count is not kept.
    long Counted(int from, int to) const;

private:
    bool m_ready = false;
};

}  // namespace testing_support
