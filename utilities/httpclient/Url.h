#pragma once

#include <map>
#include <string>

// A URL cut into its parts. Texts are kept exactly as written: nothing is decoded, no case is changed.
struct CUrl {
    std::string scheme;
    std::string host;
    std::string user;
    std::string password;
    int port = 0;
    // Segments joined by "/", without a leading "/"; a trailing "/" stays.
    std::string path;
    std::string fragment;
    std::map<std::string, std::string> query;
};

// True on success. On failure url is left cleared (every text empty, port 0, no query); nothing is logged.
// The scheme defaults to "http" and the port to the scheme's default port.
bool ParseUrl(const std::string& text, CUrl& url);

// The default port of url's scheme (exact, case-sensitive texts); 0 for an unlisted scheme.
int GetDefaultPort(const CUrl& url);

// The URL text for a log line: a user and password before the host are shown as "***@".
std::string UrlForLog(const std::string& text);
