// Sets an environment variable for the holder's life, then puts back what was there.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace orv::testing {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) before = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (before)
            ::setenv(name, before->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name;
    std::optional<std::string> before;
};

}  // namespace orv::testing
