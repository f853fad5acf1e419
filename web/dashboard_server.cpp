#include "web/dashboard_server.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "web/access_token.h"
#include "web/json_text.h"

namespace orv::web {

namespace {

// Requests are a line and a few headers; nothing the dashboard takes has a body.
constexpr std::size_t kMaxPayload = 16 * 1024;

void Send(httplib::Response& response, const ApiAnswer& answer) {
    response.status = answer.status;
    response.set_content(JsonText(answer.body), "application/json");
}

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// The token a request carries in its Authorization header or its cookie; empty: none.
std::string_view CarriedToken(const httplib::Request& request) {
    const auto bearer = request.headers.find("Authorization");
    if (bearer != request.headers.end()) return BearerToken(bearer->second);
    const auto cookie = request.headers.find("Cookie");
    if (cookie != request.headers.end()) return CookieToken(cookie->second);
    return {};
}

}  // namespace

std::optional<std::string> AccessProblem(const ServerOptions& options) {
    if (options.token.empty() && !options.listen.loopback)
        return options.listen.Authority() +
               " can be reached from other machines: the dashboard needs an access token there "
               "(token in the settings file)";
    if (!options.token.empty()) return TokenProblem(options.token);
    return std::nullopt;
}

DashboardServer::DashboardServer(ServerOptions options, ApiHandler api)
    : options(std::move(options)), api(std::move(api)), server(std::make_unique<httplib::Server>()) {}

DashboardServer::~DashboardServer() { Stop(); }

std::optional<std::string> DashboardServer::Start() {
    if (auto problem = AccessProblem(options)) return problem;
    Route();
    const int bound = options.listen.port == 0 ? server->bind_to_any_port(options.listen.host)
                      : server->bind_to_port(options.listen.host, options.listen.port) ? options.listen.port
                                                                                       : -1;
    if (bound < 0) return "cannot listen on " + options.listen.Authority() + " (in use, or not this machine's)";
    port = static_cast<std::uint16_t>(bound);
    serving = std::thread([this] {
        server->listen_after_bind();
        loopEnded = true;
    });
    // httplib's stop() before its loop runs would be lost, and Stop() would wait forever.
    while (!server->is_running() && !loopEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::nullopt;
}

void DashboardServer::Stop() {
    if (!serving.joinable()) return;
    server->stop();
    serving.join();
}

void DashboardServer::Route() {
    // SO_REUSEADDR for a quick restart, but not httplib's SO_REUSEPORT, with which a
    // second server would share the port and answer some of the first one's requests.
    server->set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // One request per connection: a connection kept open between a page's polls would hold
    // one of httplib's few threads for seconds, and a dozen viewers would starve the rest.
    server->set_keep_alive_max_count(1);
    server->set_payload_max_length(kMaxPayload);
    server->set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                                 {"X-Content-Type-Options", "nosniff"},
                                 {"Referrer-Policy", "no-referrer"},
                                 {"Cache-Control", "no-store"}});
    server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "GET" && request.method != "HEAD") {
            response.set_header("Allow", "GET, HEAD");
            Send(response, ErrorAnswer(405, "the dashboard is read-only: GET and HEAD only"));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (options.token.empty() || TokensMatch(options.token, CarriedToken(request)))
            return httplib::Server::HandlerResponse::Unhandled;
        // The page's first load may bring the token in its address: it becomes the session
        // cookie, and the address without it replaces the one with it.
        if (request.path == "/" && request.has_param("token") &&
            TokensMatch(options.token, request.get_param_value("token"))) {
            response.set_header("Set-Cookie", SessionCookie(options.token));
            response.set_redirect("/", 303);
            return httplib::Server::HandlerResponse::Handled;
        }
        response.set_header("WWW-Authenticate", "Bearer");
        Send(response, ErrorAnswer(401, "this dashboard needs its access token: open /?token=TOKEN once, or send "
                                        "\"Authorization: Bearer TOKEN\""));
        return httplib::Server::HandlerResponse::Handled;
    });
    server->Get(R"(/api/([a-z_]+))", [this](const httplib::Request& request, httplib::Response& response) {
        Send(response, api(request.matches[1].str(), request.params));
    });
    server->Get(kChartJsPath, [this](const httplib::Request&, httplib::Response& response) {
        const auto script = ReadFile(options.chartJs);
        if (!script) return Send(response, ErrorAnswer(404, options.chartJs.string() + " is not installed (libjs-chart.js)"));
        response.set_content(*script, "text/javascript; charset=utf-8");
    });
    server->Get(".*", [](const httplib::Request& request, httplib::Response& response) {
        const auto asset = FindPageAsset(request.path);
        if (!asset) return Send(response, ErrorAnswer(404, "no such page"));
        response.set_content(asset->content.data(), asset->content.size(), asset->contentType);
    });
}

}  // namespace orv::web
