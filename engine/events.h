// The port through which an operation talks to its front end while it runs: notices
// (a window shows each as a modal box, in order, and the operation waits for it),
// progress, and questions.
#pragma once

#include <string>

#include "engine/result.h"

namespace orv::engine {

class Events {
public:
    virtual ~Events() = default;

    // Returns when the operator has seen it (a window: the box was closed).
    virtual void Tell(const Notice& notice) = 0;
    // Progress of a transfer: done of total steps; total 0 hides the bar.
    virtual void Progress(int done, int total) = 0;
    // A yes/no question; true for yes.
    virtual bool Ask(const std::string& text, const std::string& caption) = 0;
};

}  // namespace orv::engine
