#pragma once

#include <cstdint>
#include <string>

// Reads of the machine the stall reports about itself.

// Unix seconds of the time the machine started; 0 when it cannot be told.
int64_t ReadSystemStartTime();
// Unix seconds of the time this process started; 0 when it cannot be told.
int64_t ReadProcessStartTime();

// The physical address of the first wireless (or, when not wireless, the first wired) network adapter in
// name order, loopback and virtual interfaces skipped: upper-case hexadecimal, two digits a byte, bytes
// joined by "-". Empty when there is no such adapter.
std::string ReadAdapterMacAddress(bool wireless);
