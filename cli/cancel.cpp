#include "cli/cancel.h"

#include <csignal>

namespace orv::cli {

namespace {

std::atomic<bool> cancelFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnInterrupt(int) {
    cancelFlag.store(true);
}

}  // namespace

std::atomic<bool>& CancelRequested() {
    return cancelFlag;
}

void InstallCancelHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The second Ctrl-C takes the default action: a hung run can always be ended.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace orv::cli
