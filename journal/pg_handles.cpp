#include "journal/pg_handles.h"

#include <cstdlib>
#include <vector>

#include "journal/password_mask.h"

namespace orv::journal {

PgConnection ConnectToServer(const std::string& conninfo) {
    // Keywords are taken in order, the later winning: the setting (expanded from
    // dbname) may name its own time-out, and so may PGCONNECT_TIMEOUT.
    std::vector<const char*> keywords, values;
    if (!std::getenv("PGCONNECT_TIMEOUT")) {
        keywords.push_back("connect_timeout");
        values.push_back(kDefaultConnectTimeout);
    }
    keywords.insert(keywords.end(), {"dbname", nullptr});
    values.insert(values.end(), {conninfo.c_str(), nullptr});
    return PgConnection(PQconnectdbParams(keywords.data(), values.data(), 1));
}

std::string OneLine(std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    for (char& c : message)
        if (c == '\n') c = ' ';
    return message;
}

std::string ServerProblem(PGconn* connection, const std::string& conninfo) {
    return MaskPassword(OneLine(PQerrorMessage(connection)), conninfo);
}

}  // namespace orv::journal
