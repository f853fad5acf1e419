// The JSON text of an answer. Texts come from devices and files: a byte that is not
// UTF-8 becomes U+FFFD instead of ending the answer with an exception.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace orv::web {

std::string JsonText(const nlohmann::ordered_json& value);

}  // namespace orv::web
