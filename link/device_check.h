// The device check: Flashwick's fifteen HID searches, one reading of the interfaces,
// counted into a census. The searches leave the HID link on the last device taken.
#pragma once

#include "link/hid_finder.h"
#include "protocol/device_census.h"
#include "protocol/usb_settings.h"

namespace orv {

// settings: the Device's identity when the settings file names one.
DeviceCensus TakeCensus(HidFinder& finder, const UsbSettings& settings);

}  // namespace orv
