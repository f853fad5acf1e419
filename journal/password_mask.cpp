#include "journal/password_mask.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace orv::journal {

namespace {

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// What a password may be in a setting that libpq may not have parsed: the candidates
// are generous, since masking too much costs nothing.
std::vector<std::string> PasswordCandidates(std::string_view connection) {
    std::vector<std::string> found;
    // libpq's own reading, when the setting is well formed.
    char* error = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(std::string(connection).c_str(), &error)) {
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (std::string_view(o->keyword) == "password" && o->val) found.emplace_back(o->val);
        PQconninfoFree(options);
    }
    PQfreemem(error);
    // A URI's user information: user:password@host, up to the first or the last '@'.
    if (const auto scheme = connection.find("://"); scheme != std::string_view::npos) {
        const std::string_view rest = connection.substr(scheme + 3);
        for (const auto at : {rest.find('@'), rest.rfind('@')}) {
            if (at == std::string_view::npos) continue;
            const std::string_view user = rest.substr(0, at);
            if (const auto colon = user.find(':'); colon != std::string_view::npos)
                found.emplace_back(user.substr(colon + 1));
        }
    }
    // password=VALUE, as a keyword (quoted or up to white space) or a URI parameter.
    for (auto at = connection.find("password"); at != std::string_view::npos;
         at = connection.find("password", at + 1)) {
        auto value = connection.find_first_not_of(" \t", at + 8);
        if (value == std::string_view::npos || connection[value] != '=') continue;
        value = connection.find_first_not_of(" \t", value + 1);
        if (value == std::string_view::npos) continue;
        if (connection[value] == '\'') {
            const auto close = connection.find('\'', value + 1);
            found.emplace_back(connection.substr(value + 1, close == std::string_view::npos ? close : close - value - 1));
        }
        found.emplace_back(connection.substr(value, connection.find_first_of(" \t\r\n", value) - value));
        found.emplace_back(connection.substr(value, connection.find_first_of(" \t\r\n&", value) - value));
    }
    const std::size_t written = found.size();
    for (std::size_t i = 0; i < written; ++i) found.push_back(PercentDecoded(found[i]));
    std::erase(found, std::string());
    // The longest first, so no shorter candidate leaves part of a longer one behind.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return found;
}

}  // namespace

std::string MaskPassword(std::string message, std::string_view connection) {
    for (const std::string& secret : PasswordCandidates(connection))
        for (auto at = message.find(secret); at != std::string::npos;
             at = message.find(secret, at + std::string_view(kPasswordMask).size()))
            message.replace(at, secret.size(), kPasswordMask);
    return message;
}

}  // namespace orv::journal
