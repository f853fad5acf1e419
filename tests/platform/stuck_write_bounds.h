// Bounds on how long a stuck write keeps its caller: at least the time-out, and less
// than twice it even on a busy machine.
#pragma once

#include <chrono>

#include <gtest/gtest.h>

namespace orv::test {

// When a fake kernel lets a held write go, well after any time-out of the programs.
inline constexpr std::chrono::seconds kKernelGivesUp{4};

inline testing::AssertionResult WaitedItsTimeOut(std::chrono::steady_clock::duration waited,
                                                 std::chrono::milliseconds timeout) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited);
    if (waited >= timeout && waited < timeout * 7 / 4) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "waited " << ms.count() << " ms for a time-out of " << timeout.count()
                                       << " ms";
}

}  // namespace orv::test
