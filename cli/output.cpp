/*
 * Writes a run's events to one stream in one of three forms. Each public call holds the mutex so
 * lines from device threads do not interleave. Progress keeps one Bar per device in bars. JSON and
 * terminal updates are limited to one per kProgressPeriod except at a transfer's ends; plain lines
 * print only when the tenth changes. On a terminal every line first erases the bars and then
 * redraws them below it, so text scrolls above the bars. A device's result removes its bar.
 */
#include "cli/output.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace orv::cli {

namespace {

using namespace std::chrono_literals;

// Progress is redrawn or written at most this often, and always at its ends.
constexpr auto kProgressPeriod = 100ms;
// Cells between the brackets of a terminal bar.
constexpr int kBarWidth = 30;

std::string_view IconName(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::None: return "none";
    case MessageIcon::Information: return "information";
    case MessageIcon::Warning: return "warning";
    case MessageIcon::Error: return "error";
    }
    return "none";
}

// The boxes' texts break lines with CR LF; a plain line keeps them on one line.
std::string OneLine(const std::string& text) {
    // Each run of CR and LF becomes one space, never leading or doubled: "A\r\nB" gives "A B", "A
    // \r\nB" gives "A B" and "A\r\n" gives "A".
    std::string line;
    bool gap = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            gap = true;
            continue;
        }
        if (gap && !line.empty() && line.back() != ' ') line += ' ';
        gap = false;
        line += c;
    }
    return line;
}

std::string Prefixed(const std::string& device, const std::string& text) {
    return device.empty() ? text : device + ": " + text;
}

std::string Duration(double seconds) {
    // Rounds to whole seconds and writes minutes:seconds; 125.4 gives "2:05" and 3700 gives
    // "61:40".
    const long whole = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

Output::Output(OutputForm form_, std::FILE* stream_) : form(form_), stream(stream_) {}

// Takes any bars still shown off the screen, under the lock.
Output::~Output() {
    std::lock_guard lock(mutex);
    EraseBars();
}

OutputForm Output::FormFor(bool json, std::FILE* stream) {
    if (json) return OutputForm::Json;
    // A stream that is a terminal gets bars; a pipe or a file gets plain lines.
    return ::isatty(::fileno(stream)) ? OutputForm::Terminal : OutputForm::Lines;
}

double Output::Rate(const Bar& bar, Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - bar.started).count();
    // Measured from bar.started. It is 0 on a bar's first event, when no time has passed.
    return seconds > 0 ? static_cast<double>(bar.done) / seconds : 0.0;
}

double Output::SecondsLeft(const Bar& bar, double rate) {
    // 300 of 1000 done at 50 a second leaves 700 / 50 = 14 seconds.
    return rate > 0 ? static_cast<double>(bar.total - bar.done) / rate : 0.0;
}

void Output::Progress(const std::string& device, std::int64_t done, std::int64_t total) {
    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    // fresh is true for a device's first progress since its bar was last removed.
    auto [it, fresh] = bars.try_emplace(device);
    Bar& bar = it->second;
    // A done below the last one means a new transfer, so the rate is measured from now.
    if (fresh || done < bar.done) bar.started = now;  // a new transfer on the same device
    bar.done = done;
    bar.total = total;
    // done of 0 or at least total counts as an end, and ends are never held back.
    const bool end = done == 0 || done >= total;
    // Plain lines skip the time limit here; their limit is the tenth below.
    if (form != OutputForm::Lines && !end && !fresh && now - bar.shown < kProgressPeriod) return;
    bar.shown = now;
    const double rate = Rate(bar, now);
    switch (form) {
    case OutputForm::Json:
        WriteJson({{"event", "progress"},
                   {"device", device},
                   {"done", done},
                   {"total", total},
                   {"rate", std::round(rate * 10) / 10},
                   {"seconds_left", std::round(SecondsLeft(bar, rate) * 10) / 10}});
        break;
    case OutputForm::Lines: {
        // One line each tenth: a log stays short whatever the image.
        const int tenth = total > 0 ? static_cast<int>(done * 10 / total) : 0;
        if (tenth == bar.lastTenth) return;
        bar.lastTenth = tenth;
        WriteLine(BarLine(device, bar, now));
        break;
    }
    case OutputForm::Terminal:
        EraseBars();
        DrawBars(now);
        break;
    }
}

