#include "utilities/httpclient/Url.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
    const char* text;
    bool ok;
    CUrl expected;
};

// Failures expect a cleared record.
const UrlCase kCases[] = {
    {"https://host/p/7.png", true, {"https", "host", "", "", 443, "p/7.png", "", {}}},
    {"https://user:pw@host:8443/a/b/?x=1&y=2", true,
     {"https", "host", "user", "pw", 8443, "a/b/", "", {{"x", "1"}, {"y", "2"}}}},
    {"user@host", true, {"http", "host", "user", "", 80, "", "", {}}},
    {"host/dir", true, {"http", "host", "", "", 80, "dir", "", {}}},
    {"www.example-1.com", true, {"http", "www.example-1.com", "", "", 80, "", "", {}}},
    {"host/", true, {"http", "host", "", "", 80, "", "", {}}},
    // The default-port table is exact and case-sensitive; an unlisted scheme has none.
    {"HTTP://host/", true, {"HTTP", "host", "", "", 0, "", "", {}}},
    {"amqps://host", true, {"amqps", "host", "", "", 5671, "", "", {}}},
    {"sftp://host", true, {"sftp", "host", "", "", 22, "", "", {}}},
    {"gopher://host", true, {"gopher", "host", "", "", 0, "", "", {}}},
    // Fragment before the query only.
    {"http://host/#top", true, {"http", "host", "", "", 80, "", "top", {}}},
    {"http://host/#top?x=1", true, {"http", "host", "", "", 80, "", "top", {{"x", "1"}}}},
    {"http://host/p#a!$&+=.b", true, {"http", "host", "", "", 80, "p", "a!$&+=.b", {}}},
    {"http://host/#", true, {"http", "host", "", "", 80, "", "", {}}},
    {"http://host/?x=1#top", false, {}},
    // Percent triplets are kept undecoded; anything else outside the classes fails.
    {"http://host/a%20b/%2f", true, {"http", "host", "", "", 80, "a%20b/%2f", "", {}}},
    {"http://host/a b", false, {}},
    {"http://host/a%2", false, {}},
    {"http://host/a%zz", false, {}},
    {"http://host/a+b", false, {}},
    {"http://host/~me", false, {}},
    {"http://host/caf\xc3\xa9", false, {}},
    // Dots inside a segment only.
    {"http://host/a..b", true, {"http", "host", "", "", 80, "a..b", "", {}}},
    {"http://host/file.", false, {}},
    {"http://host/./x", false, {}},
    {"http://host./x", false, {}},
    // Ports: digits that fit an int, no range check.
    {"http://host:99999/", true, {"http", "host", "", "", 99999, "", "", {}}},
    {"http://host:0080", true, {"http", "host", "", "", 80, "", "", {}}},
    {"http://host:99999999999/", false, {}},
    {"http://host:80a/", false, {}},
    {"http://host:", false, {}},
    // Queries: first value wins, a value is required, a trailing "&" is fine.
    {"host?x=1&x=2", true, {"http", "host", "", "", 80, "", "", {{"x", "1"}}}},
    {"host?x=1&", true, {"http", "host", "", "", 80, "", "", {{"x", "1"}}}},
    {"host?x=", false, {}},
    {"host?x=1&y", false, {}},
    {"host?x=1?y=2", false, {}},
    // No host, or something left over.
    {"", false, {}},
    {"http://", false, {}},
    {"http://[::1]/", false, {}},
    {"host//a", false, {}},
    {"http://host/a/b:c", false, {}},
};

TEST(ParseUrlTest, CasesTable)
{
    for (const UrlCase& c : kCases) {
        SCOPED_TRACE(c.text);
        // A filled record shows that both outcomes clear what was there.
        CUrl url{"ftp", "old", "u", "p", 1, "x", "f", {{"k", "v"}}};
        EXPECT_EQ(ParseUrl(c.text, url), c.ok);
        EXPECT_EQ(url.scheme, c.expected.scheme);
        EXPECT_EQ(url.host, c.expected.host);
        EXPECT_EQ(url.user, c.expected.user);
        EXPECT_EQ(url.password, c.expected.password);
        EXPECT_EQ(url.port, c.expected.port);
        EXPECT_EQ(url.path, c.expected.path);
        EXPECT_EQ(url.fragment, c.expected.fragment);
        EXPECT_EQ(url.query, c.expected.query);
    }
}

TEST(UrlForLogTest, HidesTheUserAndPasswordOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        { "https://me:secret@host/img/p.png?a=b", "https://***@host/img/p.png?a=b" },
        { "http://me@host:8080/", "http://***@host:8080/" },
        { "me:secret@host/a", "***@host/a" },
        { "http://host/a@b", "http://host/a@b" },
        { "http://host?mail=a@b", "http://host?mail=a@b" },
        { "http://host", "http://host" },
        { "", "" },
    };
    for (const auto& [text, logged] : cases) {
        EXPECT_EQ(UrlForLog(text), logged) << text;
    }
}

}  // namespace
