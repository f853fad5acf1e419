// Headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe:
// JSON messages ended by NUL, commands on its fd 3, answers and events on its fd 4), one
// page at a time: open an address, evaluate script in it, take a screenshot. Its profile,
// caches and temporary files stay in a folder of the caller's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orv::web::test {

class ChromiumPage {
public:
    // Starts Chromium with its files in folder; Unavailable() says why it could not.
    explicit ChromiumPage(const std::filesystem::path& folder);
    ~ChromiumPage();
    ChromiumPage(const ChromiumPage&) = delete;
    ChromiumPage& operator=(const ChromiumPage&) = delete;

    // Empty when Chromium runs.
    const std::string& Unavailable() const { return unavailable; }

    // Opens url in a new page of width x height pixels; false with Problem() when not.
    bool Open(const std::string& url, int width = 1280, int height = 900);
    // The value of a script expression in the page (a promise is awaited); nothing
    // with Problem() when it threw or the browser did not answer.
    std::optional<nlohmann::json> Evaluate(const std::string& expression);
    // Evaluates expression until it is true, up to timeout.
    bool WaitFor(const std::string& expression, std::chrono::milliseconds timeout);
    // The whole page as a PNG file.
    bool Screenshot(const std::filesystem::path& file);
    // Exceptions thrown in the page and errors it logged (a refused load among them).
    const std::vector<std::string>& PageErrors() const { return pageErrors; }
    const std::string& Problem() const { return problem; }

private:
    std::optional<nlohmann::json> Command(const std::string& method, nlohmann::json params, bool inPage = true);
    void Note(const nlohmann::json& event);

    pid_t child = -1;
    int toBrowser = -1;
    int fromBrowser = -1;
    std::string received;
    int nextId = 1;
    std::string session;
    std::string unavailable;
    std::string problem;
    std::vector<std::string> pageErrors;
};

}  // namespace orv::web::test
