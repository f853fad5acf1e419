// The dashboard's listen address, access token rules and JSON text.
#include <gtest/gtest.h>

#include "web/access_token.h"
#include "web/json_text.h"
#include "web/listen_address.h"

namespace orv::web {
namespace {

// One listen text and what it must parse to. host, port and loopback have defaults, so an invalid
// case gives only its text and false.
struct ListenCase {
    const char* text;
    bool valid;
    const char* host = "";
    std::uint16_t port = 0;
    bool loopback = false;
};

TEST(ListenAddress, TakesIpAddressesWithAPortAndKnowsTheLoopback) {
    const ListenCase cases[] = {
        {"127.0.0.1:8470", true, "127.0.0.1", 8470, true},
        {"127.8.9.10:80", true, "127.8.9.10", 80, true},
        {"[::1]:8470", true, "::1", 8470, true},
        {"127.0.0.1:0", true, "127.0.0.1", 0, true},
        {"0.0.0.0:8470", true, "0.0.0.0", 8470, false},
        {"192.0.2.7:65535", true, "192.0.2.7", 65535, false},
        {"[::]:8470", true, "::", 8470, false},
        {"[::ffff:127.0.0.1]:1", true, "::ffff:127.0.0.1", 1, false},
        {"localhost:8470", false},
        {"127.0.0.1", false},
        {"127.0.0.1:", false},
        {":8470", false},
        {"127.0.0.1:65536", false},
        {"127.0.0.1:-1", false},
        {"127.0.0.1:80x", false},
        {"::1:8470", false},
        {"[127.0.0.1]:80", false},
        {"[::1:80", false},
        {"", false},
    };
    for (const ListenCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string problem;
        const auto address = ParseListenAddress(c.text, problem);
        // problem is streamed only when the parse result disagrees with the case, to show why.
        ASSERT_EQ(address.has_value(), c.valid) << problem;
        if (!c.valid) {
            // Every refusal, whatever its cause, must name the ADDRESS:PORT form that was
            // expected.
            EXPECT_NE(problem.find("ADDRESS:PORT"), std::string::npos) << problem;
            continue;
        }
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->loopback, c.loopback);
    }
}

TEST(ListenAddress, AuthorityBracketsIpv6) {
    std::string problem;
    // The host is kept without its brackets, so Authority adds them back, and only for IPv6.
    EXPECT_EQ(ParseListenAddress("[::1]:8470", problem)->Authority(), "[::1]:8470");
    EXPECT_EQ(ParseListenAddress("127.0.0.1:1", problem)->Authority(), "127.0.0.1:1");
}

// Both 32 hex characters and base64 with '=' padding are taken. The refusals are: empty text,
// short text (15 characters is too few), and otherwise long tokens that carry a space, ';', '"',
// ',', a backslash, DEL or a non-ASCII byte.
TEST(AccessToken, OnlyLongCookieSafeTokensAreTaken) {
    EXPECT_EQ(TokenProblem("0123456789abcdef0123456789abcdef"), std::nullopt);
    EXPECT_EQ(TokenProblem("Zm9vYmFyYmF6cXV4cXV1eA=="), std::nullopt);
    for (const char* bad : {"", "short", "0123456789abcde", "0123456789 abcdef", "0123456789abcdef;x",
                            "0123456789abcdef\"", "0123456789abcdef,", "0123456789abcdef\\", "0123456789abcdef\x7f",
                            "0123456789abcdef\xc3\xa9"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(TokenProblem(bad), std::nullopt);
    }
}

// Matching is exact: a changed letter case, a missing last character and an extra one all fail.
TEST(AccessToken, MatchesOnlyTheWholeToken) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(TokensMatch(token, token));
    EXPECT_FALSE(TokensMatch(token, "0123456789abcdef0123456789abcdeF"));
    EXPECT_FALSE(TokensMatch(token, token.substr(0, 31)));
    EXPECT_FALSE(TokensMatch(token, token + "0"));
    EXPECT_FALSE(TokensMatch(token, ""));
    EXPECT_FALSE(TokensMatch("", ""));  // no token is never a match
}

TEST(AccessToken, FoundInTheAuthorizationHeaderAndTheCookie) {
    // The scheme is matched without regard to case, and extra spaces around the value are dropped.
    // Any other scheme, or no value at all, gives "".
    EXPECT_EQ(BearerToken("Bearer abc"), "abc");
    EXPECT_EQ(BearerToken("bearer  abc "), "abc");
    EXPECT_EQ(BearerToken("Basic abc"), "");
    EXPECT_EQ(BearerToken("Bearer"), "");
    EXPECT_EQ(BearerToken(""), "");
    // The cookie's name must match in full, so names that only contain or extend orvane_dashboard
    // give "".
    EXPECT_EQ(CookieToken("a=1; orvane_dashboard=XYZ; b=2"), "XYZ");
    EXPECT_EQ(CookieToken("orvane_dashboard=XYZ"), "XYZ");
    EXPECT_EQ(CookieToken("orvane_dashboard_old=1; xorvane_dashboard=2"), "");
    EXPECT_EQ(CookieToken(""), "");
    const std::string cookie = SessionCookie("XYZ");
    // rfind from position 0 checks that the cookie begins with the name, the value and ';'.
    EXPECT_EQ(cookie.rfind("orvane_dashboard=XYZ;", 0), 0u) << cookie;
    for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/"})
        EXPECT_NE(cookie.find(attribute), std::string::npos) << cookie;
}

TEST(JsonText, InvalidUtf8BecomesAReplacementCharacter) {
    const std::string text = JsonText({{"file", "a\xff" "b\xc3"}, {"ok", "\xc3\xa9<script>\x01"}});
    EXPECT_EQ(text, "{\"file\":\"a\xef\xbf\xbd" "b\xef\xbf\xbd\",\"ok\":\"\xc3\xa9<script>\\u0001\"}");
    // Parsing the text back gives the original control byte, so the escape keeps the value.
    EXPECT_EQ(nlohmann::json::parse(text)["ok"], "\xc3\xa9<script>\x01");
}

}  // namespace
}  // namespace orv::web
