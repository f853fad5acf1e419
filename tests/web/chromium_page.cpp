/*
 * Runs a headless Chromium child and talks to it over the DevTools pipe protocol. The constructor
 * forks it with commands on its descriptor 3 and answers on 4, then probes it; a failure leaves a
 * reason in unavailable instead of throwing. Every request passes through Command, which matches
 * replies by id and hands id-less events to Note. Open must come first, because it stores the
 * session id that in-page commands carry.
 */
#include "tests/web/chromium_page.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace orv::web::test {

namespace {

constexpr std::chrono::seconds kAnswerWait{30};

// Returns the first PATH entry, taken in order, that holds an executable named name, or an empty
// path when none does; without PATH it searches /usr/bin then /bin.
std::filesystem::path FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        // On the last entry colon is npos, and npos + 1 wraps to 0, so without this break the loop
        // would never end.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

// Loops because a pipe write may take fewer bytes than asked. EINTR is retried, while any other
// error or a zero-byte write returns false. With SIGPIPE ignored, a dead browser shows up here as
// a failed write.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ChromiumPage::ChromiumPage(const std::filesystem::path& folder) {
    const std::filesystem::path chromium = FindOnPath("chromium");
    if (chromium.empty()) {
        unavailable = "chromium is not installed (package chromium)";
        return;
    }
    // A browser that died must not take the test with it on the next write.
    signal(SIGPIPE, SIG_IGN);
    int commands[2];
    int answers[2];
    // O_CLOEXEC closes the original ends when the browser execs, while the copies made in the
    // child carry no such flag and stay open in it.
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
        unavailable = "no pipes for chromium";
        return;
    }
    std::vector<std::string> args{chromium.string(),
                                  "--headless",
                                  "--remote-debugging-pipe",
                                  "--user-data-dir=" + (folder / "profile").string(),
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--disable-gpu",
                                  "--disable-extensions",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--hide-scrollbars",
                                  "--font-render-hinting=none",
                                  "about:blank"};
    // Chromium's sandbox refuses to run as root; an ordinary account keeps it.
    if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string log = (folder / "chromium.log").string();
    child = fork();
    if (child == 0) {
        // Above 4 first, so that placing them on 3 and 4 cannot close one with the other.
        const int in = fcntl(commands[0], F_DUPFD, 10);
        const int out = fcntl(answers[1], F_DUPFD, 10);
        if (in < 0 || out < 0 || dup2(in, 3) != 3 || dup2(out, 4) != 4) _exit(126);
        if (freopen(log.c_str(), "a", stdout) == nullptr || freopen(log.c_str(), "a", stderr) == nullptr) _exit(126);
        for (const char* variable : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            setenv(variable, folder.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While this process still held answers[1], a read would never see end of file after the
    // browser died.
    close(commands[0]);
    close(answers[1]);
    toBrowser = commands[1];
    fromBrowser = answers[0];
    if (child < 0) {
        unavailable = "cannot start chromium";
        return;
    }
    if (!Command("Browser.getVersion", nlohmann::json::object(), false))
        unavailable = "chromium did not answer: " + problem + " (see " + log + ")";
}

// Asks the browser to close before closing the pipes. It then polls 100 times at 100 ms, about 10
// s, before SIGKILL, and a started child is reaped either way. If the probe had failed, child is
// still positive, so the close request may wait another kAnswerWait.
ChromiumPage::~ChromiumPage() {
    if (child > 0 && toBrowser >= 0) Command("Browser.close", nlohmann::json::object(), false);
    if (toBrowser >= 0) close(toBrowser);
    if (fromBrowser >= 0) close(fromBrowser);
    if (child <= 0) return;
    for (int tries = 0; tries < 100; ++tries) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Ids only rise, so a late reply to an earlier, timed-out command never matches and is dropped.
// received keeps the bytes read past the last whole message, since one read may hold several
// messages or part of one. Returns the result, an empty object when it has none, or nullopt with
// problem set.
std::optional<nlohmann::json> ChromiumPage::Command(const std::string& method, nlohmann::json params, bool inPage) {
    const int id = nextId++;
    nlohmann::json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (inPage) message["sessionId"] = session;
    if (!WriteAll(toBrowser, message.dump() + '\0')) {
        problem = method + ": chromium is gone";
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    for (;;) {
        std::size_t end;
        while ((end = received.find('\0')) != std::string::npos) {
            const auto answer = nlohmann::json::parse(received.substr(0, end), nullptr, false);
            received.erase(0, end + 1);
            if (answer.is_discarded()) continue;
            if (!answer.contains("id")) {
                Note(answer);
                continue;
            }
            if (answer["id"] != id) continue;
            if (answer.contains("error")) {
                problem = method + ": " + answer["error"].dump();
                return std::nullopt;
            }
            return answer.value("result", nlohmann::json::object());
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fromBrowser, POLLIN, 0};
        // left is recomputed on each pass: a reply split over reads at 10 s and 25 s leaves 5 s
        // for the last poll. A poll timeout (0) or error (-1, EINTR included) ends the command.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            problem = method + ": no answer from chromium";
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t n = read(fromBrowser, buffer, sizeof buffer);
        if (n <= 0) {
            problem = method + ": chromium is gone";
            return std::nullopt;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
}

// Keeps one line per page error. For an exception it is the description, or the details text when
// there is no exception object. For an error-level log entry it is the text and URL, and for a
// console error the arguments as JSON. Other events are ignored.
void ChromiumPage::Note(const nlohmann::json& event) {
    const std::string method = event.value("method", "");
    const nlohmann::json params = event.value("params", nlohmann::json::object());
    if (method == "Runtime.exceptionThrown") {
        const auto& details = params["exceptionDetails"];
        pageErrors.push_back(details.contains("exception") ? details["exception"].value("description", "")
                                                           : details.value("text", ""));
    } else if (method == "Log.entryAdded" && params["entry"].value("level", "") == "error") {
        pageErrors.push_back(params["entry"].value("text", "") + " " + params["entry"].value("url", ""));
    } else if (method == "Runtime.consoleAPICalled" && params.value("type", "") == "error") {
        pageErrors.push_back(params["args"].dump());
    }
}

// Attaches with flatten true so that page commands share the pipe, tagged with the new sessionId,
// which replaces any earlier one. The domains are enabled before navigating so that errors during
// the load reach Note.
bool ChromiumPage::Open(const std::string& url, int width, int height) {
    const auto target = Command("Target.createTarget", {{"url", "about:blank"}}, false);
    if (!target) return false;
    const auto attached =
        Command("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}}, false);
    if (!attached) return false;
    session = (*attached)["sessionId"];
    for (const char* domain : {"Runtime.enable", "Log.enable", "Page.enable"})
        if (!Command(domain, nlohmann::json::object())) return false;
    if (!Command("Emulation.setDeviceMetricsOverride",
                 {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}}))
        return false;
    const auto navigated = Command("Page.navigate", {{"url", url}});
    if (!navigated) return false;
    // A failed load, such as a refused connection, comes back as a normal result with errorText,
    // not as an error reply.
    if (navigated->contains("errorText")) {
        problem = url + ": " + (*navigated)["errorText"].get<std::string>();
        return false;
    }
    return WaitFor("document.readyState === 'complete'", kAnswerWait);
}

// returnByValue yields the value as JSON rather than an object handle. A successful reply with
// exceptionDetails means the script threw. An undefined result has no value field and becomes
// null.
std::optional<nlohmann::json> ChromiumPage::Evaluate(const std::string& expression) {
    const auto answer = Command("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (!answer) return std::nullopt;
    if (answer->contains("exceptionDetails")) {
        problem = expression + " threw: " + (*answer)["exceptionDetails"].dump();
        return std::nullopt;
    }
    return (*answer)["result"].value("value", nlohmann::json());
}

// Evaluates at least once, then every 100 ms. Only a JSON true counts, so 1 keeps it waiting. Each
// Evaluate may itself block up to kAnswerWait, so the total can overrun timeout.
bool ChromiumPage::WaitFor(const std::string& expression, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto value = Evaluate(expression);
        if (value && *value == true) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (value) problem = expression + " stayed " + value->dump();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Grows the viewport to the full scroll height at the current width, so one capture holds the
// whole page. The viewport stays at that size afterwards.
bool ChromiumPage::Screenshot(const std::filesystem::path& file) {
    const auto height = Evaluate("document.documentElement.scrollHeight");
    const auto width = Evaluate("window.innerWidth");
    if (!height || !width) return false;
    if (!Command("Emulation.setDeviceMetricsOverride",
                 {{"width", *width}, {"height", *height}, {"deviceScaleFactor", 1}, {"mobile", false}}))
        return false;
    const auto shot = Command("Page.captureScreenshot", {{"format", "png"}});
    if (!shot) return false;
    const std::string base64 = (*shot)["data"];
    std::string png(base64.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(png.data()), png.size(), base64.data(), base64.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        problem = "the screenshot is not base64";
        return false;
    }
    png.resize(length);
    std::ofstream out(file, std::ios::binary);
    out << png;
    out.close();
    if (!out) problem = "cannot write " + file.string();
    return static_cast<bool>(out);
}

}  // namespace orv::web::test
