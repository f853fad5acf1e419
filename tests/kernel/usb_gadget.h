// A USB device made in the running kernel through configfs on a device controller
// (dummy_hcd's, here): one HID function (usb_f_hid) with the report descriptor and
// lengths of a simulator model, answered by that model on a thread of its own through
// /dev/hidgN. The host side takes it through usbcore, usbhid and hidraw as a device
// plugged into the controller's own port.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sim/models/device_model.h"
#include "tests/kernel/uhid_device.h"

namespace orv::kerneltest {

// The device controllers of the running kernel (/sys/class/udc), in name order.
std::vector<std::string> DeviceControllers();

struct GadgetSpec {
    std::string name;    // the configfs folder under usb_gadget
    std::string udc;     // the device controller it is plugged into, "dummy_udc.0"
    std::string serial;  // the USB serial number
    std::uint8_t reportId = 0;  // of the model's frames: byte 0 of each
    // When set: the first output report it holds for unplugs the gadget (its
    // controller unbound) instead of being answered.
    std::function<bool(std::span<const std::uint8_t> output)> unplugWhen;
};

class UsbGadget {
public:
    // Makes the gadget, plugs it in and answers its output reports with model, which
    // belongs to the gadget's thread until Stop; ok() tells whether it all worked.
    UsbGadget(const GadgetSpec& spec, sim::DeviceModel& model);
    ~UsbGadget();
    UsbGadget(const UsbGadget&) = delete;
    UsbGadget& operator=(const UsbGadget&) = delete;

    bool ok() const { return problem.empty(); }
    // What went wrong in the making.
    const std::string& Problem() const { return problem; }

    bool Unplugged() const { return unplugged; }

    // Unplugs and stops answering: the model is the caller's again.
    void Stop();

private:
    void Make(const GadgetSpec& spec, const sim::DeviceModel& model);
    void Serve();
    void Unplug();
    void Remove();

    std::string dir;  // the gadget's configfs folder
    std::string problem;
    sim::DeviceModel& model;
    const std::function<bool(std::span<const std::uint8_t>)> unplugWhen;
    int fd = -1;  // /dev/hidgN
    int stopFd = -1;
    std::atomic<bool> unplugged{false};
    std::thread server;
};

}  // namespace orv::kerneltest
