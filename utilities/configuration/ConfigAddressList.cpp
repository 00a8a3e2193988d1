/*
 * Splits a comma-separated setting into IPv4 addresses, stopping at the first entry that is not
 * one, and joins such a list back into text.
 */
#include "utilities/configuration/ConfigAddressList.h"

#include "utilities/TString.h"

#include <arpa/inet.h>

namespace {

bool IsIpv4Address(const std::string& text)
{
    in_addr address {};
    // Four decimal parts only: no shortened forms, no leading zeros, no host names.
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}  // namespace

std::string ConfigAddressList::Text() const
{
    std::string text;
    for (const std::string& address : addresses) {
        text += (text.empty() ? "" : ",") + address;
    }
    return text;
}

ConfigAddressList ReadConfigAddressList(const std::string& text)
{
    ConfigAddressList list;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string entry = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::string address = CTString(entry).Trim();
        if (!IsIpv4Address(address)) {
            list.notAnAddress = entry;
            return list;
        }
        list.addresses.push_back(address);
        if (comma == std::string::npos) {
            return list;
        }
        start = comma + 1;
    }
}

bool IsConfigAddressList(const std::string& group, const std::string& name)
{
    return group == "App" && name == "DnsServers";
}
