// Ctrl-C: the first one sets a flag that transfers check between two exchanges (a
// package boundary), so they stop cleanly; a second one ends the program at once.
#pragma once

#include <atomic>

namespace orv::cli {

std::atomic<bool>& CancelRequested();
void InstallCancelHandler();

}  // namespace orv::cli