std::string Output::BarLine(const std::string& device, const Bar& bar, Clock::time_point now) const {
    // Clamped so a done beyond total cannot overfill the bar; with a total of 0 the fraction is 0.
    const double fraction = bar.total > 0 ? std::clamp(static_cast<double>(bar.done) / bar.total, 0.0, 1.0) : 0.0;
    const double rate = Rate(bar, now);
    char figures[128];
    std::snprintf(figures, sizeof figures, "%3d%% %lld/%lld packages, %.0f/s, %s left",
                  static_cast<int>(fraction * 100), static_cast<long long>(bar.done),
                  static_cast<long long>(bar.total), rate, rate > 0 ? Duration(SecondsLeft(bar, rate)).c_str() : "-:--");
    if (form != OutputForm::Terminal) return Prefixed(device, figures);
    // A fraction of 0.5 fills 15 of the 30 cells.
    const auto filled = static_cast<std::size_t>(fraction * kBarWidth);
    std::string line = "[";
    line.append(filled, '#').append(static_cast<std::size_t>(kBarWidth) - filled, ' ').append("] ").append(figures);
    return Prefixed(device, line);
}

void Output::Message(const std::string& device, MessageIcon icon, const std::string& text,
                     const std::string& caption) {
    std::lock_guard lock(mutex);
    if (form == OutputForm::Json) {
        WriteJson({{"event", "message"}, {"device", device}, {"icon", IconName(icon)}, {"caption", caption},
                   {"text", text}});
        return;
    }
    // A plain line is the box's text; its caption only when it has no text.
    WriteLine(Prefixed(device, OneLine(text.empty() ? caption : text)));
}

void Output::Result(const ResultEvent& result) {
    std::lock_guard lock(mutex);
    // Removing the bar ends the device's transfer on screen. Its next progress starts a fresh bar.
    bars.erase(result.device);
    lastResult = result.code;
    if (form == OutputForm::Json) {
        nlohmann::json object{{"event", "result"},
                              {"device", result.device},
                              {"outcome", OutcomeName(result.code)},
                              {"exit_code", static_cast<int>(result.code)},
                              {"text", result.text}};
        if (!result.data.empty()) object["data"] = result.data;
        WriteJson(object);
        return;
    }
    // Plain form: the device prefix and outcome name, then the one-line text when there is one.
    std::string line = Prefixed(result.device, std::string(OutcomeName(result.code)));
    if (!result.text.empty()) line += ": " + OneLine(result.text);
    WriteLine(line);
}

void Output::Step(const StepEvent& step) {
    std::lock_guard lock(mutex);
    if (form == OutputForm::Json) {
        nlohmann::json object{{"event", "step"},           {"device", step.device},  {"port_path", step.portPath},
                              {"instance", step.instance}, {"step", step.index},     {"kind", step.kind},
                              {"phase", step.ended ? "ended" : "started"}};
        if (step.ended) {
            object["outcome"] = OutcomeName(*step.ended);
            object["text"] = step.text;
        }
        WriteJson(object);
        return;
    }
    // Steps count from 1 here, so index 0 of count 3 reads "step 1 of 3".
    std::string line = "step " + std::to_string(step.index + 1) + " of " + std::to_string(step.count) + " (" +
                       step.kind + ") " + (step.ended ? std::string(OutcomeName(*step.ended)) : "started");
    if (step.ended && !step.text.empty()) line += ": " + OneLine(step.text);
    WriteLine(Prefixed(step.device, line));
}

std::optional<ExitCode> Output::LastResult() const {
    std::lock_guard lock(mutex);
    return lastResult;
}

void Output::WriteJson(const nlohmann::json& object) {
    // Texts from devices and files may hold any byte: replace what is not UTF-8.
    const std::string line = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

void Output::WriteLine(const std::string& line) {
    // On a terminal the bars are taken off before the line and redrawn after it, so they stay at
    // the bottom.
    if (form == OutputForm::Terminal) EraseBars();
    std::fprintf(stream, "%s\n", line.c_str());
    if (form == OutputForm::Terminal) DrawBars(Clock::now());
    std::fflush(stream);
}

void Output::EraseBars() {
    // barsOnScreen counts the lines drawn since the last erase, and the cursor moves up that many.
    if (form != OutputForm::Terminal || barsOnScreen == 0) return;
    // Up to the first bar's line, then clear to the end of the screen.
    std::fprintf(stream, "\x1b[%dA\r\x1b[J", barsOnScreen);
    barsOnScreen = 0;
}

void Output::DrawBars(Clock::time_point now) {
    // Bars are drawn in the map's order of device names, each on its own line.
    for (const auto& [device, bar] : bars) {
        std::fprintf(stream, "%s\n", BarLine(device, bar, now).c_str());
        ++barsOnScreen;
    }
    std::fflush(stream);
}

}  // namespace orv::cli
