// One answer of the dashboard's JSON API: an HTTP status and its JSON body; a refusal
// is {"error": "..."} with a 4xx or 5xx status.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace orv::web {

// A request's query parameters, each name with every value it was given.
using QueryParams = std::multimap<std::string, std::string>;

struct ApiAnswer {
    int status = 200;
    nlohmann::ordered_json body;
};

inline ApiAnswer ErrorAnswer(int status, const std::string& message) {
    return {status, nlohmann::ordered_json{{"error", message}}};
}

}  // namespace orv::web
