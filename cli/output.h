// What orvane tells its caller: progress, messages (the programs' boxes, as events)
// and one result per device plus, for several devices, a summary. Three forms: a
// progress bar with rate and time left on a terminal, plain lines otherwise, and
// with --json one JSON object per line. Every call may come from any device thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/exit_codes.h"

namespace orv::cli {

enum class OutputForm { Terminal, Lines, Json };

// The box icon a message had in the window.
enum class MessageIcon { None, Information, Warning, Error };

struct ResultEvent {
    std::string device;  // empty: the whole run (the summary of several devices)
    ExitCode code = ExitCode::Success;
    std::string text;
    nlohmann::json data = nlohmann::json::object();
};

// One step of a station unit's job, begun or ended.
struct StepEvent {
    std::string device;    // the unit's slot name, or its port path when the job names none
    std::string portPath;  // the USB socket
    std::string instance;  // the unit's instance identifier; empty when it has none
    std::size_t index = 0;  // in the job's steps, from 0
    std::size_t count = 0;  // the job's steps
    std::string kind;       // as the job file names the step: "flash"
    std::optional<ExitCode> ended;  // nullopt: the step begins
    std::string text;               // a step that did not succeed: what the operator was told
};

class Output {
public:
    Output(OutputForm form, std::FILE* stream);
    ~Output();

    OutputForm Form() const { return form; }

    // done of total units (download packages) for one device.
    void Progress(const std::string& device, std::int64_t done, std::int64_t total);
    void Message(const std::string& device, MessageIcon icon, const std::string& text, const std::string& caption);
    void Result(const ResultEvent& result);
    void Step(const StepEvent& step);
    // The code of the last result written; nothing before the first.
    std::optional<ExitCode> LastResult() const;

    // Terminal when the stream is one, otherwise plain lines; JSON when asked for.
    static OutputForm FormFor(bool json, std::FILE* stream);

private:
    struct Bar {
        std::chrono::steady_clock::time_point started;
        std::chrono::steady_clock::time_point shown;
        std::int64_t done = 0;
        std::int64_t total = 0;
        int lastTenth = -1;  // plain lines: the last tenth printed
    };
    using Clock = std::chrono::steady_clock;

    // Units a second since the first event of the bar and seconds left; 0 while unknown.
    static double Rate(const Bar& bar, Clock::time_point now);
    static double SecondsLeft(const Bar& bar, double rate);
    std::string BarLine(const std::string& device, const Bar& bar, Clock::time_point now) const;
    void WriteJson(const nlohmann::json& object);
    void WriteLine(const std::string& line);
    // Terminal: takes the bars off the screen before a line, draws them again after.
    void EraseBars();
    void DrawBars(Clock::time_point now);

    OutputForm form;
    std::FILE* stream;
    mutable std::mutex mutex;
    std::map<std::string, Bar> bars;  // devices with a transfer under way
    int barsOnScreen = 0;
    std::optional<ExitCode> lastResult;
};

}  // namespace orv::cli
