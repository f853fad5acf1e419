// The dashboard's HTTP server: the page, its script and style sheet, Chart.js and the
// JSON API under /api/, read-only (GET and HEAD; any other method gets 405). Off the
// loopback address it answers only requests that carry the access token
// (web/access_token.h), and it does not start there without one. Every answer forbids
// loading anything from elsewhere (Content-Security-Policy: default-src 'self').
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "web/api_answer.h"
#include "web/listen_address.h"
#include "web/page_assets.h"

namespace httplib {
class Server;
}

namespace orv::web {

inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

struct ServerOptions {
    ListenAddress listen;
    std::string token;  // empty: no token asked, which only a loopback address allows
    std::filesystem::path chartJs = kChartJsFile;
};

// Why the server may not serve with these options: no token off the loopback address,
// or a token too weak to use; nothing when it may.
std::optional<std::string> AccessProblem(const ServerOptions& options);

// The answer to GET /api/NAME with its query parameters.
using ApiHandler = std::function<ApiAnswer(std::string_view name, const QueryParams& params)>;

class DashboardServer {
public:
    DashboardServer(ServerOptions options, ApiHandler api);
    ~DashboardServer();
    DashboardServer(const DashboardServer&) = delete;
    DashboardServer& operator=(const DashboardServer&) = delete;

    // Binds the address and serves on a thread of its own; why not when it cannot (an
    // AccessProblem, the address taken).
    std::optional<std::string> Start();
    // The port it listens on (the system's choice when asked for port 0).
    std::uint16_t Port() const { return port; }
    void Stop();

private:
    void Route();

    ServerOptions options;
    ApiHandler api;
    std::unique_ptr<httplib::Server> server;
    std::thread serving;
    std::atomic<bool> loopEnded{false};
    std::uint16_t port = 0;
};

}  // namespace orv::web
