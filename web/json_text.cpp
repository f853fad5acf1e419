/*
 * Dumps compact JSON, non-ASCII kept, invalid UTF-8 replaced.
 */
#include "web/json_text.h"

namespace orv::web {

std::string JsonText(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace orv::web
