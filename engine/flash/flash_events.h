// What a Flashwick operation tells its front end beyond notices and progress: the
// moments a window changes its controls. A front end without a window leaves them be.
#pragma once

#include "engine/events.h"

namespace orv::engine::flash {

class FlashEvents : public Events {
public:
    // The firmware file was refused at load: the window forgets the chosen file.
    virtual void FileForgotten() {}
    // COM mode: the serial link is about to be used; Connect does not apply.
    virtual void SerialInUse() {}
    // No single download device: Download and Erase have nothing to work on.
    virtual void DeviceMissing() {}
    // The file and transfer controls go off while a transfer runs and on after it.
    virtual void TransferRunning(bool running) { (void)running; }
    // Whether a Download or Erase is busy, as the device watch asks.
    virtual void Busy(bool busy) { (void)busy; }
    // The transfer's package count, before the bar is shown.
    virtual void ProgressRange(int total) { (void)total; }
    virtual void ProgressShown(bool shown) { (void)shown; }
    // Between two exchanges of a USB transfer: a window repaints and answers the desktop.
    virtual void KeepAnswering() {}
};

}  // namespace orv::engine::flash
