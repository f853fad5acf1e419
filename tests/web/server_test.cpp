// The dashboard's HTTP server with a stand-in API: read-only, its headers, its files,
// and the access token.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "tests/support/temp_folder.h"
#include "web/access_token.h"
#include "web/dashboard_server.h"

namespace orv::web {
namespace {

using test::TempFolder;

// A token long enough to pass the length check that "short" fails below; the wrong token further
// down differs from it only in its first character.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// Each test gets a fresh temporary folder and an empty call log. The API handler runs on the
// server's threads while the test reads the log, so both go through mutex.
class DashboardServerTest : public ::testing::Test {
protected:
    // A server on a port of the system's choice; the API answers with its call's name.
    std::unique_ptr<DashboardServer> Serve(std::string token = "", std::filesystem::path chartJs = {}) {
        ServerOptions options;
        std::string problem;
        // Port 0 lets the system pick a free port, which Port() then reports. The parse is
        // dereferenced because this literal address is expected to parse; problem would hold the
        // reason if it did not.
        options.listen = *ParseListenAddress("127.0.0.1:0", problem);
        options.token = std::move(token);
        // By default chart.min.js is looked for in the temporary folder, which only the first test
        // fills, so the other tests serve no chart file.
        options.chartJs = chartJs.empty() ? folder.path / "chart.min.js" : chartJs;
        // The handler echoes its call's name and query, so /api/yield?station=line-1 answers
        // {"name":"yield","params":{"station":"line-1"}}. ordered_json keeps insertion order, so
        // the body can be matched as an exact string.
        auto server = std::make_unique<DashboardServer>(options, [this](std::string_view name, const QueryParams& p) {
            std::lock_guard lock(mutex);
            calls.emplace_back(name);
            nlohmann::ordered_json params = nlohmann::ordered_json::object();
            for (const auto& [key, value] : p) params[key] = value;
            return ApiAnswer{200, {{"name", name}, {"params", params}}};
        });
        const auto refused = server->Start();
        // Start gives nullopt when the server listens, or else a reason. gtest builds the streamed
        // message only when the check fails, so *refused is read only when there is a reason.
        EXPECT_EQ(refused, std::nullopt) << *refused;
        return server;
    }
    // A client that asks to keep its connection, as browsers do.
    httplib::Client ClientOf(const DashboardServer& server) {
        httplib::Client client("127.0.0.1", server.Port());
        // Keep-alive is asked for so the test can check that the server still answers each request
        // with Connection: close. The timeouts are in seconds and bound a test against a server
        // that hangs.
        client.set_keep_alive(true);
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        return client;
    }
    std::size_t Calls() {
        std::lock_guard lock(mutex);
        return calls.size();
    }

