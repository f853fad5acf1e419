// A test suite over one throw-away PostgreSQL server (postgres_server.h): started before
// the suite's first test, stopped after its last; each test skips, saying why, when no
// server could be started. A fixture's own SetUp calls this one first and returns when
// IsSkipped().
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/postgres_server.h"

namespace orv::test {

class PostgresSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<PostgresServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        if (!server->Unavailable().empty()) GTEST_SKIP() << server->Unavailable();
    }

    static inline std::unique_ptr<PostgresServer> server;
};

}  // namespace orv::test
