// The one umockdev testbed of the Linux platform tests: a root hub and five USB
// devices, four of them with a HID interface and a faked hidraw node.
//
//   port  vendor:product  serial      node          reports
//   1-1.4 1AAD:F8FF       "X9"        /dev/hidraw10 numbered, 31 data bytes; port 4 of a hub (not in the bed)
//   1-2   2965:5023       "ab12cd"    /dev/hidraw0  numbered, 63 data bytes
//   1-3   126C:4352       (none)      /dev/hidraw2  unnumbered, 64 data bytes
//   1-4   2965:5023       "unplug1"   /dev/hidraw3  numbered, 63 data bytes; for unplug
//   1-5   no ids          (none)      -
//
// udev lists them by sysfs path, so hidraw10 comes first from udev.
#pragma once

#include <umockdev.h>

#include <functional>

#include "tests/support/fake_hidraw.h"

namespace orv::test {

struct HidrawTestbed {
    FakeHidraw& vendor32;     // hidraw10
    FakeHidraw& vendor64;     // hidraw0
    FakeHidraw& unnumbered;   // hidraw2
    FakeHidraw& unpluggable;  // hidraw3
    // Sends a udev event of hidraw0 ("add", "change", "remove"), as udevd would.
    std::function<void(const char* action)> sendHidrawEvent;
};

// Built before the first test, torn down after the last; the fakes are reset
// before each test that asks for them here.
HidrawTestbed& Testbed();

}  // namespace orv::test