    TempFolder folder;
    std::mutex mutex;
    std::vector<std::string> calls;
};

TEST_F(DashboardServerTest, ServesThePageItsFilesAndChartJsWithTheirHeaders) {
    // The chart file is written before the server starts, so /chart.js has content to send.
    std::ofstream(folder.path / "chart.min.js") << "window.Chart = function () {};";
    auto server = Serve();
    auto client = ClientOf(*server);
    struct Case {
        const char* path;
        int status;
        const char* type;
        const char* holds;
    };
    // Each case gives a path, the status, the exact Content-Type and a text the body must contain.
    // A path climbing above the root gets the same JSON 404 as an unknown path.
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8", "<title>Orvane line dashboard</title>"},
        {"/index.html", 200, "text/html; charset=utf-8", "src=\"/dashboard.js\""},
        {"/dashboard.js", 200, "text/javascript; charset=utf-8", "textContent"},
        {"/dashboard.css", 200, "text/css; charset=utf-8", "font-family"},
        {"/favicon.svg", 200, "image/svg+xml", "<svg"},
        {"/chart.js", 200, "text/javascript; charset=utf-8", "window.Chart"},
        {"/nothing", 404, "application/json", "\"error\""},
        {"/../etc/passwd", 404, "application/json", "\"error\""},
        {"/api/yield?station=line-1", 200, "application/json", "{\"name\":\"yield\",\"params\":{\"station\":\"line-1\"}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto answer = client.Get(c.path);
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->get_header_value("Content-Type"), c.type);
        EXPECT_NE(answer->body.find(c.holds), std::string::npos) << answer->body;
        // These headers are checked on every answer, including the 404s and the API's JSON.
        EXPECT_EQ(answer->get_header_value("Content-Security-Policy"), kContentSecurityPolicy);
        EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store");
        // No connection idles on a server thread between a page's polls.
        EXPECT_EQ(answer->get_header_value("Connection"), "close");
    }
    // HEAD on an API path must give GET's status with an empty body.
    const auto head = client.Head("/api/stations");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
}

TEST_F(DashboardServerTest, NoChartJsIsAClearNotFound) {
    auto server = Serve("", folder.path / "absent.js");
    const auto answer = ClientOf(*server).Get("/chart.js");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    // The 404 for a missing chart file must mention libjs-chart.js in its body.
    EXPECT_NE(answer->body.find("libjs-chart.js"), std::string::npos) << answer->body;
}

TEST_F(DashboardServerTest, EveryMethodButGetAndHeadIsRefused) {
    auto server = Serve();
    auto client = ClientOf(*server);
    // Five methods on three paths make fifteen requests. Each must be a 405 that lists the allowed
    // methods, whether the path is the page, the API or the chart file.
    for (const char* path : {"/", "/api/yield", "/chart.js"}) {
        SCOPED_TRACE(path);
        const httplib::Result answers[] = {
            client.Post(path, "x", "text/plain"), client.Put(path, "x", "text/plain"),
            client.Patch(path, "x", "text/plain"), client.Delete(path), client.Options(path)};
        for (const auto& answer : answers) {
            ASSERT_TRUE(answer) << httplib::to_string(answer.error());
            EXPECT_EQ(answer->status, 405);
            EXPECT_EQ(answer->get_header_value("Allow"), "GET, HEAD");
            EXPECT_NE(answer->body.find("read-only"), std::string::npos) << answer->body;
        }
    }
    // Zero calls show that no refused request reached the API handler, not even those sent to
    // /api/yield.
    EXPECT_EQ(Calls(), 0u);
}

TEST_F(DashboardServerTest, WithATokenOnlyRequestsThatCarryItAreAnswered) {
    auto server = Serve(kToken);
    auto client = ClientOf(*server);
    // The same length as kToken, with its first character replaced by 'x'.
    const std::string wrong = std::string(kToken).replace(0, 1, "x");
    struct Case {
        const char* what;
        std::string path;
        httplib::Headers headers;
        int status;
    };
    // The token is accepted in a Bearer header, or in an orvane_dashboard cookie among other
    // cookies. In the query it is accepted only on the page "/", which answers 303 and moves it
    // into the session cookie. On the API and on files, a token in the query is refused.
    const Case cases[] = {
        {"none", "/api/yield", {}, 401},
        {"bearer", "/api/yield", {{"Authorization", std::string("Bearer ") + kToken}}, 200},
        {"wrong bearer", "/api/yield", {{"Authorization", "Bearer " + wrong}}, 401},
        {"cookie", "/api/yield", {{"Cookie", std::string("a=b; orvane_dashboard=") + kToken}}, 200},
        {"wrong cookie", "/api/yield", {{"Cookie", "orvane_dashboard=" + wrong}}, 401},
        {"cookie on the page", "/", {{"Cookie", std::string("orvane_dashboard=") + kToken}}, 200},
        {"page without", "/", {}, 401},
        {"wrong in the address", "/?token=" + wrong, {}, 401},
        {"the API's address", std::string("/api/yield?token=") + kToken, {}, 401},
        {"a file's address", std::string("/dashboard.js?token=") + kToken, {}, 401},
        {"the page's address", std::string("/?token=") + kToken, {}, 303},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = client.Get(c.path, c.headers);
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, c.status);
        if (c.status == 401) {
            EXPECT_EQ(answer->get_header_value("WWW-Authenticate"), "Bearer");
            EXPECT_NE(answer->body.find("access token"), std::string::npos) << answer->body;
            // A 401 body must never echo the configured token.
            EXPECT_EQ(answer->body.find(kToken), std::string::npos);
        }
        if (c.status == 303) {
            EXPECT_EQ(answer->get_header_value("Location"), "/");
            EXPECT_EQ(answer->get_header_value("Set-Cookie"), SessionCookie(kToken));
        }
    }
    // Only the bearer and cookie API cases reach the handler. The 303 on "/" and every 401 do not.
    EXPECT_EQ(Calls(), 2u);  // the two API requests that carried the token
}

// Three refusals: listening on every interface without a token, a token under 16 characters even
// on loopback, and a port that another server already holds.
TEST_F(DashboardServerTest, DoesNotStartWhereItWouldBeOpenOrCannotListen) {
    std::string problem;
    ServerOptions open{*ParseListenAddress("0.0.0.0:0", problem), "", {}};
    const auto unanswered = [](std::string_view, const QueryParams&) { return ApiAnswer{}; };
    DashboardServer withoutToken(open, unanswered);
    const auto refusal = withoutToken.Start();
    ASSERT_NE(refusal, std::nullopt);
    EXPECT_NE(refusal->find("needs an access token"), std::string::npos) << *refusal;

    ServerOptions weak{*ParseListenAddress("127.0.0.1:0", problem), "short", {}};
    DashboardServer weakToken(weak, unanswered);
    const auto weakRefusal = weakToken.Start();
    ASSERT_NE(weakRefusal, std::nullopt);
    EXPECT_NE(weakRefusal->find("at least 16"), std::string::npos) << *weakRefusal;

    auto first = Serve();
    // Reuses the port the first server was given, so the second Start must fail to listen.
    ServerOptions same{*ParseListenAddress("127.0.0.1:" + std::to_string(first->Port()), problem), "", {}};
    DashboardServer second(same, unanswered);
    const auto taken = second.Start();
    ASSERT_NE(taken, std::nullopt);
    EXPECT_NE(taken->find("cannot listen on 127.0.0.1:" + std::to_string(first->Port())), std::string::npos) << *taken;
}

}  // namespace
}  // namespace orv::web
