// A throw-away PostgreSQL server for the journal's tests and benchmarks: Debian's initdb and pg_ctl on a
// fresh folder, reached only through a Unix socket in that folder. PostgreSQL refuses
// to run as root, so a root test runs it as the postgres (or nobody) account.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Empty when the server runs; otherwise why it could not start.
    const std::string& Unavailable() const { return unavailable; }
    // A libpq connection string for the server's postgres database.
    std::string Connection() const;

private:
    bool Run(const std::vector<std::string>& arguments);

    std::filesystem::path folder;
    std::filesystem::path bin;
    std::string account;  // empty: this process's own
    std::string unavailable;
    bool started = false;
};

}  // namespace orv::test
