/*
 * Reads orvane's JSON output back for the end-to-end tests. JsonEvents parses each line of a run
 * and records a test failure for any line that is not an object, or that lacks the fields its
 * event kind needs. It then returns the parsed objects in output order. FinalResult builds on it
 * and hands back the last object only when that object is a result event.
 */
#include "tests/cli/orvane_events.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace orv::testing {

using nlohmann::json;


// Every line one JSON object of the documented schema; returns them.
std::vector<json> JsonEvents(const OrvaneRun& run) {
    std::vector<json> events;
    for (const std::string& line : run.lines) {
        SCOPED_TRACE(line);
        // Parsing without exceptions turns a malformed line into a discarded value. That value
        // fails the object check, so the line is reported and left out of the returned list.
        const json event = json::parse(line, nullptr, false);
        EXPECT_TRUE(event.is_object());
        if (!event.is_object()) continue;
        EXPECT_TRUE(event["device"].is_string());
        const std::string kind = event.value("event", "");
        if (kind == "progress") {
            EXPECT_TRUE(event["done"].is_number_integer() && event["total"].is_number_integer());
            EXPECT_LE(event["done"].get<int>(), event["total"].get<int>());
            EXPECT_TRUE(event["rate"].is_number() && event["seconds_left"].is_number());
        } else if (kind == "message") {
            EXPECT_TRUE(event["text"].is_string() && event["caption"].is_string());
            EXPECT_TRUE(std::set<std::string>({"none", "information", "warning", "error"}).count(event["icon"]));
        } else if (kind == "result") {
            EXPECT_TRUE(event["exit_code"].is_number_integer() && event["outcome"].is_string());
            EXPECT_TRUE(event["text"].is_string());
        } else if (kind == "step") {
            EXPECT_TRUE(event["port_path"].is_string() && event["instance"].is_string() && event["kind"].is_string());
            EXPECT_TRUE(event["step"].is_number_integer());
            EXPECT_TRUE(event["phase"] == "started" || event["phase"] == "ended");
            if (event["phase"] == "ended") {
                EXPECT_TRUE(event["outcome"].is_string() && event["text"].is_string());
            }
        } else {
            // A line of an unknown kind fails the test but is still returned.
            ADD_FAILURE() << "unknown event";
        }
        events.push_back(event);
    }
    return events;
}

// The run's last line: the result of the whole run.
json FinalResult(const OrvaneRun& run) {
    const auto events = JsonEvents(run);
    // With no lines, or a last line of another kind, the caller gets an empty object, so its field
    // comparisons fail instead of matching.
    if (events.empty() || events.back()["event"] != "result") return json::object();
    return events.back();
}

}  // namespace orv::testing
