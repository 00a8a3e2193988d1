#pragma once

#include <optional>
#include <string>
#include <vector>

// A setting that lists IPv4 addresses separated by "," (the DNS servers), as the stall reads it wherever it uses
// the list: each address without the spaces around it, in the order given. "1.1.1.1, 9.9.9.9" and
// " 1.1.1.1,9.9.9.9" are the same list.
struct ConfigAddressList {
    std::vector<std::string> addresses;
    // The first entry that is no IPv4 address, as written ("" for an empty one); none when every entry is one.
    std::optional<std::string> notAnAddress;

    bool Reads() const { return !notAnAddress; }
    // The addresses joined by "," without spaces: the form an adapter is written and compared in.
    std::string Text() const;
};

ConfigAddressList ReadConfigAddressList(const std::string& text);

// Whether the setting is such a list.
bool IsConfigAddressList(const std::string& group, const std::string& name);
